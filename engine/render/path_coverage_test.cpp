#include "engine/render/path_coverage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

using psd::PathOperation;
using psd::Point;

// A subpath through corner knots (control points on their anchors).
psd::Subpath polygon(std::vector<Point> corners, std::optional<PathOperation> operation = PathOperation::Combine,
                     bool closed = true) {
  psd::Subpath subpath;
  subpath.closed = closed;
  subpath.operation = operation;
  for (const Point& p : corners) subpath.knots.push_back({p, p, p});
  return subpath;
}

psd::Subpath square(double x0, double y0, double x1, double y1, PathOperation operation = PathOperation::Combine) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, operation);
}

psd::VectorMask mask_of(std::vector<psd::Subpath> subpaths) {
  psd::VectorMask mask;
  mask.subpaths = std::move(subpaths);
  return mask;
}

int at(const MaskField& field, int x, int y) {
  return static_cast<int>(std::lround(field.weight(x, y) * 255));
}

// Each row: a shape on a 16 × 16 document and the values wanted at a few
// pixels. Coverage is exact for straight edges: a pixel cut in half by an
// edge (along or across the grid) is 128.
TEST(PathCoverage, ExactCoverageAndOperations) {
  struct Probe {
    int x, y, want;
  };
  struct Case {
    std::string name;
    psd::VectorMask mask;
    std::vector<Probe> probes;
  };
  psd::VectorMask inverted = mask_of({square(2, 2, 6, 6)});
  inverted.inverted = true;
  psd::VectorMask reveal_all;
  reveal_all.revealsAll = true;
  const Case cases[] = {
      {"a square on the grid", mask_of({square(2, 2, 6, 6)}), {{2, 2, 255}, {5, 5, 255}, {1, 3, 0}, {6, 3, 0}}},
      {"half-pixel edges", mask_of({square(2.5, 2, 6, 6.5)}), {{2, 3, 128}, {3, 3, 255}, {3, 6, 128}, {2, 6, 64}}},
      // The diagonal x + y = 8 halves the pixels it runs through corner to
      // corner; below it everything is covered.
      {"a triangle's anti-aliased diagonal",
       mask_of({polygon({{0, 0}, {8, 0}, {0, 8}})}),
       {{0, 7, 128}, {3, 4, 128}, {7, 0, 128}, {2, 2, 255}, {4, 4, 0}}},
      {"the other winding draws the same",
       mask_of({polygon({{0, 0}, {0, 8}, {8, 0}})}),
       {{3, 4, 128}, {2, 2, 255}, {4, 4, 0}}},
      {"an open subpath is closed by a straight line",
       mask_of({polygon({{0, 0}, {8, 0}, {0, 8}}, PathOperation::Combine, false)}),
       {{3, 4, 128}, {2, 2, 255}}},
      {"nested squares combined fill the inner one",
       mask_of({square(1, 1, 9, 9), square(3, 3, 6, 6)}),
       {{4, 4, 255}, {2, 2, 255}}},
      {"nested squares excluded (even-odd) leave a hole",
       mask_of({square(1, 1, 9, 9), square(3, 3, 6, 6, PathOperation::Exclude)}),
       {{4, 4, 0}, {2, 2, 255}, {10, 10, 0}}},
      {"a subtracted square cuts a hole",
       mask_of({square(1, 1, 9, 9), square(3, 3, 12, 6, PathOperation::Subtract)}),
       {{4, 4, 0}, {10, 4, 0}, {2, 7, 255}}},
      {"intersected squares keep their overlap",
       mask_of({square(1, 1, 9, 9), square(5, 5, 12, 12, PathOperation::Intersect)}),
       {{6, 6, 255}, {2, 2, 0}, {10, 10, 0}}},
      {"a first component intersecting a full shape",
       mask_of({square(1, 1, 9, 9, PathOperation::Intersect), square(5, 5, 12, 12, PathOperation::Subtract)}),
       {{2, 2, 255}, {6, 6, 0}, {10, 10, 0}}},
      {"a first component subtracted from a full shape",
       mask_of({square(1, 1, 9, 9, PathOperation::Subtract)}),
       {{2, 2, 0}, {10, 10, 255}, {0, 0, 255}}},
      // A glyph-like component: an outline and its counter wound the other
      // way, joined by an undefined operation, drawn together (non-zero).
      {"subpaths of one component",
       mask_of({square(1, 1, 9, 9), polygon({{3, 3}, {3, 6}, {6, 6}, {6, 3}}, std::nullopt)}),
       {{4, 4, 0}, {2, 2, 255}}},
      {"excluded overlap of two squares",
       mask_of({square(1, 1, 9, 9), square(5, 5, 12, 12, PathOperation::Exclude)}),
       {{6, 6, 0}, {2, 2, 255}, {10, 10, 255}}},
      {"inverted", inverted, {{3, 3, 0}, {0, 0, 255}, {10, 10, 255}}},
      {"reveal all without subpaths", reveal_all, {{0, 0, 255}, {15, 15, 255}}},
      {"no subpaths hide everything", psd::VectorMask{}, {{0, 0, 0}, {8, 8, 0}}},
      // Half of the pixels beside the document's edge lie outside it; the
      // rest still winds correctly.
      {"a square beyond the document's edges",
       mask_of({square(-5, -5, 3.5, 40)}),
       {{0, 0, 255}, {3, 15, 128}, {4, 4, 0}}},
  };
  for (const auto& c : cases) {
    const MaskField field = vector_mask_coverage(c.mask, 16, 16);
    // ±1: a half-covered pixel is 127.5 before rounding.
    for (const auto& p : c.probes)
      EXPECT_NEAR(at(field, p.x, p.y), p.want, 1) << c.name << " at " << p.x << ", " << p.y;
    // Only the shape's box (within the document) is held.
    EXPECT_LE(field.width, 16) << c.name;
    EXPECT_LE(field.height, 16) << c.name;
  }
}

