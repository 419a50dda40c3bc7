#include "engine/render/path_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/engine_error.hpp"
#include "engine/render/path_coverage.hpp"

namespace quillmere::engine {
namespace {

using psd::Point;
using psd::StrokeAlignment;
using psd::StrokeCap;
using psd::StrokeJoin;

// How far a round join or cap may stray from its circle, in pixels.
constexpr double kArcTolerance = 0.02;
// Bounds no real stroke comes near: dash pieces, and outline segments.
constexpr std::size_t kMaxPieces = std::size_t{1} << 18;
constexpr std::size_t kMaxOutline = std::size_t{1} << 22;
constexpr int kBandRows = 32;

Point operator+(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double s) {
  return {a.x * s, a.y * s};
}
double cross(Point a, Point b) {
  return a.x * b.y - a.y * b.x;
}
double dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y;
}
Point normal(Point d) {
  return {-d.y, d.x};
}

// An open run of points to stroke with caps, or a closed one with a join at
// every point; `direction` is the path's direction where a run has a single
// point (a dash of length zero).
struct Run {
  std::vector<Point> points;
  bool closed = false;
  Point direction{1, 0};
  // The side the shape lies on when known: 1 its normals' side, −1 the other.
  int inside = 0;
};

// The run's points without repeats (and a closed run without its repeated
// first point at the end).
void drop_repeats(Run& run) {
  auto& points = run.points;
  points.erase(std::unique(points.begin(), points.end(),
                           [](Point a, Point b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; }),
               points.end());
  if (run.closed && points.size() > 1 && std::abs(points.front().x - points.back().x) < 1e-9 &&
      std::abs(points.front().y - points.back().y) < 1e-9)
    points.pop_back();
  if (points.size() < 3) run.closed = false;
}

// Lays the outlines of strokes of half-width `half` into `out`, every
// polygon counter-clockwise, so overlapping ones add up to their union.
class Outliner {
 public:
  Outliner(double half, StrokeCap cap, StrokeJoin join, double miter_limit, std::vector<PathSegment>& out)
      : half_(half), cap_(cap), join_(join), miter_limit_(miter_limit), out_(out) {
    // The angle one chord of a round join may span within the tolerance.
    step_ = half > kArcTolerance ? 2 * std::acos(1 - kArcTolerance / half) : std::numbers::pi / 2;
  }

