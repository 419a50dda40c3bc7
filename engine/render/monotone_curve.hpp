#pragma once

#include <cmath>
#include <vector>

namespace quillmere::engine {

// A monotone cubic (Fritsch–Carlson) curve through known points: it passes
// through every point exactly and never overshoots between them, so a table
// filled from a few telling rows stays smooth and monotone.
class MonotoneCurve {
 public:
  // `x` strictly increasing, same length as `y`, at least two points.
  MonotoneCurve(std::vector<double> x, std::vector<double> y);
  double operator()(double at) const;

 private:
  std::vector<double> x_, y_, slope_;
};

inline MonotoneCurve::MonotoneCurve(std::vector<double> x, std::vector<double> y)
    : x_(std::move(x)), y_(std::move(y)), slope_(x_.size(), 0.0) {
  const std::size_t n = x_.size();
  std::vector<double> secant(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) secant[i] = (y_[i + 1] - y_[i]) / (x_[i + 1] - x_[i]);
  slope_[0] = secant[0];
  slope_[n - 1] = secant[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i)
    slope_[i] = secant[i - 1] * secant[i] <= 0 ? 0 : (secant[i - 1] + secant[i]) / 2;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (secant[i] == 0) {
      slope_[i] = slope_[i + 1] = 0;
      continue;
    }
    const double a = slope_[i] / secant[i], b = slope_[i + 1] / secant[i];
    const double r = a * a + b * b;
    if (r > 9) {
      const double t = 3 / std::sqrt(r);
      slope_[i] = t * a * secant[i];
      slope_[i + 1] = t * b * secant[i];
    }
  }
}

inline double MonotoneCurve::operator()(double at) const {
  if (at <= x_.front()) return y_.front();
  if (at >= x_.back()) return y_.back();
  std::size_t i = 0;
  while (at > x_[i + 1]) ++i;
  const double h = x_[i + 1] - x_[i], t = (at - x_[i]) / h;
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * slope_[i] + (-2 * t3 + 3 * t2) * y_[i + 1] +
         (t3 - t2) * h * slope_[i + 1];
}

}  // namespace quillmere::engine
