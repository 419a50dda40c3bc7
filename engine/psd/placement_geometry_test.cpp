/*
 * Checks the placement geometry on small hand-made records: which warps give an envelope and which
 * error the others raise, where evaluation lands at known control points, and which corners a
 * placed layer uses. The meshes lie on an even grid, so expected positions can be worked out by
 * hand. They carry no quilt slices, so only the even split into patches is exercised.
 */
#include "engine/psd/placement_geometry.hpp"

#include <gtest/gtest.h>

#include "engine/engine_error.hpp"

namespace quillmere::engine::psd {
namespace {

WarpRecord custom_warp(int points, std::optional<int> rows, std::optional<int> cols) {
  WarpRecord warp;
  warp.style = "custom";
  warp.left = 10;
  warp.top = 20;
  warp.right = 110;
  warp.bottom = 220;
  warp.deformNumRows = rows;
  warp.deformNumCols = cols;
  // Mirrors the default of 4 columns in envelope_of. Four columns put x at 10, 43.3, 76.7 and 110,
  // and rows follow at y 20, 30, 40; the points' height thus differs from the bounds' height of
  // 200.
  const int c = cols.value_or(4);
  for (int i = 0; i < points; ++i) warp.meshPoints.push_back({10.0 + (i % c) * 100.0 / (c - 1), 20.0 + (i / c) * 10.0});
  return warp;
}

// Returns an empty string when nothing is thrown, so a record that is accepted by mistake fails
// the comparison with its expected message.
std::string envelope_error(const WarpRecord& warp) {
  try {
    envelope_of(warp);
  } catch (const EngineError& error) {
    return error.what();
  }
  return "";
}

TEST(PlacementGeometry, EnvelopeRule) {
  EXPECT_FALSE(envelope_of(std::nullopt));
  WarpRecord none;
  none.style = "none";
  EXPECT_FALSE(envelope_of(none));

  const auto plain = envelope_of(custom_warp(16, std::nullopt, std::nullopt));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->rows, 4);
  EXPECT_EQ(plain->cols, 4);
  EXPECT_EQ(plain->contentWidth, 100);  // the record's bounds
  EXPECT_EQ(plain->contentHeight, 200);
  // The frame mapped onto the quad is the control points' box (rows 10
  // apart here), on whose even grid these points lie.
  EXPECT_EQ(plain->left, 10);
  EXPECT_EQ(plain->width, 100);
  EXPECT_EQ(plain->height, 30);
  EXPECT_TRUE(plain->identity);
  // No row count is given, so 28 / 4 = 7 rows must be derived: two patches down.
  const auto quilt = envelope_of(custom_warp(28, std::nullopt, 4));
  ASSERT_TRUE(quilt);
  EXPECT_EQ(quilt->rows, 7);

  struct Case {
    WarpRecord warp;
    std::string error;
  };
  WarpRecord arc;
  arc.style = "arc";
  WarpRecord flat = custom_warp(16, std::nullopt, std::nullopt);
  // Equal to the top edge, which makes the height 0 while the mesh itself stays valid.
  flat.bottom = 20;
  const Case cases[] = {
      {arc, "unsupported smart-object warp style \"arc\""},
      {custom_warp(12, std::nullopt, std::nullopt), "custom warp is missing its envelope mesh"},
      {custom_warp(20, std::nullopt, 4), "custom warp mesh has an unsupported grid (20 points, 5x4)"},
      {custom_warp(16, 4, 5), "custom warp mesh has an unsupported grid (16 points, 4x5)"},
      {flat, "custom warp bounds are invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(envelope_error(c.warp), c.error) << c.error;
}

TEST(PlacementGeometry, EvaluationHitsTheControlCorners) {
  // Seven rows reach from y 20 to 80, and the two patches meet at row 3, y 50. Corner points are
  // hit exactly, hence the tight tolerance.
  const Envelope envelope = *envelope_of(custom_warp(28, 7, 4));
  struct Case {
    double s, t;
    DocPoint want;
  };
  const Case cases[] = {
      {0, 0, {10, 20}},   {1, 0, {110, 20}}, {1, 1, {110, 80}},  // the last patch at a = 1, not beyond it
      {0, 0.5, {10, 50}},                                        // the corner shared by the two patches
      {2, 2, {110, 80}},                                         // outside the domain: clamped to the mesh
  };
  for (const auto& c : cases) {
    const DocPoint p = evaluate_envelope(envelope, c.s, c.t);
    EXPECT_NEAR(p.x, c.want.x, 1e-9) << c.s << "," << c.t;
    EXPECT_NEAR(p.y, c.want.y, 1e-9) << c.s << "," << c.t;
  }
}

TEST(PlacementGeometry, QuadPrefersTheDistortedCorners) {
  PlacedLayer placed;
  EXPECT_FALSE(placed_quad(placed));
  placed.transform = {0, 0, 10, 0, 10, 10, 0, 10};
  EXPECT_EQ(placed_quad(placed)->at(2).x, 10);
  // Differs from the plain transform at the corners checked below, so the results show which list
  // was used.
  placed.nonAffineTransform = std::vector<double>{1, 2, 11, 0, 12, 12, 0, 9};
  const auto quad = placed_quad(placed);
  EXPECT_EQ(quad->at(0).y, 2);
  EXPECT_EQ(quad->at(2).x, 12);
}

}  // namespace
}  // namespace quillmere::engine::psd