  void stroke(Run run) {
    drop_repeats(run);
    const auto& p = run.points;
    if (p.empty()) return;
    if (p.size() == 1) {
      dot_at(p.front(), run.direction);
      return;
    }
    const std::size_t n = p.size(), segments = run.closed ? n : n - 1;
    const auto joined = [&](std::size_t i) { return run.closed || (i > 0 && i + 1 < n); };
    // At each corner the pieces either side meet along the line from the
    // corner to where their inner edges cross, when both pieces are long
    // enough to reach it (each gives at most half its length); otherwise
    // they overlap there, each ending square at the corner.
    trim_.assign(n, 0);
    inner_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (!joined(i)) continue;
      const Point before = p[(i + n - 1) % n], at = p[i], after = p[(i + 1) % n];
      const Point d0 = at - before, d1 = after - at;
      const double l0 = std::hypot(d0.x, d0.y), l1 = std::hypot(d1.x, d1.y);
      const double turn = cross(d0, d1) / (l0 * l1), along = dot(d0, d1) / (l0 * l1);
      if (std::abs(turn) < 1e-12 && along > 0) continue;
      inner_[i] = turn > 0 ? 1 : -1;
      // tan(θ / 2) of the turn θ.
      const double reach = half_ * std::abs(turn) / (1 + along);
      if (1 + along > 1e-9 && reach <= 0.5 * std::min(l0, l1)) trim_[i] = reach;
    }
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t j = (i + 1) % n;
      const Point a = p[i], b = p[j];
      const Point d = unit(b - a), side = normal(d) * half_;
      const auto cut = [&](std::size_t k, int sign) { return inner_[k] == sign ? trim_[k] : 0.0; };
      polygon({a + side + d * cut(i, 1), b + side - d * cut(j, 1), b, b - side - d * cut(j, -1),
               a - side + d * cut(i, -1), a});
    }
    for (std::size_t i = 0; i < n; ++i)
      if (joined(i) && inner_[i] != 0) corner(p[i], unit(p[i] - p[(i + n - 1) % n]), unit(p[(i + 1) % n] - p[i]));
    if (!run.closed) {
      cap(p.front(), unit(p[1] - p[0]));
      cap(p.back(), unit(p[n - 2] - p[n - 1]));
    }
  }

 private:
  static Point unit(Point d) {
    const double length = std::hypot(d.x, d.y);
    return length > 0 ? d * (1 / length) : Point{1, 0};
  }

  void polygon(std::initializer_list<Point> points) { polygon(points.begin(), points.end()); }

  template <class It>
  void polygon(It first, It last) {
    double area = 0;
    for (It i = first; i != last; ++i) area += cross(*i, *(std::next(i) == last ? first : std::next(i)));
    if (!(std::abs(area) > 1e-12)) return;
    if (out_.size() + static_cast<std::size_t>(std::distance(first, last)) > kMaxOutline)
      throw EngineError("Vector stroke is too complex");
    for (It i = first; i != last; ++i) {
      const Point a = *i, b = *(std::next(i) == last ? first : std::next(i));
      if (area > 0)
        out_.push_back({a.x, a.y, b.x, b.y});
      else
        out_.push_back({b.x, b.y, a.x, a.y});
    }
  }

  // Points on the circle of radius half around `centre` from direction
  // `from`, turning by `sweep` radians, appended to `arc_` (both ends too).
  void arc(Point centre, Point from, double sweep) {
    const int steps = static_cast<int>(std::clamp(std::ceil(std::abs(sweep) / step_), 1.0, 4096.0));
    const double start = std::atan2(from.y, from.x), step = std::abs(sweep) / steps;
    // Points between the ends lie a little beyond the circle, so the chords
    // enclose the circle's own area.
    const double beyond = step > 1e-6 ? half_ * std::sqrt(step / std::sin(step)) : half_;
    for (int i = 0; i <= steps; ++i) {
      const double angle = start + sweep * i / steps, radius = i == 0 || i == steps ? half_ : beyond;
      arc_.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
  }

  // The wedge filling the outer side of a corner where the direction turns
  // from d0 to d1.
  void corner(Point at, Point d0, Point d1) {
    const double turn = cross(d0, d1), along = dot(d0, d1);
    if (std::abs(turn) < 1e-12 && along > 0) return;
    const double side = turn > 0 ? -1 : 1;
    const Point n0 = normal(d0) * side, n1 = normal(d1) * side;
    const Point a = at + n0 * half_, b = at + n1 * half_;
    switch (join_) {
      case StrokeJoin::Miter:
        // The miter's length over the width is 1 / cos(turn / 2).
        if (1 + along > 1e-12 && 1 / std::sqrt((1 + along) / 2) <= miter_limit_) {
          polygon({at, a, at + (n0 + n1) * (half_ / (1 + along)), b});
          return;
        }
        break;
      case StrokeJoin::Round: {
        // From n0 to n1 the way that passes the corner's outer side.
        double sweep = std::atan2(cross(n0, n1), dot(n0, n1));
        const Point outward = d0 - d1;
        const double middle = std::atan2(n0.y, n0.x) + sweep / 2;
        if (std::cos(middle) * outward.x + std::sin(middle) * outward.y < 0)
          sweep -= std::copysign(2 * std::numbers::pi, sweep);
        arc_.assign(1, at);
        arc(at, n0, sweep);
        polygon(arc_.begin(), arc_.end());
        return;
      }
      case StrokeJoin::Bevel:
        break;
    }
    polygon({at, a, b});
  }

  // The cap at an open end, `inward` pointing along the run from it.
  void cap(Point end, Point inward) {
    const Point side = normal(inward) * half_, back = inward * -half_;
    switch (cap_) {
      case StrokeCap::Butt:
        return;
      case StrokeCap::Square:
        polygon({end + side, end + side + back, end - side + back, end - side});
        return;
      case StrokeCap::Round:
        arc_.clear();
        arc(end, normal(inward), std::numbers::pi);
        polygon(arc_.begin(), arc_.end());
        return;
    }
  }

  // A dash of length zero: a disc or a square turned along the path.
  void dot_at(Point at, Point direction) {
    const Point d = unit(direction) * half_, side = normal(unit(direction)) * half_;
    switch (cap_) {
      case StrokeCap::Butt:
        return;
      case StrokeCap::Square:
        polygon({at - d - side, at + d - side, at + d + side, at - d + side});
        return;
      case StrokeCap::Round:
        arc_.clear();
        arc(at, {1, 0}, 2 * std::numbers::pi);
        arc_.pop_back();
        polygon(arc_.begin(), arc_.end());
        return;
    }
  }

  double half_;
  StrokeCap cap_;
  StrokeJoin join_;
  double miter_limit_;
  double step_;
  std::vector<PathSegment>& out_;
  std::vector<Point> arc_;
  std::vector<double> trim_;
  std::vector<int> inner_;
};

