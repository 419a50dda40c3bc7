#include "engine/render/path_coverage.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

using psd::PathOperation;
using psd::Point;

// How far a flattened curve may stray from the true one, in pixels.
constexpr double kTolerance = 0.05;
// Bounds no real path comes near: segments held at once, and pixel visits
// (box areas plus segment visits per band).
constexpr std::size_t kMaxSegments = std::size_t{1} << 22;
constexpr double kMaxWork = 4e9;
constexpr int kBandRows = 32;

using Segment = PathSegment;

// One subpath's segments (sorted by their upper end) and its pixel box
// within the document: [x0, x1) × [y0, y1).
struct Shape {
  PathOperation operation = PathOperation::Combine;
  std::vector<Segment> segments;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Point cubic_at(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The cubic from p0 to p3 as n straight pieces, n from its second
// differences (the uniform subdivision's error bound), at most max_steps;
// the points after p0 are appended.
void flatten_cubic(const Point& p0, const Point& p1, const Point& p2, const Point& p3, int max_steps,
                   std::vector<Point>& out) {
  const double ddx = std::max(std::abs(p0.x - 2 * p1.x + p2.x), std::abs(p1.x - 2 * p2.x + p3.x));
  const double ddy = std::max(std::abs(p0.y - 2 * p1.y + p2.y), std::abs(p1.y - 2 * p2.y + p3.y));
  const double steps = std::ceil(std::sqrt(0.75 * std::hypot(ddx, ddy) / kTolerance));
  const int n = std::clamp(std::isfinite(steps) ? static_cast<int>(std::min(steps, 1e6)) : 1, 1, max_steps);
  for (int i = 1; i <= n; ++i) out.push_back(i == n ? p3 : cubic_at(p0, p1, p2, p3, static_cast<double>(i) / n));
}

// Adds a subpath's segments to its component's shape; an open subpath is
// closed by a straight line.
void flatten(const psd::Subpath& subpath, int max_steps, Shape& shape) {
  const std::vector<Point> points = flattened_subpath(subpath, max_steps);
  if (points.size() < 2) return;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    shape.segments.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
  if (!subpath.closed) shape.segments.push_back({points.back().x, points.back().y, points.front().x, points.front().y});
}

// The shape's box within the document, and its segments ready to draw.
void finish(Shape& shape, int width, int height) {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool any = false;
  for (const Segment& s : shape.segments) {
    if (!(std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1))) continue;
    if (!any) {
      min_x = max_x = s.x0;
      min_y = max_y = s.y0;
      any = true;
    }
    min_x = std::min({min_x, s.x0, s.x1});
    max_x = std::max({max_x, s.x0, s.x1});
    min_y = std::min({min_y, s.y0, s.y1});
    max_y = std::max({max_y, s.y0, s.y1});
  }
  if (any) {
    shape.x0 = static_cast<int>(std::clamp(std::floor(min_x), 0.0, static_cast<double>(width)));
    shape.x1 = static_cast<int>(std::clamp(std::ceil(max_x), 0.0, static_cast<double>(width)));
    shape.y0 = static_cast<int>(std::clamp(std::floor(min_y), 0.0, static_cast<double>(height)));
    shape.y1 = static_cast<int>(std::clamp(std::ceil(max_y), 0.0, static_cast<double>(height)));
  }
  // Horizontal and non-finite segments add no area.
  std::erase_if(shape.segments, [](const Segment& s) {
    return !(std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1)) || s.y0 == s.y1;
  });
  std::sort(shape.segments.begin(), shape.segments.end(),
            [](const Segment& a, const Segment& b) { return std::min(a.y0, a.y1) < std::min(b.y0, b.y1); });
}

// Adds the signed area a line from (x0, y0) to (x1, y1) sweeps to the
// accumulation rows `acc` (stride `stride`, rows [0, rows)), whose running
// sum along a row is the winding coverage of each pixel. x lies in
// [0, stride − 2].
void accumulate_line(double x0, double y0, double x1, double y1, double* acc, int stride, int rows) {
  if (y0 == y1) return;
  double direction = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1;
  }
  if (y1 <= 0 || y0 >= rows) return;
  const double dxdy = (x1 - x0) / (y1 - y0);
  const int first_row = std::max(0, static_cast<int>(std::floor(y0)));
  const int end_row = std::min(rows, static_cast<int>(std::ceil(y1)));
  double x = x0 + (std::max(y0, static_cast<double>(first_row)) - y0) * dxdy;
  for (int row = first_row; row < end_row; ++row) {
    double* line = acc + static_cast<std::ptrdiff_t>(row) * stride;
    const double dy = std::min(row + 1.0, y1) - std::max(static_cast<double>(row), y0);
    const double x_next = x + dxdy * dy;
    const double d = dy * direction;
    const double left = std::min(x, x_next), right = std::max(x, x_next);
    const double left_floor = std::floor(left);
    const int left_i = static_cast<int>(left_floor);
    const double right_ceil = std::ceil(right);
    const int right_i = static_cast<int>(right_ceil);
    if (right_i <= left_i + 1) {
      // Within one pixel column: the share right of the crossing's middle.
      const double middle = 0.5 * (x + x_next) - left_floor;
      line[left_i] += d - d * middle;
      line[left_i + 1] += d * middle;
    } else {
      const double s = 1 / (right - left);
      const double left_frac = left - left_floor;
      const double a0 = 0.5 * s * (1 - left_frac) * (1 - left_frac);
      const double right_frac = right - right_ceil + 1;
      const double am = 0.5 * s * right_frac * right_frac;
      line[left_i] += d * a0;
      if (right_i == left_i + 2) {
        line[left_i + 1] += d * (1 - a0 - am);
      } else {
        const double a1 = s * (1.5 - left_frac);
        line[left_i + 1] += d * (a1 - a0);
        for (int column = left_i + 2; column < right_i - 1; ++column) line[column] += d * s;
        const double a2 = a1 + (right_i - left_i - 3) * s;
        line[right_i - 1] += d * (1 - a2 - am);
      }
      line[right_i] += d * am;
    }
    x = x_next;
  }
}

