/*
 * Works out which part of a placement's container shows in the document and what outline that part
 * has. RegionInputs joins the quad, the optional envelope and the mask: mask_value samples the
 * mask at container fractions through the plain homography, and visible tests a document point.
 * The rectangle and the bounds with an envelope rest on a coarse grid of visible points. The
 * frame, profile and shape rest on mask samples instead; conform_profile finds the frame first and
 * then measures along its axes, arc_smoothed reworks its result, and read_bins interpolates
 * between bins.
 */
#include "engine/render/visible_region.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmere::engine {
namespace {

constexpr int kGrid = 96;      // cells of the visibility grid
constexpr int kSamples = 256;  // samples across the frame and shape grids
constexpr int kSteps = 2048;   // steps along a profile line
constexpr double kDegree = std::numbers::pi / 180;

// Twice the signed area of the triangle o, a, b: zero when the three lie on a line, with the sign
// telling which side of o→a the point b is on. The hull code uses the sign, region_shape the size.
double cross(DocPoint o, DocPoint a, DocPoint b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone chain, points sorted by x then y, collinear points dropped.
std::vector<DocPoint> convex_hull(std::vector<DocPoint> points) {
  std::sort(points.begin(), points.end(),
            [](DocPoint a, DocPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Callers have to check the size of the result: too few points come back as they are, and a set
  // lying on one line ends up as its two end points.
  if (points.size() < 3) return points;
  // The two chains together can briefly hold more points than the input, so the buffer has room
  // for twice as many.
  std::vector<DocPoint> hull(2 * points.size());
  std::size_t k = 0;
  // First chain, left to right. A turn of zero also pops, so for (0,0), (1,0), (2,0) the middle
  // point goes, as do duplicates.
  for (const DocPoint& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // Second chain, walking back from the last point but one. The bound `lower` keeps the pops from
  // eating into the finished first chain.
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    const DocPoint& p = points[i];
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The walk back ends on the starting point, which is already in the hull, so the last entry is
  // dropped.
  hull.resize(k - 1);
  return hull;
}

// θ reduced by quarter turns into (−45°, 45°].
double reduce_angle(double theta) {
  while (theta > 45 * kDegree) theta -= 90 * kDegree;
  while (theta <= -45 * kDegree) theta += 90 * kDegree;
  // For example 100° becomes 10° and −45° becomes 45°. A rectangle turned by a quarter has the
  // same edge directions, so the axes found by the callers stay valid.
  return theta;
}

// The points of the 256 × 256 cell-centre samples whose mask value is at
// least T, in container pixels.
std::vector<DocPoint> kept_samples(const RegionInputs& inputs, double threshold) {
  // Each row collects its own points, so bands running in parallel never write to the same vector.
  // Joining the rows in order afterwards gives the same sequence however the bands were scheduled.
  std::vector<std::vector<DocPoint>> rows(kSamples);
  inputs.executor.for_each_row_band(kSamples, 8, [&](int first, int end) {
    for (int j = first; j < end; ++j)
      for (int i = 0; i < kSamples; ++i) {
        const double u = (i + 0.5) / kSamples, v = (j + 0.5) / kSamples;
        if (inputs.mask_value(u, v) >= threshold)
          rows[static_cast<std::size_t>(j)].push_back({u * inputs.width(), v * inputs.height()});
      }
  });
  std::vector<DocPoint> points;
  for (const auto& row : rows) points.insert(points.end(), row.begin(), row.end());
  return points;
}

// The 97 × 97 grid of visibility through the envelope.
std::vector<std::uint8_t> visibility_grid(const RegionInputs& inputs, double threshold) {
  // One entry per grid corner, row after row: the corner (i, j) is at j * 97 + i. Both ends of
  // each axis are included, so 96 cells need 97 points.
  std::vector<std::uint8_t> grid((kGrid + 1) * (kGrid + 1));
  for (int j = 0; j <= kGrid; ++j)
    for (int i = 0; i <= kGrid; ++i) {
      const DocPoint p = inputs.to_document(static_cast<double>(i) / kGrid, static_cast<double>(j) / kGrid, true);
      grid[static_cast<std::size_t>(j * (kGrid + 1) + i)] = inputs.visible(p.x, p.y, threshold) ? 1 : 0;
    }
  return grid;
}

// Fractions of the line from 0 to 1; find_edges returns them with low no greater than high.
struct Edges {
  double low, high;
};

// The region's extent along one line: f(t) at t = i/2048, with the
// document length of one step for the half-pixel inset.
template <class Point>
std::optional<Edges> find_edges(const RegionInputs& inputs, Point&& point, std::vector<double>& values,
                                double threshold) {
  // The caller supplies `values` with room for 2049 entries, so that one buffer can serve many
  // lines.
  for (int i = 0; i <= kSteps; ++i) {
    const DocPoint uv = point(static_cast<double>(i) / kSteps);
    values[static_cast<std::size_t>(i)] = inputs.mask_value(uv.x, uv.y);
  }
  // Looks ahead in the first half of the line and back in the second, so the neighbouring point
  // stays within 0 to 1. The floor of 1e-9 keeps the division below finite when the line shrinks
  // to a point.
  const auto step_length = [&](double t) {
    const double other = t < 0.5 ? t + 1.0 / kSteps : t - 1.0 / kSteps;
    const DocPoint a = point(t), b = point(other);
    const DocPoint da = inputs.to_document(a.x, a.y), db = inputs.to_document(b.x, b.y);
    return std::max(1e-9, std::hypot(db.x - da.x, db.y - da.y));
  };
  // Just the outermost samples that reach the threshold matter; a gap between them does not split
  // the region.
  int first = -1;
  for (int i = 0; i <= kSteps && first < 0; ++i)
    if (values[static_cast<std::size_t>(i)] >= threshold) first = i;
  if (first < 0) return std::nullopt;
  int last = first;
  for (int i = kSteps; i >= first; --i)
    if (values[static_cast<std::size_t>(i)] >= threshold) {
      last = i;
      break;
    }
  // A region that reaches an end of the line keeps 0 or 1 there, without an inset.
  Edges edges{0, 1};
  if (first > 0) {
    const double p = values[static_cast<std::size_t>(first - 1)], y = values[static_cast<std::size_t>(first)];
    // Linear crossing between the last sample below the threshold and the first one at or above
    // it, so y − p is positive. With first = 10, p = 0, y = 255 and threshold 128, g is 9.502 /
    // 2048. If a step is 0.25 document pixels long, the half-pixel inset adds two steps, giving
    // 11.502 / 2048.
    const double g = (first - 1.0) / kSteps + (threshold - p) / (y - p) / kSteps;
    edges.low = std::min(1.0, g + 0.5 / step_length(g) / kSteps);
  }
  if (last < kSteps) {
    const double p = values[static_cast<std::size_t>(last + 1)], y = values[static_cast<std::size_t>(last)];
    const double g = (last + 1.0) / kSteps - (threshold - p) / (y - p) / kSteps;
    edges.high = std::max(0.0, g - 0.5 / step_length(g) / kSteps);
  }
  // In a very narrow region the two insets can pass each other; the extent then collapses to their
  // midpoint.
  if (edges.low > edges.high) edges.low = edges.high = (edges.low + edges.high) / 2;
  return edges;
}

// Bins without edges: the first occupied one copied before it, linear
// between occupied ones, the last copied after it.
void fill_gaps(std::vector<double>& values, const std::vector<bool>& occupied) {
  // With bins 2 and 6 occupied at 0.2 and 0.6, bins 0 and 1 become 0.2, bins 3 to 5 become 0.3,
  // 0.4 and 0.5, and those after 6 become 0.6. If no bin is occupied the values are left alone.
  int previous = -1;
  for (int k = 0; k < ConformProfile::kBins; ++k) {
    if (!occupied[static_cast<std::size_t>(k)]) continue;
    if (previous < 0) {
      for (int e = 0; e < k; ++e) values[static_cast<std::size_t>(e)] = values[static_cast<std::size_t>(k)];
    } else {
      for (int e = previous + 1; e < k; ++e) {
        const double w = static_cast<double>(e - previous) / (k - previous);
        values[static_cast<std::size_t>(e)] =
            values[static_cast<std::size_t>(previous)] +
            (values[static_cast<std::size_t>(k)] - values[static_cast<std::size_t>(previous)]) * w;
      }
    }
    previous = k;
  }
  if (previous >= 0)
    for (int e = previous + 1; e < ConformProfile::kBins; ++e)
      values[static_cast<std::size_t>(e)] = values[static_cast<std::size_t>(previous)];
}

// Averages over occupied bins, so values that fill_gaps invented carry no weight. Clamping is for
// smoothed arrays, whose two curves may cross and give a negative span.
double mean_span(const std::vector<double>& low, const std::vector<double>& high, const std::vector<bool>& occupied,
                 bool clamp_negative, double fallback) {
  double sum = 0;
  int count = 0;
  for (std::size_t k = 0; k < low.size(); ++k)
    if (occupied[k]) {
      const double span = high[k] - low[k];
      sum += clamp_negative ? std::max(0.0, span) : span;
      ++count;
    }
  return count ? sum / count : fallback;
}

// One array of the arc smoothing; false when it stays as it was.
bool smooth_array(std::vector<double>& values, const std::vector<bool>& occupied) {
  int k0 = -1, k1 = -1;
  for (int k = 0; k < ConformProfile::kBins; ++k)
    if (occupied[static_cast<std::size_t>(k)]) {
      if (k0 < 0) k0 = k;
      k1 = k;
    }
  // Too short a run of bins cannot carry a curve. This exit and the one for an empty window both
  // come before the first write, so a false result means untouched values.
  if (k0 < 0 || k1 - k0 < 16) return false;
  const int span = k1 - k0;
  // The window reaches 2% of the span to each side: a span of 200 gives 4 bins either way, and
  // short spans still get 1.
  const int half = std::max(1, static_cast<int>(std::lround(0.02 * span)));
  double h[3];
  const double quarters[3] = {0.25, 0.5, 0.75};
  for (int s = 0; s < 3; ++s) {
    const int centre = k0 + static_cast<int>(std::lround(span * quarters[s]));
    std::vector<double> window;
    for (int k = std::max(0, centre - half); k <= std::min(ConformProfile::kBins - 1, centre + half); ++k)
      if (occupied[static_cast<std::size_t>(k)]) window.push_back(values[static_cast<std::size_t>(k)]);
    if (window.empty()) return false;
    std::sort(window.begin(), window.end());
    // The median, so that a few stray bins near a quarter point do not bend the curve.
    h[s] = window[window.size() / 2];
  }
  // The parabola a·x² + b·x + c through the medians at x = 0.25, 0.5 and 0.75. For 0.1, 0.2, 0.1
  // this gives a = −1.6, b = 1.6, c = −0.2, and x = 0.5 returns 0.2.
  const double a = (h[0] - 2 * h[1] + h[2]) / 0.125;
  const double b = (h[1] - h[0]) / 0.25 - 0.75 * a;
  const double c = h[0] - 0.25 * b - 0.0625 * a;
  for (int k = k0; k <= k1; ++k) {
    const double x = static_cast<double>(k - k0) / span;
    values[static_cast<std::size_t>(k)] = c + b * x + a * x * x;
  }
  // Outside the occupied run the curve is not extended; the end values are held, since a parabola
  // could swing far off there.
  for (int k = 0; k < k0; ++k) values[static_cast<std::size_t>(k)] = values[static_cast<std::size_t>(k0)];
  for (int k = k1 + 1; k < ConformProfile::kBins; ++k)
    values[static_cast<std::size_t>(k)] = values[static_cast<std::size_t>(k1)];
  return true;
}

// The direction need not have unit length; intersect measures its parameter in multiples of it.
struct Line {
  DocPoint point, direction;
};

std::optional<DocPoint> intersect(const Line& a, const Line& b) {
  const double denominator = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
  // The denominator is the cross product of the directions, so a value near zero means lines that
  // are parallel or nearly so.
  if (std::abs(denominator) < 1e-9) return std::nullopt;
  const double dx = b.point.x - a.point.x, dy = b.point.y - a.point.y;
  const double t = (dx * b.direction.y - dy * b.direction.x) / denominator;
  return DocPoint{a.point.x + a.direction.x * t, a.point.y + a.direction.y * t};
}

}  // namespace

// The quad runs top left, top right, bottom right, bottom left, as the edge lengths below assume.
// The mask is kept by pointer and must outlive this object; null means that there is no mask.
RegionInputs::RegionInputs(const std::array<DocPoint, 4>& quad, std::optional<psd::Envelope> envelope,
                           double container_width, double container_height, int document_width, int document_height,
                           const MaskField* mask)
    : envelope_(std::move(envelope)),
      forward_(homography_from_quad(quad)),
      width_(container_width),
      height_(container_height),
      document_width_(document_width),
      document_height_(document_height),
      mask_(mask) {
  const auto length = [](DocPoint a, DocPoint b) { return std::hypot(b.x - a.x, b.y - a.y); };
  // A size that is zero, negative or NaN is replaced by the mean of two opposite edges: top 100
  // and bottom 80 give a width of 90.
  if (!(width_ > 0)) width_ = (length(quad[0], quad[1]) + length(quad[3], quad[2])) / 2;
  if (!(height_ > 0)) height_ = (length(quad[0], quad[3]) + length(quad[1], quad[2])) / 2;
  if (envelope_) warp_.emplace(*envelope_, forward_);
}

// Takes fractions of the container. Without an envelope the warped and plain mappings are the
// same.
DocPoint RegionInputs::to_document(double u, double v, bool warped) const {
  if (warped && warp_) return warp_->map(u, v);
  return forward_.map(u, v);
}

double RegionInputs::mask_value(double u, double v) const {
  const DocPoint p = forward_.map(u, v);
  // Written as a negated test so that a NaN position also counts as outside.
  if (!(p.x >= 0 && p.x <= document_width_ && p.y >= 0 && p.y <= document_height_)) return 0;
  if (!mask_) return 255;  // no mask lets everything through
  // Mask values sit at pixel centres, so a point 3.5 pixels right of the mask's left edge gives x
  // = 3 and reads column 3 unmixed.
  const double x = p.x - mask_->left - 0.5, y = p.y - mask_->top - 0.5;
  const double fx = std::floor(x), fy = std::floor(y);
  const auto sample = [&](double sx, double sy) -> double {
    if (sx < 0 || sy < 0 || sx >= mask_->width || sy >= mask_->height) return 0;
    return mask_
        ->values[static_cast<std::size_t>(sy) * static_cast<std::size_t>(mask_->width) + static_cast<std::size_t>(sx)];
  };
  const double tx = x - fx, ty = y - fy;
  const double top = sample(fx, fy) + (sample(fx + 1, fy) - sample(fx, fy)) * tx;
  const double bottom = sample(fx, fy + 1) + (sample(fx + 1, fy + 1) - sample(fx, fy + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Takes document coordinates and reads the nearest mask pixel, unlike the blended mask_value.
bool RegionInputs::visible(double x, double y, double threshold) const {
  if (!(x >= 0 && x <= document_width_ && y >= 0 && y <= document_height_)) return false;
  if (!mask_) return true;
  // A point exactly on the right or bottom edge passes the test above but would floor to one pixel
  // too far, hence the clamp.
  const int px = std::clamp(static_cast<int>(std::floor(x)), 0, document_width_ - 1);
  const int py = std::clamp(static_cast<int>(std::floor(y)), 0, document_height_ - 1);
  // The small tolerance keeps a weight that equals the threshold from being lost to rounding after
  // the multiplication by 255.
  return mask_->weight(px, py) * 255 >= threshold - 1e-9;
}

// Turns fractions of the frame into fractions of the container: the offset is rotated about the
// frame's centre in container pixels, then divided by the container's size.
DocPoint OrientationFrame::to_container(double s, double t) const {
  const double p = u0 + s * uSpan, q = v0 + t * vSpan;
  return {(centerX + p * cos - q * sin) / pixelWidth, (centerY + p * sin + q * cos) / pixelHeight};
}

// Searches row by row with a histogram: each column's height counts the visible cells ending at
// the current row, and a stack of rising heights yields the widest rectangle for each height. Of
// equal areas the first found is kept.
std::optional<ContainerBox> largest_visible_rectangle(const RegionInputs& inputs, double threshold) {
  const auto grid = visibility_grid(inputs, threshold);
  const auto at = [&](int i, int j) { return grid[static_cast<std::size_t>(j * (kGrid + 1) + i)] != 0; };
  std::vector<int> heights(kGrid, 0);
  int best = 0, left = 0, right = 0, top = 0, bottom = 0;
  std::vector<std::pair<int, int>> stack;  // height, start column
  for (int row = 0; row < kGrid; ++row) {
    for (int column = 0; column < kGrid; ++column) {
      // A cell counts when its four corners are visible.
      const bool cell = at(column, row) && at(column + 1, row) && at(column, row + 1) && at(column + 1, row + 1);
      heights[static_cast<std::size_t>(column)] = cell ? heights[static_cast<std::size_t>(column)] + 1 : 0;
    }
    stack.clear();
    // The extra column of height 0 past the end forces out the heights still on the stack.
    for (int column = 0; column <= kGrid; ++column) {
      const int height = column < kGrid ? heights[static_cast<std::size_t>(column)] : 0;
      int start = column;
      while (!stack.empty() && stack.back().first >= height) {
        const auto [popped_height, popped_start] = stack.back();
        stack.pop_back();
        const int area = popped_height * (column - popped_start);
        if (area > best) {
          best = area;
          left = popped_start, right = column, top = row - popped_height + 1, bottom = row + 1;
        }
        // A lower bar reaches back over the taller ones it ends. For heights 2, 3, 1, the 3 closes
        // with area 3, the 2 closes with area 4, and the 1 then starts at column 0.
        start = popped_start;
      }
      stack.emplace_back(height, start);
    }
  }
  if (best == 0) return std::nullopt;
  const double w = inputs.width(), h = inputs.height();
  return ContainerBox{left / double(kGrid) * w, top / double(kGrid) * h, (right - left) / double(kGrid) * w,
                      (bottom - top) / double(kGrid) * h};
}

std::optional<ContainerBox> visible_bounds_with_envelope(const RegionInputs& inputs) {
  const auto grid = visibility_grid(inputs, 1);
  int i0 = kGrid + 1, i1 = -1, j0 = kGrid + 1, j1 = -1;
  for (int j = 0; j <= kGrid; ++j)
    for (int i = 0; i <= kGrid; ++i)
      if (grid[static_cast<std::size_t>(j * (kGrid + 1) + i)]) {
        i0 = std::min(i0, i), i1 = std::max(i1, i), j0 = std::min(j0, j), j1 = std::max(j1, j);
      }
  if (i1 < 0) return std::nullopt;
  // The region may end anywhere between two grid points, so the bounds grow by one cell on each
  // side, within the container. Points 10 to 20 give 9/96 to 21/96.
  const double u0 = std::max(0.0, (i0 - 1.0) / kGrid), u1 = std::min(1.0, (i1 + 1.0) / kGrid);
  const double v0 = std::max(0.0, (j0 - 1.0) / kGrid), v1 = std::min(1.0, (j1 + 1.0) / kGrid);
  return ContainerBox{u0 * inputs.width(), v0 * inputs.height(), (u1 - u0) * inputs.width(),
                      (v1 - v0) * inputs.height()};
}

std::optional<ContainerBox> visible_bounds_without_envelope(const RegionInputs& inputs) {
  const MaskField* mask = inputs.mask();
  // The mask's bounds in the document: the whole document when there is no
  // mask or it reveals what lies outside it, else the values ≥ 1.
  double left = 0, top = 0, right = inputs.document_width(), bottom = inputs.document_height();
  if (mask && mask->defaultValue == 0) {
    int x0 = mask->width, y0 = mask->height, x1 = -1, y1 = -1;
    for (int y = 0; y < mask->height; ++y)
      for (int x = 0; x < mask->width; ++x)
        if (mask->values[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask->width) +
                         static_cast<std::size_t>(x)] >= 1) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (x1 < 0) return std::nullopt;
    // Moves mask columns and rows into document pixels and cuts them to the document. The + 1
    // turns the last pixel's index into its far edge.
    left = std::max<double>(0, mask->left + x0), top = std::max<double>(0, mask->top + y0);
    right = std::min<double>(inputs.document_width(), mask->left + x1 + 1);
    bottom = std::min<double>(inputs.document_height(), mask->top + y1 + 1);
  }
  if (!(right > left) || !(bottom > top)) return std::nullopt;
  const InverseHomography back = inverse(inputs.homography());
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  // A homography keeps the rectangle's edges straight, so its corners stand for the whole. If one
  // cannot be mapped back, there are no bounds.
  for (const DocPoint corner :
       {DocPoint{left, top}, DocPoint{right, top}, DocPoint{right, bottom}, DocPoint{left, bottom}}) {
    const auto uv = back.map(corner.x, corner.y);
    if (!uv) return std::nullopt;
    u0 = std::min(u0, uv->x), u1 = std::max(u1, uv->x), v0 = std::min(v0, uv->y), v1 = std::max(v1, uv->y);
  }
  u0 = std::clamp(u0, 0.0, 1.0), u1 = std::clamp(u1, 0.0, 1.0), v0 = std::clamp(v0, 0.0, 1.0),
  v1 = std::clamp(v1, 0.0, 1.0);
  if (!(u1 > u0) || !(v1 > v0)) return std::nullopt;
  return ContainerBox{u0 * inputs.width(), v0 * inputs.height(), (u1 - u0) * inputs.width(),
                      (v1 - v0) * inputs.height()};
}

// Finds the tightest turned rectangle around the visible samples. The smallest enclosing rectangle
// has a side along a hull edge, so trying each edge's direction is enough. The result is empty for
// too few samples, a nearly upright region, or one that fills its rectangle poorly.
std::optional<OrientationFrame> orientation_frame(const RegionInputs& inputs, double threshold, double min_fill,
                                                  std::optional<double> margin) {
  const std::vector<DocPoint> points = kept_samples(inputs, threshold);
  if (points.size() < 16) return std::nullopt;
  const std::vector<DocPoint> hull = convex_hull(points);
  if (hull.size() < 3) return std::nullopt;
  double best_area = 0, theta = 0;
  bool found = false;
  for (std::size_t k = 0; k < hull.size(); ++k) {
    const DocPoint a = hull[k], b = hull[(k + 1) % hull.size()];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length < 1e-9) continue;
    const double dx = (b.x - a.x) / length, dy = (b.y - a.y) / length;
    double a0 = 1e300, a1 = -1e300, n0 = 1e300, n1 = -1e300;
    for (const DocPoint& p : hull) {
      const double along = p.x * dx + p.y * dy, across = -p.x * dy + p.y * dx;
      a0 = std::min(a0, along), a1 = std::max(a1, along), n0 = std::min(n0, across), n1 = std::max(n1, across);
    }
    const double area = (a1 - a0) * (n1 - n0);
    if (!found || area < best_area) {
      best_area = area;
      theta = std::atan2(dy, dx);
      found = true;
    }
  }
  if (!found) return std::nullopt;
  // The reduction may swap the two axes, which is why the extents are measured again below rather
  // than reused from the search.
  theta = reduce_angle(theta);
  // Below 2° the container's own axes serve, and conform_profile falls back to them when there is
  // no frame.
  if (std::abs(theta) < 2 * kDegree) return std::nullopt;
  const double c = std::cos(theta), s = std::sin(theta);
  double cx = 0, cy = 0;
  for (const DocPoint& p : points) cx += p.x, cy += p.y;
  cx /= static_cast<double>(points.size()), cy /= static_cast<double>(points.size());
  double a0 = 1e300, a1 = -1e300, c0 = 1e300, c1 = -1e300;
  for (const DocPoint& p : points) {
    const double x = p.x - cx, y = p.y - cy;
    const double along = x * c + y * s, across = -x * s + y * c;
    a0 = std::min(a0, along), a1 = std::max(a1, along), c0 = std::min(c0, across), c1 = std::max(c1, across);
  }
  // Each sample stands for one cell's area. In a 512 × 512 container a cell is 4 square pixels, so
  // 10000 samples in a 200 × 220 box fill 40000 / 44000, about 0.91.
  const double cell = (inputs.width() / kSamples) * (inputs.height() / kSamples);
  const double fill = static_cast<double>(points.size()) * cell / std::max(1e-6, (a1 - a0) * (c1 - c0));
  if (fill < min_fill) return std::nullopt;
  // Samples are cell centres, so the outline lies a little beyond them. The default margin of two
  // cells plus 2 pixels, 6 for a 512-pixel container, lets profile lines start outside the region.
  const double m = margin ? *margin : 2 * std::max(inputs.width() / kSamples, inputs.height() / kSamples) + 2;
  return OrientationFrame{
      c, s, cx, cy, a0 - m, c0 - m, a1 - a0 + 2 * m, c1 - c0 + 2 * m, inputs.width(), inputs.height()};
}

std::optional<ConformProfile> conform_profile(const RegionInputs& inputs) {
  ConformProfile profile;
  profile.frame = orientation_frame(inputs, 128, 0.85, std::nullopt);
  const auto& frame = profile.frame;
  const auto n = static_cast<std::size_t>(ConformProfile::kBins);
  profile.vTop.assign(n, 0), profile.vBottom.assign(n, 0), profile.uLeft.assign(n, 0), profile.uRight.assign(n, 0);
  std::vector<char> down(n, 0), across(n, 0);  // written by several threads: bytes, not bits
  inputs.executor.for_each_row_band(ConformProfile::kBins, 64, [&](int first, int end) {
    // One buffer per band, since bands may run at the same time.
    std::vector<double> values(kSteps + 1);
    for (int k = first; k < end; ++k) {
      const double c = (k + 0.5) / ConformProfile::kBins;
      // The down line holds the column fraction c and moves t from top to bottom; the across line
      // swaps the two. Both run along the frame's axes if there is one.
      const auto down_point = [&](double t) { return frame ? frame->to_container(c, t) : DocPoint{c, t}; };
      const auto across_point = [&](double t) { return frame ? frame->to_container(t, c) : DocPoint{t, c}; };
      const auto i = static_cast<std::size_t>(k);
      if (const auto edges = find_edges(inputs, down_point, values, 128)) {
        profile.vTop[i] = edges->low, profile.vBottom[i] = edges->high, down[i] = 1;
      }
      if (const auto edges = find_edges(inputs, across_point, values, 128)) {
        profile.uLeft[i] = edges->low, profile.uRight[i] = edges->high, across[i] = 1;
      }
    }
  });
  profile.downOccupied.assign(down.begin(), down.end());
  profile.acrossOccupied.assign(across.begin(), across.end());
  const auto any = [](const std::vector<bool>& flags) {
    return std::find(flags.begin(), flags.end(), true) != flags.end();
  };
  // Must come before the gaps are filled: with no occupied bin there is nothing to copy from, and
  // the zeros would pass for edges.
  if (!any(profile.downOccupied) || !any(profile.acrossOccupied)) return std::nullopt;
  fill_gaps(profile.vTop, profile.downOccupied);
  fill_gaps(profile.vBottom, profile.downOccupied);
  fill_gaps(profile.uLeft, profile.acrossOccupied);
  fill_gaps(profile.uRight, profile.acrossOccupied);
  profile.meanSpanU = mean_span(profile.uLeft, profile.uRight, profile.acrossOccupied, false, 0);
  profile.meanSpanV = mean_span(profile.vTop, profile.vBottom, profile.downOccupied, false, 0);
  return profile;
}

// Works on its own copy. The four arrays are fitted separately, so one may stay as it was while
// others become curves, and the mean spans are then taken anew.
ConformProfile arc_smoothed(ConformProfile profile) {
  smooth_array(profile.vTop, profile.downOccupied);
  smooth_array(profile.vBottom, profile.downOccupied);
  smooth_array(profile.uLeft, profile.acrossOccupied);
  smooth_array(profile.uRight, profile.acrossOccupied);
  profile.meanSpanU = mean_span(profile.uLeft, profile.uRight, profile.acrossOccupied, true, profile.meanSpanU);
  profile.meanSpanV = mean_span(profile.vTop, profile.vBottom, profile.downOccupied, true, profile.meanSpanV);
  profile.arcBounded = true;
  return profile;
}

std::pair<double, double> read_bins(const std::vector<double>& low, const std::vector<double>& high, double s) {
  // Bin k has its centre at (k + 0.5) / kBins, so s = (k + 1) / kBins reads halfway between bins k
  // and k + 1. Before the first centre or after the last, the end bin's value is held.
  const double i = s * ConformProfile::kBins - 0.5;
  const int r = std::clamp(static_cast<int>(std::floor(i)), 0, ConformProfile::kBins - 1);
  const int r2 = std::min(ConformProfile::kBins - 1, r + 1);
  const double w = std::clamp(i - r, 0.0, 1.0);
  const auto mix = [&](const std::vector<double>& a) {
    return a[static_cast<std::size_t>(r)] + (a[static_cast<std::size_t>(r2)] - a[static_cast<std::size_t>(r)]) * w;
  };
  return {mix(low), mix(high)};
}

// Starts from the largest four-cornered figure on the hull, shifts its edges to fit the mask, and
// accepts the result if the region fills it well. Giving up at any stage returns a default
// RegionShape.
RegionShape region_shape(const RegionInputs& inputs) {
  const double width = inputs.width(), height = inputs.height();
  const std::vector<DocPoint> points = kept_samples(inputs, 128);
  if (points.size() < 64) return {};
  const std::vector<DocPoint> hull = convex_hull(points);
  const std::size_t n = hull.size();
  if (n < 4) return {};
  const auto triangle = [](DocPoint a, DocPoint b, DocPoint c) { return std::abs(cross(a, b, c)) / 2; };

  // The largest quadrilateral with two hull vertices as its diagonal.
  double best = 0;
  std::array<std::size_t, 4> corners{};
  bool found = false;
  // For each diagonal i–j, the best corner on either side is the vertex farthest from it. Starting
  // j at i + 2 leaves at least one vertex between them; the other side may be empty, as for i = 0
  // and j = n − 1, and is then skipped.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      double inner = -1, outer = -1;
      std::size_t inner_k = 0, outer_k = 0;
      for (std::size_t k = i + 1; k < j; ++k)
        if (const double area = triangle(hull[i], hull[j], hull[k]); area > inner) inner = area, inner_k = k;
      for (std::size_t k = (j + 1) % n; k != i; k = (k + 1) % n)
        if (const double area = triangle(hull[i], hull[j], hull[k]); area > outer) outer = area, outer_k = k;
      if (inner < 0 || outer < 0) continue;
      if (!found || inner + outer > best) {
        best = inner + outer;
        corners = {i, inner_k, j, outer_k};
        found = true;
      }
    }
  if (!found) return {};
  // In hull order (the outer vertex may sit before i).
  std::sort(corners.begin(), corners.end());
  std::array<DocPoint, 4> quad;
  for (int k = 0; k < 4; ++k) quad[static_cast<std::size_t>(k)] = hull[corners[static_cast<std::size_t>(k)]];

  // Refine each edge against the mask.
  const double g = std::max(width, height) / kSamples;
  // How far, in container pixels, an edge is searched to either side: three sample spacings plus
  // 4, so 10 for a container 512 pixels across.
  const double reach = 3 * g + 4;
  DocPoint centroid{0, 0};
  for (const DocPoint& p : quad) centroid.x += p.x / 4, centroid.y += p.y / 4;
  std::array<Line, 4> edges;
  bool poorly_supported = false;
  for (std::size_t k = 0; k < 4; ++k) {
    const DocPoint a = quad[k], b = quad[(k + 1) % 4];
    const DocPoint edge{b.x - a.x, b.y - a.y};
    const double length = std::hypot(edge.x, edge.y);
    if (length < 1e-12) return {};
    DocPoint normal{-edge.y / length, edge.x / length};
    const DocPoint middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // Turns the normal away from the centre, so a positive offset means outward.
    if (normal.x * (middle.x - centroid.x) + normal.y * (middle.y - centroid.y) < 0) normal = {-normal.x, -normal.y};
    std::vector<std::pair<double, double>> found_offsets;  // fraction, offset
    for (int i = 0; i < 48; ++i) {
      // The probes cover the middle 70% of the edge, from about 0.157 to 0.843, which keeps
      // rounded corners from pulling on the fit.
      const double fraction = 0.15 + 0.7 * (i + 0.5) / 48;
      const DocPoint p{a.x + edge.x * fraction, a.y + edge.y * fraction};
      // The largest offset still inside the region; it counts as the edge
      // only when the region ends within the search (a sample still inside
      // at the far end found no edge: the outline bulges beyond reach).
      std::optional<double> largest;
      // A reach of 10 gives 80 quarter-pixel steps from −10 to 10. The 1e-9 stops rounding from
      // losing the last one.
      const int steps = static_cast<int>(std::floor(2 * reach / 0.25 + 1e-9));
      for (int step = 0; step <= steps; ++step) {
        const double offset = -reach + step * 0.25;
        const double x = p.x + normal.x * offset, y = p.y + normal.y * offset;
        if (inputs.mask_value(x / width, y / height) >= 128)
          largest = step < steps ? std::optional<double>(offset) : std::nullopt;
      }
      if (largest) found_offsets.emplace_back(fraction, *largest);
    }
    double intercept = 0, slope = 0;
    // Least-squares line of offset against fraction along the edge. With fewer than 8 probes the
    // offsets stay 0 and the hull edge is used as it is.
    if (found_offsets.size() >= 8) {
      double sx = 0, sy = 0, sxx = 0, sxy = 0;
      const double count = static_cast<double>(found_offsets.size());
      for (const auto& [x, y] : found_offsets) sx += x, sy += y, sxx += x * x, sxy += x * y;
      const double denominator = count * sxx - sx * sx;
      slope = std::abs(denominator) > 1e-12 ? (count * sxy - sx * sy) / denominator : 0;
      intercept = (sy - slope * sx) / count;
    }
    // Fewer than half of the 48 probes found an end, so a straight line describes this edge badly.
    if (found_offsets.size() < 24) poorly_supported = true;
    // At fraction f the line passes a + f · edge, moved along the normal by intercept + slope · f.
    edges[k] = Line{{a.x + normal.x * intercept, a.y + normal.y * intercept},
                    {edge.x + normal.x * slope, edge.y + normal.y * slope}};
  }
  std::array<DocPoint, 4> refined;
  for (std::size_t k = 0; k < 4; ++k) {
    // Corner k is where the edge before it meets edge k, so the refined corners keep the order of
    // the quad.
    const auto corner = intersect(edges[(k + 3) % 4], edges[k]);
    if (!corner) return {};
    refined[k] = *corner;
  }
  double area = 0;
  for (std::size_t k = 0; k < 4; ++k)
    area += refined[k].x * refined[(k + 1) % 4].y - refined[(k + 1) % 4].x * refined[k].y;
  area /= 2;
  // The shoelace sum is positive for the hull's direction of travel, so this rejects figures that
  // flipped over, collapsed or became NaN.
  if (!(area > 0)) return {};
  const double fill = static_cast<double>(points.size()) * (width / kSamples) * (height / kSamples) / area;
  if (fill < 0.93) return {};
  // Decided after the fill test, so Curved also means a region that fills its four-cornered figure
  // to at least 93%.
  if (poorly_supported) return RegionShape{RegionShape::Kind::Curved, {}};

  // Name the corners by the longest edge's axes.
  std::size_t longest = 0;
  double longest_length = -1;
  for (std::size_t k = 0; k < 4; ++k) {
    const double length = std::hypot(refined[(k + 1) % 4].x - refined[k].x, refined[(k + 1) % 4].y - refined[k].y);
    if (length > longest_length) longest_length = length, longest = k;
  }
  const double theta = reduce_angle(
      std::atan2(refined[(longest + 1) % 4].y - refined[longest].y, refined[(longest + 1) % 4].x - refined[longest].x));
  const double c = std::cos(theta), s = std::sin(theta);
  DocPoint middle{0, 0};
  for (const DocPoint& p : refined) middle.x += p.x / 4, middle.y += p.y / 4;
  // Picks the corner with the lowest signed sum along the two axes. For corners at (±50, ±30),
  // signs (1, 1) score −80 at (−50, −30), the top left. The calls below go on to top right, bottom
  // right and bottom left.
  const auto pick = [&](double sign_along, double sign_across) {
    std::size_t chosen = 0;
    double best_score = 1e300;
    for (std::size_t k = 0; k < 4; ++k) {
      const double x = refined[k].x - middle.x, y = refined[k].y - middle.y;
      const double score = sign_along * (x * c + y * s) + sign_across * (-x * s + y * c);
      if (score < best_score) best_score = score, chosen = k;
    }
    return chosen;
  };
  const std::array<std::size_t, 4> order = {pick(1, 1), pick(-1, 1), pick(-1, -1), pick(1, -1)};
  for (std::size_t a = 0; a < 4; ++a)
    for (std::size_t b = a + 1; b < 4; ++b)
      if (order[a] == order[b]) return {};
  RegionShape shape{RegionShape::Kind::Quad, {}};
  for (std::size_t k = 0; k < 4; ++k) {
    // Stored as fractions of the container, so a refined corner may lie slightly outside 0 to 1.
    shape.quad[k] = {refined[order[k]].x / width, refined[order[k]].y / height};
    if (!std::isfinite(shape.quad[k].x) || !std::isfinite(shape.quad[k].y)) return {};
  }
  return shape;
}

}  // namespace quillmere::engine