double run_length(const Run& run) {
  double length = 0;
  const std::size_t n = run.points.size(), segments = run.closed ? n : n - 1;
  for (std::size_t i = 0; i < segments && n > 1; ++i) {
    const Point d = run.points[(i + 1) % n] - run.points[i];
    length += std::hypot(d.x, d.y);
  }
  return length;
}

// The dashes of a run: `pattern` alternates dash and gap lengths in pixels
// (an even count, a positive sum), starting `phase` pixels into it.
void cut_dashes(const Run& run, const std::vector<double>& pattern, double phase, std::vector<Run>& out) {
  const auto& p = run.points;
  const std::size_t n = p.size(), segments = run.closed ? n : n - 1;
  // Into the pattern by `phase`: the entry it falls in, and what is left of it.
  std::size_t entry = 0;
  double left = pattern[0];
  while (phase > 0 && phase >= left) {
    phase -= left;
    entry = (entry + 1) % pattern.size();
    left = pattern[entry];
  }
  left -= phase;
  const std::size_t first_piece = out.size();
  bool on = entry % 2 == 0, cut = false;
  const bool started_on = on;
  if (on) out.push_back({{p.front()}, false, {1, 0}});
  for (std::size_t i = 0; i < segments; ++i) {
    const Point a = p[i], b = p[(i + 1) % n];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const Point d = (b - a) * (1 / length);
    if (on && out.back().points.size() == 1) out.back().direction = d;
    double t = 0;
    while (left <= length - t) {
      t += left;
      const Point at = a + d * t;
      if (on) out.back().points.push_back(at);
      if (out.size() - first_piece > kMaxPieces) throw EngineError("Vector stroke is too complex");
      cut = true;
      entry = (entry + 1) % pattern.size();
      left = pattern[entry];
      on = entry % 2 == 0;
      if (on) out.push_back({{at}, false, d});
    }
    left -= length - t;
    if (on) out.back().points.push_back(b);
  }
  if (!cut) {
    // One dash longer than the whole run: the run itself.
    if (started_on) out.back() = run;
    return;
  }
  // A closed run's last dash carries on into its first.
  if (run.closed && on && started_on && out.size() - first_piece >= 2) {
    Run& last = out.back();
    const Run& first = out[first_piece];
    last.points.insert(last.points.end(), first.points.begin() + 1, first.points.end());
    out[first_piece] = std::move(last);
    out.pop_back();
  }
}