// The segment in box-local columns, its parts left of 0 or right of `width`
// laid onto those edges (they still wind every pixel beside them).
template <class Emit>
void clip_columns(Segment s, double width, const Emit& emit) {
  double cuts[4] = {0, 1, 0, 0};
  int count = 2;
  for (const double edge : {0.0, width})
    if ((s.x0 < edge) != (s.x1 < edge) && s.x0 != s.x1) cuts[count++] = (edge - s.x0) / (s.x1 - s.x0);
  if (count == 4 && cuts[3] < cuts[2]) std::swap(cuts[2], cuts[3]);
  // The cuts lie inside (0, 1): 0, [t_a, t_b,] 1 in order.
  if (count >= 3) std::rotate(cuts + 1, cuts + 2, cuts + count);
  for (int i = 0; i + 1 < count; ++i) {
    const double t0 = cuts[i], t1 = cuts[i + 1];
    if (t1 <= t0) continue;
    const double ya = s.y0 + (s.y1 - s.y0) * t0, yb = s.y0 + (s.y1 - s.y0) * t1;
    const double xm = s.x0 + (s.x1 - s.x0) * (0.5 * (t0 + t1));
    double xa = s.x0 + (s.x1 - s.x0) * t0, xb = s.x0 + (s.x1 - s.x0) * t1;
    if (xm <= 0) xa = xb = 0;
    if (xm >= width) xa = xb = width;
    emit(std::clamp(xa, 0.0, width), ya, std::clamp(xb, 0.0, width), yb);
  }
}

double combine(PathOperation operation, double a, double b) {
  switch (operation) {
    case PathOperation::Combine:
      return a + b - a * b;
    case PathOperation::Subtract:
      return a * (1 - b);
    case PathOperation::Intersect:
      return a * b;
    case PathOperation::Exclude:
      return a + b - 2 * a * b;
  }
  return a;
}

std::uint8_t coverage_byte(double coverage, bool inverted) {
  const double c = std::clamp(coverage, 0.0, 1.0);
  return static_cast<std::uint8_t>(std::floor((inverted ? 1 - c : c) * 255 + 0.5));
}