// A circle of four Bézier arcs (the editor's own construction, handles at
// 0.5523 of the radius) covers π r² within a fraction of a per cent, and
// the coverage is the same whatever the band split.
TEST(PathCoverage, CurvesAreFlattenedFinely) {
  const double r = 20, cx = 32, cy = 32, k = 0.5522847498 * r;
  psd::Subpath circle;
  circle.knots = {{{cx - k, cy - r}, {cx, cy - r}, {cx + k, cy - r}},
                  {{cx + r, cy - k}, {cx + r, cy}, {cx + r, cy + k}},
                  {{cx + k, cy + r}, {cx, cy + r}, {cx - k, cy + r}},
                  {{cx - r, cy + k}, {cx - r, cy}, {cx - r, cy - k}}};
  const MaskField field = vector_mask_coverage(mask_of({circle}), 64, 64);
  double area = 0;
  for (const auto v : field.values) area += v / 255.0;
  EXPECT_NEAR(area, 3.14159265 * r * r, 0.003 * 3.14159265 * r * r);
  EXPECT_EQ(at(field, 32, 32), 255);
  EXPECT_EQ(at(field, 11, 11), 0);

  EngineContext context(4);
  const MaskField banded = vector_mask_coverage(mask_of({circle}), 64, 64, Executor(&context, nullptr));
  EXPECT_EQ(banded.values, field.values);
}

// Damaged records cost bounded work: knots far outside the document are
// clipped to it, and a path asking for absurd work fails with a text.
TEST(PathCoverage, HostilePathsStayBounded) {
  const MaskField far = vector_mask_coverage(mask_of({square(-1e7, -1e7, 1e7, 1e7)}), 50, 40);
  EXPECT_EQ(far.width, 50);
  EXPECT_EQ(far.height, 40);
  EXPECT_EQ(at(far, 25, 20), 255);

  psd::Subpath spike = square(0, 0, 1, 1);
  spike.knots[1].after = {1e300, -1e300};  // a control point no file could mean
  EXPECT_NO_THROW(vector_mask_coverage(mask_of({spike}), 8, 8));

  std::vector<psd::Subpath> many(20000, square(0, 0, 30000, 30000));
  try {
    vector_mask_coverage(mask_of(many), 30000, 30000);
    FAIL() << "no error";
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "Vector mask is too complex");
  }
}

}  // namespace
}  // namespace quillmere::engine