// Twice the area the closed run encloses, positive when it runs clockwise
// on the page (its interior on the side its normals point to).
double signed_area(const Run& run) {
  double area = 0;
  const auto& p = run.points;
  for (std::size_t i = 0; i < p.size(); ++i) area += cross(p[i], p[(i + 1) % p.size()]);
  return area;
}

// The run moved `distance` along its normals (a corner by its miter, at
// most four times the distance).
void shift(Run& run, double distance) {
  auto& p = run.points;
  if (p.size() == 1) {
    p.front() = p.front() + normal(run.direction) * distance;
    return;
  }
  std::vector<Point> moved(p.size());
  const auto direction = [&](std::size_t from, std::size_t to) {
    const Point d = p[to] - p[from];
    const double length = std::hypot(d.x, d.y);
    return length > 0 ? d * (1 / length) : run.direction;
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point n0 = normal(direction(i == 0 ? 0 : i - 1, i == 0 ? 1 : i));
    const Point n1 = normal(direction(i + 1 < p.size() ? i : i - 1, i + 1 < p.size() ? i + 1 : i));
    const double along = std::max(dot(n0, n1), -0.875);
    moved[i] = p[i] + (n0 + n1) * (distance / (1 + along));
  }
  p = std::move(moved);
}

// Bounds the outline of a combined shape is worked out within: the edges
// of its closed subpaths, and how close two points are to count as one.
constexpr std::size_t kMaxOutlineEdges = 8192;
constexpr std::size_t kMaxOutlineCrossings = 16384;
constexpr double kSamePoint = 1e-6;

bool combine_flags(psd::PathOperation operation, bool a, bool b) {
  switch (operation) {
    case psd::PathOperation::Combine:
      return a || b;
    case psd::PathOperation::Subtract:
      return a && !b;
    case psd::PathOperation::Intersect:
      return a && b;
    case psd::PathOperation::Exclude:
      return a != b;
  }
  return a;
}

// How often the closed run winds around q.
int winding(const Run& run, Point q) {
  int count = 0;
  const auto& p = run.points;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point a = p[i], b = p[(i + 1) % p.size()];
    if ((a.y <= q.y) != (b.y <= q.y)) {
      const double side = cross(b - a, q - a);
      if (b.y > a.y && side > 0) ++count;
      if (b.y <= a.y && side < 0) --count;
    }
  }
  return count;
}

// Whether q lies in the shape the closed runs make, combined as the fill
// combines them: a run with an operation starts a component (the runs
// after it without one join it, under the non-zero rule), and the shape
// starts full when the first component subtracts or intersects.
bool inside_shape(const std::vector<Run>& runs, const std::vector<std::optional<psd::PathOperation>>& operations,
                  Point q) {
  const psd::PathOperation first = operations.front().value_or(psd::PathOperation::Combine);
  bool shape = first == psd::PathOperation::Subtract || first == psd::PathOperation::Intersect;
  psd::PathOperation operation = first;
  int wound = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0 && operations[i]) {
      shape = combine_flags(operation, shape, wound != 0);
      operation = *operations[i];
      wound = 0;
    }
    wound += winding(runs[i], q);
  }
  return combine_flags(operation, shape, wound != 0);
}

