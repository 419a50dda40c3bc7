#include "engine/render/path_stroke.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "engine/engine_error.hpp"
#include "engine/render/path_coverage.hpp"

namespace quillmere::engine {
namespace {

using psd::Point;
using psd::StrokeAlignment;
using psd::StrokeCap;
using psd::StrokeJoin;

psd::Subpath polyline(std::vector<Point> corners, bool closed) {
  psd::Subpath subpath;
  subpath.closed = closed;
  for (const Point& p : corners) subpath.knots.push_back({p, p, p});
  return subpath;
}

psd::VectorMask path_of(std::vector<psd::Subpath> subpaths) {
  psd::VectorMask mask;
  mask.subpaths = std::move(subpaths);
  return mask;
}

// The square (8, 8)–(24, 24) and the line from (8, 16) to (24, 16).
const psd::VectorMask kSquare = path_of({polyline({{8, 8}, {24, 8}, {24, 24}, {8, 24}}, true)});
const psd::VectorMask kLine = path_of({polyline({{8, 16}, {24, 16}}, false)});

psd::VectorStroke stroke_of(double width, StrokeAlignment alignment, StrokeCap cap = StrokeCap::Butt,
                            StrokeJoin join = StrokeJoin::Miter, std::vector<double> dashes = {}, double offset = 0) {
  psd::VectorStroke stroke;
  stroke.width = width;
  stroke.alignment = alignment;
  stroke.cap = cap;
  stroke.join = join;
  stroke.dashes = std::move(dashes);
  stroke.dashOffset = offset;
  return stroke;
}

int at(const MaskField& field, int x, int y) {
  return static_cast<int>(std::lround(field.weight(x, y) * 255));
}

// Each row: a path and stroke on a 32 × 32 document and the coverage wanted
// at a few pixels (straight edges exactly; round ones, whose circles are
// drawn as chords within 1/20 pixel, within 3 levels of the true area).
TEST(PathStroke, ExactCoverageOfWidthsAlignmentsCapsJoinsAndDashes) {
  struct Probe {
    int x, y, want;
  };
  struct Case {
    std::string name;
    psd::VectorMask path;
    psd::VectorStroke stroke;
    std::vector<Probe> probes;
  };
  psd::VectorStroke low_miter = stroke_of(2, StrokeAlignment::Centre);
  low_miter.miterLimit = 1.2;
  psd::VectorMask both = kSquare;
  both.subpaths.push_back(polyline({{2, 28}, {30, 28}}, false));
  const Case cases[] = {
      {"centred: a pixel either side of the edge, mitred corners",
       kSquare,
       stroke_of(2, StrokeAlignment::Centre),
       {{7, 12, 255}, {8, 12, 255}, {6, 12, 0}, {9, 12, 0}, {7, 7, 255}, {12, 12, 0}, {24, 20, 255}, {25, 20, 0}}},
      {"centred and one pixel wide: half of each pixel beside the edge",
       kSquare,
       stroke_of(1, StrokeAlignment::Centre),
       {{7, 12, 128}, {8, 12, 128}, {12, 7, 128}}},
      {"inside: within the shape",
       kSquare,
       stroke_of(2, StrokeAlignment::Inside),
       {{8, 12, 255}, {9, 12, 255}, {7, 12, 0}, {10, 12, 0}, {8, 8, 255}, {23, 23, 255}, {21, 21, 0}}},
      {"inside of half a pixel: the shape's edge pixels half covered",
       kSquare,
       stroke_of(0.5, StrokeAlignment::Inside),
       {{8, 12, 128}, {7, 12, 0}, {9, 12, 0}}},
      {"outside: around the shape",
       kSquare,
       stroke_of(2, StrokeAlignment::Outside),
       {{6, 12, 255}, {7, 12, 255}, {8, 12, 0}, {5, 12, 0}, {6, 6, 255}, {25, 25, 255}, {26, 26, 0}}},
      {"outside with round joins: the corner a quarter disc",
       kSquare,
       stroke_of(2, StrokeAlignment::Outside, StrokeCap::Butt, StrokeJoin::Round),
       {{6, 6, 80}, {7, 7, 255}, {6, 12, 255}}},
      {"outside with bevel joins: the corner cut on its diagonal",
       kSquare,
       stroke_of(2, StrokeAlignment::Outside, StrokeCap::Butt, StrokeJoin::Bevel),
       {{7, 7, 255}, {6, 7, 128}, {6, 6, 0}}},
      {"a miter longer than its limit is bevelled", kSquare, low_miter, {{7, 7, 128}, {7, 8, 255}}},
      {"butt caps end at the ends",
       kLine,
       stroke_of(4, StrokeAlignment::Centre),
       {{8, 15, 255}, {7, 15, 0}, {23, 15, 255}, {24, 15, 0}, {12, 13, 0}, {12, 14, 255}, {12, 17, 255}}},
      {"square caps reach half the width beyond them",
       kLine,
       stroke_of(4, StrokeAlignment::Centre, StrokeCap::Square),
       {{6, 15, 255}, {5, 15, 0}, {25, 15, 255}, {26, 15, 0}}},
      {"round caps are half discs",
       kLine,
       stroke_of(4, StrokeAlignment::Centre, StrokeCap::Round),
       {{6, 15, 233}, {7, 15, 255}, {5, 16, 0}}},
      {"an open path is centred whatever the alignment",
       kLine,
       stroke_of(2, StrokeAlignment::Inside),
       {{12, 15, 255}, {12, 16, 255}, {12, 14, 0}}},
      {"closed and open subpaths together, inside",
       both,
       stroke_of(2, StrokeAlignment::Inside),
       {{8, 12, 255}, {7, 12, 0}, {4, 27, 255}, {4, 28, 255}, {4, 26, 0}}},
      {"dashes of two widths and gaps of one",
       kLine,
       stroke_of(2, StrokeAlignment::Centre, StrokeCap::Butt, StrokeJoin::Miter, {2, 1}),
       {{9, 16, 255}, {11, 16, 255}, {12, 16, 0}, {13, 16, 0}, {14, 16, 255}, {18, 16, 0}, {21, 16, 255}}},
      {"a dash offset shifts the pattern back",
       kLine,
       stroke_of(2, StrokeAlignment::Centre, StrokeCap::Butt, StrokeJoin::Miter, {2, 1}, 1),
       {{9, 16, 255}, {10, 16, 0}, {11, 16, 0}, {12, 16, 255}, {15, 16, 255}, {16, 16, 0}}},
      {"an odd dash list repeats into pairs",
       kLine,
       stroke_of(2, StrokeAlignment::Centre, StrokeCap::Butt, StrokeJoin::Miter, {1}),
       {{8, 16, 255}, {9, 16, 255}, {10, 16, 0}, {12, 16, 255}}},
      {"dashes of length zero with round caps are dots",
       kLine,
       stroke_of(2, StrokeAlignment::Centre, StrokeCap::Round, StrokeJoin::Miter, {0, 2}),
       {{12, 16, 200}, {11, 15, 200}, {14, 16, 0}, {16, 15, 200}}},
      {"dashes of length zero with butt caps draw nothing",
       kLine,
       stroke_of(2, StrokeAlignment::Centre, StrokeCap::Butt, StrokeJoin::Miter, {0, 2}),
       {{12, 16, 0}, {11, 15, 0}}},
      {"a list of zeros draws a solid line",
       kLine,
       stroke_of(2, StrokeAlignment::Centre, StrokeCap::Butt, StrokeJoin::Miter, {0, 0}),
       {{12, 16, 255}, {13, 16, 255}}},
      // Laid out from the third knot (24, 24), the perimeter of 64 holds
      // five dashes of 10 and gaps of 2, and 4 of a sixth dash that runs on
      // into the first: that corner is mitred.
      {"a closed path's dashes start at its third knot and join across it",
       kSquare,
       stroke_of(2, StrokeAlignment::Centre, StrokeCap::Butt, StrokeJoin::Miter, {5, 1}),
       {{24, 24, 255}, {22, 7, 0}, {23, 7, 0}, {20, 7, 255}, {24, 18, 0}, {24, 16, 255}}},
      // Dots of an inside stroke keep the width's size, a disc of radius 1
      // a pixel inside the edge every 4 pixels from (24, 24).
      {"dots inside a shape",
       kSquare,
       stroke_of(2, StrokeAlignment::Inside, StrokeCap::Round, StrokeJoin::Miter, {0, 2}),
       {{19, 22, 200}, {20, 23, 200}, {21, 23, 0}, {17, 23, 0}, {19, 24, 0}}},
  };
  for (const Case& c : cases) {
    const MaskField field = vector_stroke_coverage(c.path, c.stroke, 32, 32);
    const bool round = c.stroke.cap == StrokeCap::Round || c.stroke.join == StrokeJoin::Round;
    for (const Probe& p : c.probes)
      EXPECT_NEAR(at(field, p.x, p.y), p.want, round ? 3 : 1) << c.name << " at " << p.x << "," << p.y;
  }
}

// A shape made of several subpaths is stroked along the outline of what
// they make together, as its fill combines them: edges inside the shape or
// outside it carry no stroke. A shape starting from the whole plane has
// none at all (the editor's path-operation files show it).
TEST(PathStroke, CombinedShapesAreStrokedAlongTheirOutline) {
  struct Probe {
    int x, y, want;
  };
  struct Case {
    std::string name;
    psd::VectorMask path;
    std::vector<Probe> probes;
  };
  const auto square = [](double x0, double y0, double x1, double y1, std::optional<psd::PathOperation> operation) {
    psd::Subpath subpath = polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    subpath.operation = operation;
    return subpath;
  };
  using psd::PathOperation;
  const Case cases[] = {
      {"two squares combined",
       path_of({square(4, 4, 16, 16, PathOperation::Combine), square(10, 10, 22, 22, PathOperation::Combine)}),
       {{12, 9, 0}, {9, 12, 0}, {5, 3, 255}, {21, 20, 255}, {16, 6, 255}, {17, 10, 255}, {16, 13, 0}}},
      {"a hole cut inside",
       path_of({square(4, 4, 20, 20, PathOperation::Combine), square(8, 8, 12, 12, PathOperation::Subtract)}),
       {{7, 10, 255}, {8, 10, 255}, {10, 10, 0}, {3, 10, 255}}},
      {"a notch cut from the side",
       path_of({square(4, 4, 20, 20, PathOperation::Combine), square(16, 8, 24, 12, PathOperation::Subtract)}),
       {{22, 7, 0}, {19, 10, 0}, {20, 10, 0}, {15, 10, 255}, {18, 7, 255}, {19, 14, 255}}},
      {"a shape whose first component subtracts has no stroke",
       path_of({square(4, 4, 20, 20, PathOperation::Subtract)}),
       {{3, 10, 0}, {4, 10, 0}}},
      {"nor one whose first component intersects",
       path_of({square(4, 4, 20, 20, PathOperation::Intersect), square(8, 8, 24, 24, PathOperation::Combine)}),
       {{3, 10, 0}, {23, 23, 0}}},
      {"subpaths of one component under the non-zero rule",
       path_of({square(4, 4, 20, 20, PathOperation::Combine), square(8, 8, 12, 12, std::nullopt)}),
       {{7, 10, 0}, {3, 10, 255}}},
  };
  for (const Case& c : cases) {
    const MaskField field = vector_stroke_coverage(c.path, stroke_of(2, StrokeAlignment::Centre), 32, 32);
    for (const Probe& p : c.probes) EXPECT_EQ(at(field, p.x, p.y), p.want) << c.name << " at " << p.x << "," << p.y;
  }
}

// Beneath an opaque stroke the fill is drawn through what the stroke does
// not cover, scaled so the two add up: for the square's left edge at
// x = 8.5 with a stroke of 2, the edge pixel 8 shows the stroke alone when
// the stroke lies inside or across the edge, and the fill at full strength
// (the stroke adding its half beside it) when it lies outside.
TEST(PathStroke, TheFillBeneathAnOpaqueStrokeAddsUpWithIt) {
  struct Case {
    std::string name;
    StrokeAlignment alignment;
    std::vector<std::pair<int, int>> want;  // column, fill mask value on row 16
  };
  const psd::VectorMask path = path_of({polyline({{8.5, 8}, {24, 8}, {24, 24}, {8.5, 24}}, true)});
  const Case cases[] = {
      {"inside", StrokeAlignment::Inside, {{8, 0}, {9, 0}, {10, 255}, {12, 255}, {7, 0}}},
      {"centred", StrokeAlignment::Centre, {{8, 0}, {9, 255}, {12, 255}}},
      {"outside", StrokeAlignment::Outside, {{8, 255}, {9, 255}, {7, 0}}},
  };
  for (const Case& c : cases) {
    MaskField fill = vector_mask_coverage(path, 32, 32);
    vector_stroke_coverage(path, stroke_of(2, c.alignment), 32, 32, {}, &fill);
    for (const auto& [x, want] : c.want) EXPECT_NEAR(at(fill, x, 16), want, 1) << c.name << " at " << x;
  }
}

// A circle's stroke from four Bézier curves: the ring between radii 6 and
// 10 around (16, 16) on a 32 × 32 document, centred on radius 8.
TEST(PathStroke, CurvedPathsAreStrokedAlongTheirCurves) {
  constexpr double k = 0.5522847498 * 8;
  psd::Subpath circle;
  const Point c{16, 16};
  circle.knots = {{{c.x - k, c.y - 8}, {c.x, c.y - 8}, {c.x + k, c.y - 8}},
                  {{c.x + 8, c.y - k}, {c.x + 8, c.y}, {c.x + 8, c.y + k}},
                  {{c.x + k, c.y + 8}, {c.x, c.y + 8}, {c.x - k, c.y + 8}},
                  {{c.x - 8, c.y + k}, {c.x - 8, c.y}, {c.x - 8, c.y - k}}};
  const MaskField field = vector_stroke_coverage(path_of({circle}), stroke_of(4, StrokeAlignment::Centre), 32, 32);
  double area = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) area += field.weight(x, y);
  EXPECT_NEAR(area, 3.14159265 * (100 - 36), 1.5);
  EXPECT_EQ(at(field, 16, 16), 0);
  EXPECT_EQ(at(field, 24, 16), 255);
}

// Damaged or absurd records stay bounded: an absurd width just covers the
// document, dash patterns too fine to draw fail with a clear text.
TEST(PathStroke, HostileStrokesStayBounded) {
  const MaskField wide = vector_stroke_coverage(
      kSquare, stroke_of(30000, StrokeAlignment::Centre, StrokeCap::Round, StrokeJoin::Round), 32, 32);
  EXPECT_EQ(at(wide, 0, 0), 255);
  EXPECT_EQ(at(wide, 16, 16), 255);
  EXPECT_EQ(at(vector_stroke_coverage(kSquare, stroke_of(30000, StrokeAlignment::Inside), 32, 32), 16, 16), 255);
  EXPECT_EQ(at(vector_stroke_coverage(kSquare, stroke_of(30000, StrokeAlignment::Outside), 32, 32), 16, 16), 0);
  EXPECT_EQ(vector_stroke_coverage(kSquare, stroke_of(0, StrokeAlignment::Centre), 32, 32).width, 0);
  // A thousand quadrilaterals crossing each other: too many crossings to
  // trace their outline, so each is stroked alone.
  psd::VectorMask crowd;
  for (int i = 0; i < 1000; ++i) {
    const double d = i * 0.01;
    crowd.subpaths.push_back(polyline({{4 + d, 4}, {28 - d, 4 + d}, {28, 28 - d}, {4, 28}}, true));
  }
  EXPECT_EQ(at(vector_stroke_coverage(crowd, stroke_of(2, StrokeAlignment::Centre), 32, 32), 4, 16), 255);

  struct Case {
    std::string name;
    std::vector<double> dashes;
  };
  const Case cases[] = {{"dashes of a billionth of the width", {1e-9, 1e-9}}, {"dots a billionth apart", {0, 1e-9}}};
  for (const Case& c : cases) {
    try {
      vector_stroke_coverage(
          kSquare, stroke_of(2, StrokeAlignment::Centre, StrokeCap::Round, StrokeJoin::Miter, c.dashes), 32, 32);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EngineError& error) {
      EXPECT_STREQ(error.what(), "Vector stroke is too complex") << c.name;
    }
  }
}

}  // namespace
}  // namespace quillmere::engine