// The shapes combined in order from `start` over the box of them all, each
// pixel then inverted on request; `outside` is the shape beyond every box.
MaskField rasterise(const std::vector<Shape>& shapes, double start, bool inverted, int document_width,
                    int document_height, const Executor& executor) {
  double outside = start;
  int x0 = document_width, y0 = document_height, x1 = 0, y1 = 0;
  for (const Shape& shape : shapes) {
    outside = combine(shape.operation, outside, 0);
    if (shape.empty()) continue;
    x0 = std::min(x0, shape.x0);
    y0 = std::min(y0, shape.y0);
    x1 = std::max(x1, shape.x1);
    y1 = std::max(y1, shape.y1);
  }
  MaskField field;
  field.defaultValue = coverage_byte(outside, inverted);
  if (x1 <= x0 || y1 <= y0) return field;
  field.left = x0;
  field.top = y0;
  field.width = x1 - x0;
  field.height = y1 - y0;

  const int bands = (field.height + kBandRows - 1) / kBandRows;
  double work = 0;
  for (const Shape& shape : shapes)
    work += static_cast<double>(shape.x1 - shape.x0) * (shape.y1 - shape.y0) +
            static_cast<double>(shape.segments.size()) * bands;
  if (work > kMaxWork) throw EngineError("Vector mask is too complex");

  field.values.resize(static_cast<std::size_t>(field.width) * static_cast<std::size_t>(field.height));
  executor.for_each_row_band(field.height, kBandRows, [&](int first, int end) {
    const int rows = end - first;
    const int band_top = field.top + first, band_bottom = field.top + end;
    std::vector<double> coverage(static_cast<std::size_t>(field.width) * rows, start);
    std::vector<double> acc;
    for (const Shape& shape : shapes) {
      const int top = std::max(band_top, shape.y0), bottom = std::min(band_bottom, shape.y1);
      if (top >= bottom || shape.empty()) {
        if (shape.operation == PathOperation::Intersect) std::fill(coverage.begin(), coverage.end(), 0.0);
        continue;
      }
      const int width = shape.x1 - shape.x0, stride = width + 2, shape_rows = bottom - top;
      acc.assign(static_cast<std::size_t>(stride) * shape_rows, 0.0);
      for (const Segment& s : shape.segments) {
        if (std::min(s.y0, s.y1) >= bottom) break;
        if (std::max(s.y0, s.y1) <= top) continue;
        const Segment local{s.x0 - shape.x0, s.y0 - top, s.x1 - shape.x0, s.y1 - top};
        clip_columns(local, width, [&](double xa, double ya, double xb, double yb) {
          accumulate_line(xa, ya, xb, yb, acc.data(), stride, shape_rows);
        });
      }
      for (int row = 0; row < rows; ++row) {
        double* out = coverage.data() + static_cast<std::size_t>(row) * field.width;
        const int y = band_top + row;
        if (y < top || y >= bottom) {
          if (shape.operation == PathOperation::Intersect) std::fill(out, out + field.width, 0.0);
          continue;
        }
        const double* line = acc.data() + static_cast<std::size_t>(y - top) * stride;
        double sum = 0;
        const int offset = shape.x0 - field.left;
        if (shape.operation == PathOperation::Intersect) {
          std::fill(out, out + offset, 0.0);
          std::fill(out + offset + width, out + field.width, 0.0);
        }
        for (int column = 0; column < width; ++column) {
          sum += line[column];
          double& a = out[offset + column];
          a = combine(shape.operation, a, std::min(1.0, std::abs(sum)));
        }
      }
    }
    std::uint8_t* values = field.values.data() + static_cast<std::size_t>(first) * field.width;
    for (std::size_t i = 0; i < coverage.size(); ++i) values[i] = coverage_byte(coverage[i], inverted);
  });
  return field;
}

}  // namespace

int flattening_steps(const psd::VectorMask& mask) {
  std::size_t curves = 0;
  for (const auto& subpath : mask.subpaths) curves += subpath.knots.size() + 1;
  if (curves > kMaxSegments) throw EngineError("Vector mask is too complex");
  return static_cast<int>(std::clamp<std::size_t>(kMaxSegments / std::max<std::size_t>(curves, 1), 1, 64));
}

std::vector<Point> flattened_subpath(const psd::Subpath& subpath, int max_steps) {
  const auto& knots = subpath.knots;
  std::vector<Point> points;
  if (knots.empty()) return points;
  points.push_back(knots.front().anchor);
  for (std::size_t i = 0; i + 1 < knots.size(); ++i)
    flatten_cubic(knots[i].anchor, knots[i].after, knots[i + 1].before, knots[i + 1].anchor, max_steps, points);
  if (subpath.closed && knots.size() >= 2)
    flatten_cubic(knots.back().anchor, knots.back().after, knots.front().before, knots.front().anchor, max_steps,
                  points);
  return points;
}

MaskField vector_mask_coverage(const psd::VectorMask& mask, int document_width, int document_height,
                               const Executor& executor) {
  const int max_steps = flattening_steps(mask);
  // One shape per component: a subpath with an operation starts one, the
  // subpaths after it without one join it.
  std::vector<Shape> shapes;
  for (const auto& subpath : mask.subpaths) {
    if (shapes.empty() || subpath.operation) {
      shapes.emplace_back();
      shapes.back().operation = subpath.operation.value_or(PathOperation::Combine);
    }
    flatten(subpath, max_steps, shapes.back());
  }
  for (Shape& shape : shapes) finish(shape, document_width, document_height);
  // The shape starts empty, unless its first component takes away from or
  // cuts what lies before it: then it starts full, as the editor draws it
  // (and a "reveal all" mask without subpaths is full).
  const bool starts_full = shapes.empty() ? mask.revealsAll
                                          : shapes.front().operation == PathOperation::Subtract ||
                                                shapes.front().operation == PathOperation::Intersect;
  return rasterise(shapes, starts_full ? 1 : 0, mask.inverted, document_width, document_height, executor);
}

MaskField segments_coverage(std::vector<PathSegment> segments, int document_width, int document_height,
                            const Executor& executor) {
  if (segments.size() > kMaxSegments) throw EngineError("Vector mask is too complex");
  std::vector<Shape> shapes(1);
  shapes.front().segments = std::move(segments);
  finish(shapes.front(), document_width, document_height);
  return rasterise(shapes, 0, false, document_width, document_height, executor);
}

}  // namespace quillmere::engine