// The outline of the shape several closed runs make together: the pieces of
// their edges (cut where edges cross) with the shape on one side only,
// chained end to start into runs, the shape on the same side of each. None
// when the runs hold more edges or crossings than that is worked out for.
std::optional<std::vector<Run>> combined_outline(const std::vector<Run>& runs,
                                                 const std::vector<std::optional<psd::PathOperation>>& operations) {
  struct Edge {
    Point a, b;
    std::vector<double> cuts;
  };
  std::vector<Edge> edges;
  for (const Run& run : runs)
    for (std::size_t i = 0; i < run.points.size(); ++i)
      edges.push_back({run.points[i], run.points[(i + 1) % run.points.size()], {0.0, 1.0}});
  if (edges.size() > kMaxOutlineEdges) return std::nullopt;
  std::size_t crossings = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    Edge& e = edges[i];
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      Edge& f = edges[j];
      if (std::max(e.a.x, e.b.x) < std::min(f.a.x, f.b.x) || std::max(f.a.x, f.b.x) < std::min(e.a.x, e.b.x) ||
          std::max(e.a.y, e.b.y) < std::min(f.a.y, f.b.y) || std::max(f.a.y, f.b.y) < std::min(e.a.y, e.b.y))
        continue;
      const Point r = e.b - e.a, s = f.b - f.a;
      const double denominator = cross(r, s);
      if (std::abs(denominator) < 1e-12) continue;
      const double t = cross(f.a - e.a, s) / denominator, u = cross(f.a - e.a, r) / denominator;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      if (++crossings > kMaxOutlineCrossings) return std::nullopt;
      e.cuts.push_back(t);
      f.cuts.push_back(u);
    }
  }
  struct Piece {
    Point a, b;
    bool used = false;
  };
  std::vector<Piece> pieces;
  for (Edge& e : edges) {
    std::sort(e.cuts.begin(), e.cuts.end());
    const Point d = e.b - e.a;
    for (std::size_t k = 0; k + 1 < e.cuts.size(); ++k) {
      const Point a = e.a + d * e.cuts[k], b = e.a + d * e.cuts[k + 1];
      const Point along = b - a;
      const double length = std::hypot(along.x, along.y);
      if (length < kSamePoint) continue;
      const Point middle = (a + b) * 0.5, side = normal(along * (1 / length)) * 1e-4;
      const bool left = inside_shape(runs, operations, middle + side);
      if (left == inside_shape(runs, operations, middle - side)) continue;
      pieces.push_back(left ? Piece{a, b} : Piece{b, a});
    }
  }
  // Pieces by their start's x, to find the one that carries on from a point.
  std::vector<std::size_t> by_x(pieces.size());
  for (std::size_t i = 0; i < by_x.size(); ++i) by_x[i] = i;
  std::sort(by_x.begin(), by_x.end(), [&](std::size_t i, std::size_t j) { return pieces[i].a.x < pieces[j].a.x; });
  const auto next_from = [&](Point at) -> Piece* {
    auto it = std::lower_bound(by_x.begin(), by_x.end(), at.x - kSamePoint,
                               [&](std::size_t i, double x) { return pieces[i].a.x < x; });
    for (; it != by_x.end() && pieces[*it].a.x <= at.x + kSamePoint; ++it) {
      Piece& piece = pieces[*it];
      if (!piece.used && std::abs(piece.a.y - at.y) <= kSamePoint) return &piece;
    }
    return nullptr;
  };
  std::vector<Run> outline;
  for (Piece& first : pieces) {
    if (first.used) continue;
    first.used = true;
    Run run{{first.a, first.b}, false, {1, 0}, 1};
    while (Piece* next = next_from(run.points.back())) {
      next->used = true;
      run.points.push_back(next->b);
    }
    const Point gap = run.points.back() - run.points.front();
    if (run.points.size() > 2 && std::hypot(gap.x, gap.y) <= kSamePoint) {
      run.points.pop_back();
      run.closed = true;
    }
    outline.push_back(std::move(run));
  }
  return outline;
}

