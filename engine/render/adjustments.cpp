#include "engine/render/adjustments.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::engine {
namespace {

// The contrast factor at every whole contrast 0..100. Only a few rows are
// known; between two of them the factor grows geometrically (by the same
// ratio at every step), which is how the known rows themselves grow over
// most of the range, and which the editor's legacy contrast between rows
// follows far more closely than a smooth curve through all of them.
const std::array<double, 101>& contrast_table() {
  static const std::array<double, 101> table = [] {
    const std::array<int, 10> rows{0, 1, 10, 25, 50, 75, 90, 97, 99, 100};
    const std::array<double, 10> factors{1,          1.01562542, 1.15689078, 1.40967994, 1.99212598,
                                         3.33789954, 6.79393939, 17,         33,         65};
    std::array<double, 101> values{};
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const int span = rows[i + 1] - rows[i];
      for (int c = rows[i]; c < rows[i + 1]; ++c)
        values[static_cast<std::size_t>(c)] =
            factors[i] * std::pow(factors[i + 1] / factors[i], static_cast<double>(c - rows[i]) / span);
    }
    values[100] = factors.back();
    return values;
  }();
  return table;
}

std::uint8_t clamp_round(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// One Levels record applied to t (0..255).
double level(double t, const psd::LevelsRecord& record) {
  const double lo = record.shadowInput, hi = record.highlightInput;
  const double so = record.shadowOutput, ho = record.highlightOutput;
  const double gamma = record.midtoneInput;
  double m = hi - lo <= 0 ? (t <= lo ? 0 : 1) : std::clamp((t - lo) / (hi - lo), 0.0, 1.0);
  if (gamma != 1 && gamma > 0) m = std::pow(m, 1 / gamma);
  return so + m * (ho - so);
}

// A curve's 256 values: the drawn ones, or a natural cubic spline through
// the points, flat beyond the first and the last, clamped to 0..255.
std::array<double, 256> curve_values(const psd::CurvesChannel& channel) {
  std::array<double, 256> values{};
  if (channel.values) {
    for (std::size_t i = 0; i < 256; ++i) values[i] = (*channel.values)[i];
    return values;
  }
  const auto& points = channel.points;
  if (points.size() < 2) {
    for (std::size_t i = 0; i < 256; ++i) values[i] = static_cast<double>(i);
    return values;
  }
  const std::size_t n = points.size();
  std::vector<double> x(n), y(n), second(n, 0.0), scratch(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = points[i].first;
    y[i] = points[i].second;
  }
  // Second derivatives of the natural spline (zero at both ends), by the tridiagonal sweep.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * second[i - 1] + 2;
    second[i] = (sig - 1) / p;
    scratch[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    scratch[i] = (6 * scratch[i] / (x[i + 1] - x[i - 1]) - sig * scratch[i - 1]) / p;
  }
  second[n - 1] = 0;
  for (std::size_t k = n - 1; k-- > 0;) second[k] = second[k] * second[k + 1] + scratch[k];
  std::size_t segment = 0;
  for (int i = 0; i < 256; ++i) {
    double v;
    if (i <= x.front()) {
      v = y.front();
    } else if (i >= x.back()) {
      v = y.back();
    } else {
      while (segment + 2 < n && i > x[segment + 1]) ++segment;
      const double h = x[segment + 1] - x[segment];
      const double a = (x[segment + 1] - i) / h, b = (i - x[segment]) / h;
      v = a * y[segment] + b * y[segment + 1] +
          ((a * a * a - a) * second[segment] + (b * b * b - b) * second[segment + 1]) * h * h / 6;
    }
    values[static_cast<std::size_t>(i)] = std::clamp(v, 0.0, 255.0);
  }
  return values;
}

}  // namespace

double contrast_factor(double contrast) {
  if (contrast <= 0) return 1 + contrast / 100;
  const double c = std::min(contrast, 100.0);
  const auto low = static_cast<std::size_t>(std::floor(c)), high = static_cast<std::size_t>(std::ceil(c));
  const auto& table = contrast_table();
  return table[low] + (table[high] - table[low]) * (c - static_cast<double>(low));
}

std::optional<LookupTable> adjustment_table(const psd::Adjustment& adjustment) {
  LookupTable table{};
  if (const auto* levels = std::get_if<psd::LevelsAdjustment>(&adjustment)) {
    const psd::LevelsRecord* channels[3] = {&levels->red, &levels->green, &levels->blue};
    bool changes = false;
    for (std::size_t k = 0; k < 3; ++k)
      for (int y = 0; y < 256; ++y) {
        const std::uint8_t out = clamp_round(level(level(y, *channels[k]), levels->rgb));
        table[k][static_cast<std::size_t>(y)] = out;
        changes = changes || out != y;
      }
    if (!changes) return std::nullopt;
    return table;
  }
  if (const auto* settings = std::get_if<psd::BrightnessContrastAdjustment>(&adjustment)) {
    if (!settings->useLegacy) return std::nullopt;
    const double brightness = settings->brightness, contrast = settings->contrast;
    if (brightness == 0 && contrast == 0) return std::nullopt;
    // Like a Levels pair: a positive brightness moves the input before the
    // contrast, a negative one the output after it; the contrast turns
    // about 127. The editor's own files show both (brightness 20 with
    // contrast 57, and −23 with −26, each met to the level).
    const double factor = contrast_factor(contrast);
    constexpr double kPivot = 127;
    const double before = std::max(brightness, 0.0), after = std::min(brightness, 0.0);
    for (int l = 0; l < 256; ++l) {
      const double input = std::min(l + before, 255.0);
      const std::uint8_t out = clamp_round((input - kPivot) * factor + kPivot + after);
      for (auto& channel : table) channel[static_cast<std::size_t>(l)] = out;
    }
    return table;
  }
  if (std::holds_alternative<psd::InvertAdjustment>(adjustment)) {
    for (auto& channel : table)
      for (int v = 0; v < 256; ++v) channel[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(255 - v);
    return table;
  }
  if (const auto* posterize = std::get_if<psd::PosterizeAdjustment>(&adjustment)) {
    const int levels = std::clamp(posterize->levels, 2, 255);
    for (auto& channel : table)
      for (int v = 0; v < 256; ++v) {
        const double step = std::min(levels - 1.0, std::floor(v * levels / 256.0));
        channel[static_cast<std::size_t>(v)] = clamp_round(step * 255 / (levels - 1));
      }
    return table;
  }
  if (const auto* curves = std::get_if<psd::CurvesAdjustment>(&adjustment)) {
    const auto composite = curve_values(curves->composite);
    const psd::CurvesChannel* channels[3] = {&curves->red, &curves->green, &curves->blue};
    bool changes = false;
    for (std::size_t k = 0; k < 3; ++k) {
      const auto own = curve_values(*channels[k]);
      for (std::size_t v = 0; v < 256; ++v) {
        // The composite curve reads the channel curve's result between whole levels.
        const double after = own[v];
        const auto low = static_cast<std::size_t>(std::floor(after));
        const std::size_t high = std::min<std::size_t>(255, low + 1);
        const double value = composite[low] + (composite[high] - composite[low]) * (after - static_cast<double>(low));
        table[k][v] = clamp_round(value);
        changes = changes || table[k][v] != v;
      }
    }
    if (!changes) return std::nullopt;
    return table;
  }
  return std::nullopt;
}

}  // namespace quillmere::engine