// Per pixel over the box of `a` (within the document): f(a, b) of the two
// fields' values.
template <class F>
MaskField combined(const MaskField& a, const MaskField& b, const Executor& executor, F f) {
  MaskField field;
  field.left = a.left;
  field.top = a.top;
  field.width = a.width;
  field.height = a.height;
  field.defaultValue = f(a.defaultValue, b.defaultValue);
  field.values.resize(a.values.size());
  executor.for_each_row_band(a.height, kBandRows, [&](int first, int end) {
    for (int row = first; row < end; ++row) {
      const int y = a.top + row;
      const bool rows_b = y >= b.top && y < b.top + b.height;
      const std::uint8_t* in = a.values.data() + static_cast<std::size_t>(row) * a.width;
      std::uint8_t* out = field.values.data() + static_cast<std::size_t>(row) * a.width;
      for (int column = 0; column < a.width; ++column) {
        const int x = a.left + column;
        const std::uint8_t value_b =
            rows_b && x >= b.left && x < b.left + b.width
                ? b.values[static_cast<std::size_t>(y - b.top) * b.width + static_cast<std::size_t>(x - b.left)]
                : b.defaultValue;
        out[column] = f(in[column], value_b);
      }
    }
  });
  return field;
}

std::uint8_t scaled(int a, int b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

std::uint8_t value_at(const MaskField& field, int x, int y) {
  if (x < field.left || y < field.top || x >= field.left + field.width || y >= field.top + field.height)
    return field.defaultValue;
  return field.values[static_cast<std::size_t>(y - field.top) * static_cast<std::size_t>(field.width) +
                      static_cast<std::size_t>(x - field.left)];
}

// a + b − ab over the box of them both.
MaskField united(const MaskField& a, const MaskField& b, const Executor& executor) {
  if (b.width == 0) return a;
  if (a.width == 0) return b;
  MaskField both;
  both.left = std::min(a.left, b.left);
  both.top = std::min(a.top, b.top);
  both.width = std::max(a.left + a.width, b.left + b.width) - both.left;
  both.height = std::max(a.top + a.height, b.top + b.height) - both.top;
  both.values.assign(static_cast<std::size_t>(both.width) * static_cast<std::size_t>(both.height), 0);
  both = combined(both, a, executor, [](int, int v) { return static_cast<std::uint8_t>(v); });
  return combined(both, b, executor, [](int u, int v) { return static_cast<std::uint8_t>(u + v - scaled(u, v)); });
}

}  // namespace

MaskField vector_stroke_coverage(const psd::VectorMask& path, const psd::VectorStroke& stroke, int document_width,
                                 int document_height, const Executor& executor, MaskField* fill) {
  MaskField none;
  const double width = stroke.width;
  if (!(width > 0) || path.subpaths.empty()) return none;
  // A shape that starts from the whole plane (its first component subtracts
  // or intersects) is drawn without its stroke, as the editor draws it.
  const auto first = path.subpaths.front().operation;
  if (first == psd::PathOperation::Subtract || first == psd::PathOperation::Intersect) return none;
  int max_steps = 0;
  try {
    max_steps = flattening_steps(path);
  } catch (const EngineError&) {
    throw EngineError("Vector stroke is too complex");
  }

  // The dash pattern in pixels, in dash and gap pairs.
  std::vector<double> pattern;
  double period = 0;
  for (const double length : stroke.dashes) period += length;
  if (period > 0) {
    for (int copy = 0; copy < (stroke.dashes.size() % 2 ? 2 : 1); ++copy)
      for (const double length : stroke.dashes) pattern.push_back(length * width);
    period *= width * static_cast<double>(pattern.size() / stroke.dashes.size());
  }

  // The runs to stroke: every subpath's, the closed ones of a shape made of
  // several replaced by the outline of the shape they make together.
  const bool dashed = !pattern.empty();
  std::vector<Run> runs, closed;
  std::vector<std::optional<psd::PathOperation>> operations;
  bool open = false;
  for (const auto& original : path.subpaths) {
    // The editor lays a closed subpath's dashes out from its third knot.
    psd::Subpath subpath = original;
    if (dashed && subpath.closed && subpath.knots.size() >= 3)
      std::rotate(subpath.knots.begin(), subpath.knots.begin() + 2, subpath.knots.end());
    Run run{flattened_subpath(subpath, max_steps), subpath.closed, {1, 0}};
    drop_repeats(run);
    if (run.points.empty()) continue;
    if (!std::all_of(run.points.begin(), run.points.end(),
                     [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }))
      continue;
    open = open || !run.closed;
    if (run.closed) {
      closed.push_back(run);
      operations.push_back(original.operation);
    }
    runs.push_back(std::move(run));
  }
  if (closed.size() >= 2 && !open)
    if (auto outline = combined_outline(closed, operations)) runs = std::move(*outline);

  // Closed runs of an inside or outside stroke go apart, at twice the width.
  const bool aligned = stroke.alignment != StrokeAlignment::Centre;
  std::vector<Run> centred, kept;
  for (Run& run : runs) {
    if (!dashed) {
      (aligned && run.closed ? kept : centred).push_back(std::move(run));
      continue;
    }
    const double length = run_length(run);
    if (length / period * static_cast<double>(pattern.size()) > 2.0 * kMaxPieces)
      throw EngineError("Vector stroke is too complex");
    const double phase = std::fmod(std::fmod(stroke.dashOffset * width, period) + period, period);
    // Capped dashes of an inside or outside stroke are drawn centred on the
    // path moved half the width in or out, so their caps keep their size.
    if (aligned && run.closed && stroke.cap != StrokeCap::Butt) {
      const int inside = run.inside != 0 ? run.inside : signed_area(run) > 0 ? 1 : -1;
      const double side = stroke.alignment == StrokeAlignment::Inside ? inside : -inside;
      const std::size_t first = centred.size();
      cut_dashes(run, pattern, phase, centred);
      for (std::size_t i = first; i < centred.size(); ++i) shift(centred[i], side * width / 2);
      continue;
    }
    cut_dashes(run, pattern, phase, aligned && run.closed ? kept : centred);
  }

  const auto coverage = [&](const std::vector<Run>& runs, double half) {
    std::vector<PathSegment> outline;
    Outliner outliner(half, stroke.cap, stroke.join, stroke.miterLimit, outline);
    for (const Run& run : runs) outliner.stroke(run);
    try {
      return segments_coverage(std::move(outline), document_width, document_height, executor);
    } catch (const EngineError&) {
      throw EngineError("Vector stroke is too complex");
    }
  };
  const MaskField centre = coverage(centred, width / 2);
  MaskField band, lines = centre;
  if (!kept.empty()) {
    psd::VectorMask shape = path;
    shape.inverted = false;
    const MaskField inside = vector_mask_coverage(shape, document_width, document_height, executor);
    band = coverage(kept, width);
    const MaskField wide = stroke.alignment == StrokeAlignment::Inside
                               ? combined(band, inside, executor, [](int a, int b) { return scaled(a, b); })
                               : combined(band, inside, executor, [](int a, int b) { return scaled(a, 255 - b); });
    lines = united(centre, wide, executor);
  }
  if (fill) {
    // What of the fill the stroke lies over: where a centred stroke and the
    // fill meet, and the band of an inside stroke (an outside one lies
    // beyond the fill). Drawn beneath the stroke by source-over, the rest
    // is divided by what the stroke leaves uncovered, so the two add up.
    const bool inside = stroke.alignment == StrokeAlignment::Inside;
    MaskField& out = *fill;
    executor.for_each_row_band(out.height, kBandRows, [&](int first, int end) {
      for (int row = first; row < end; ++row)
        for (int column = 0; column < out.width; ++column) {
          const int x = out.left + column, y = out.top + row;
          std::uint8_t& f = out.values[static_cast<std::size_t>(row) * out.width + column];
          int under = std::min<int>(f, value_at(centre, x, y));
          if (inside) under = std::max<int>(under, std::min<int>(f, value_at(band, x, y)));
          const int open = 255 - value_at(lines, x, y);
          f = open <= 0 ? 0 : static_cast<std::uint8_t>(std::min(255, ((f - under) * 255 + open / 2) / open));
        }
    });
  }
  return lines;
}

}  // namespace quillmere::engine
