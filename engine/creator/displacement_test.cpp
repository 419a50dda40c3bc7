/*
 * Checks the displacement map and the meshes built from it on small synthetic inputs whose results
 * can be worked out by hand. The map tests paint grey photos and compare sizes, blur radii and
 * values; the mesh tests skip the photo and fill a map directly, so expected shifts follow from
 * plain arithmetic. Failures are compared by their exact message through error_of.
 */
#include "engine/creator/displacement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/engine_error.hpp"

namespace quillmere::engine::creator {
namespace {

// `grey` is a plain function pointer, so only lambdas without captures fit. The colour is stored
// as given even at alpha 0, which lets a test tell colour from coverage.
Raster8 photo(int width, int height, std::uint8_t (*grey)(int x, int y), std::uint8_t alpha = 255) {
  Raster8 raster;
  raster.width = width;
  raster.height = height;
  raster.data.assign(static_cast<std::size_t>(width) * height * 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = raster.pixel(x, y);
      p[0] = p[1] = p[2] = grey(x, y);
      p[3] = alpha;
    }
  return raster;
}

// Gives an empty string when nothing is thrown, so comparing with a message also fails on a
// missing error. Exceptions of other types pass through and fail the test.
std::string error_of(const auto& action) {
  try {
    action();
  } catch (const EngineError& error) {
    return error.what();
  }
  return "";
}

TEST(DisplacementMap, SizeAndBlurRadiiFollowThePhoto) {
  struct Case {
    int width, height;
    int mapWidth, mapHeight;
    int fine, coarse;
  };
  // The last row covers a side that would round to nothing: 3000 shrinks to 1200 at scale 0.4, and
  // the width of 1 is kept at 1.
  const Case cases[] = {
      {2400, 1600, 1200, 800, 5, 32},                              // shrunk to 1200 on the longer side; k = 1
      {1000, 1500, 800, 1200, 5, 32}, {300, 200, 300, 200, 1, 8},  // never enlarged; k = 0.25
      {50, 40, 50, 40, 1, 2},                                      // both radii at their least
      {1, 3000, 1, 1200, 1, 2},
  };
  for (const auto& c : cases) {
    const Raster8 grey = photo(c.width, c.height, [](int, int) -> std::uint8_t { return 90; });
    const DisplacementMap map = build_displacement_map(grey);
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(map.width, c.mapWidth) << name;
    EXPECT_EQ(map.height, c.mapHeight) << name;
    EXPECT_EQ(displacement_blur_radii(map.width, map.height), (std::array<int, 2>{c.fine, c.coarse})) << name;
    // An even photo has no texture: nothing moves.
    for (float v : map.values) ASSERT_NEAR(v, 0, 1e-5) << name;
  }
  EXPECT_EQ(error_of([] { build_displacement_map(RasterView{}); }),
            "Cannot build a displacement map of an empty photo");
}

TEST(DisplacementMap, AnEdgeRaisesItsBrightSideAndLowersItsDarkSide) {
  // Black left half, white right half; k = 0.125, radii 1 and 4.
  const Raster8 edge = photo(200, 100, [](int x, int) -> std::uint8_t { return x < 100 ? 0 : 255; });
  const DisplacementMap map = build_displacement_map(edge);
  // The map is as large as the photo here, so adding 0.5 hits a pixel centre and sample returns
  // that pixel without blending.
  const auto at = [&](int x) { return map.sample(x + 0.5, 50.5); };
  EXPECT_FLOAT_EQ(at(101), 1);  // clamped: (fine − coarse) / 48 is far above 1 beside the edge
  EXPECT_FLOAT_EQ(at(98), -1);
  // Three passes of radius 4 reach 12 pixels, while columns 20 and 180 lie about 80 from the edge.
  EXPECT_NEAR(at(20), 0, 1e-5);  // beyond both blurs' reach
  EXPECT_NEAR(at(180), 0, 1e-5);
  for (int x = 0; x < 200; ++x) ASSERT_LE(std::abs(at(x)), 1.0);

  // Transparent white is no light at all: luminance counts alpha.
  const Raster8 clear = photo(
      200, 100, [](int x, int) -> std::uint8_t { return x < 100 ? 0 : 255; }, 0);
  for (float v : build_displacement_map(clear).values) ASSERT_NEAR(v, 0, 1e-5);
}

TEST(DisplacementMesh, FlatMeshEvaluatesToTheUnitSquare) {
  const WarpMesh mesh = flat_mesh(2, 3);
  EXPECT_EQ(mesh.cols, 7);
  EXPECT_EQ(mesh.rows, 10);
  // With 2 × 3 patches, (1, 1) needs the clamp to the last patch, s = 0.5 falls on the seam
  // between two patches, and (0.3, 0.8) lies inside patch 0 across and 2 down.
  for (const auto& [s, t] : {std::pair{0.0, 0.0}, {1.0, 1.0}, {0.3, 0.8}, {0.5, 0.5}, {0.99, 0.01}}) {
    const DocPoint p = evaluate_mesh(mesh, s, t);
    EXPECT_NEAR(p.x, s, 1e-12);
    EXPECT_NEAR(p.y, t, 1e-12);
  }
}

TEST(DisplacementMesh, PointsMoveDiagonallyByValueSizeAndStrength) {
  // A map of 0.5 everywhere over a 400 × 200 document.
  DisplacementMap map;
  map.width = 4;
  map.height = 2;
  map.documentWidth = 400;
  map.documentHeight = 200;
  // A constant map makes sample return 0.5 at every position, so the shift depends on size and
  // strength alone.
  map.values.assign(8, 0.5F);
  // The quad covers the whole document, so a shift in pixels becomes a unit-square shift by
  // dividing by 400 across and 200 down.
  const std::array<DocPoint, 4> whole{{{0, 0}, {400, 0}, {400, 200}, {0, 200}}};
  struct Case {
    double strength;
    double shift;  // document pixels: 0.5 × 200 × 0.0075 × strength / 100
  };
  // 250 expects the same shift as 200, because strength is capped there.
  for (const auto& c : {Case{100, 0.75}, Case{50, 0.375}, Case{200, 1.5}, Case{250, 1.5}}) {
    const auto moved = displaced_mesh(map, whole, nullptr, c.strength);
    ASSERT_TRUE(moved) << c.strength;
    EXPECT_EQ(moved->cols, 73);
    EXPECT_EQ(moved->rows, 73);
    // Column 36 falls on grid node 12, while columns 10 and 61 lie a third of the way between
    // nodes, so interpolated points are tested too.
    for (const auto& [col, row] : {std::pair{0, 0}, {36, 36}, {72, 72}, {10, 61}}) {
      const DocPoint p = moved->points[static_cast<std::size_t>(row) * 73 + col];
      EXPECT_NEAR(p.x, col / 72.0 + c.shift / 400, 1e-9) << c.strength << " " << col << "," << row;
      EXPECT_NEAR(p.y, row / 72.0 + c.shift / 200, 1e-9) << c.strength << " " << col << "," << row;
    }
  }
  EXPECT_FALSE(displaced_mesh(map, whole, nullptr, 0));

  // The surface displaced is the placement's own mesh: a mesh squeezed to the left half stays there.
  WarpMesh squeezed = flat_mesh(2, 2);
  for (auto& p : squeezed.points) p.x /= 2;
  const auto moved = displaced_mesh(map, whole, &squeezed, 100);
  ASSERT_TRUE(moved);
  // Point 72 ends the first row: the squeezed mesh puts it at 0.5, and the 0.75 pixel shift adds
  // 0.75 / 400.
  EXPECT_NEAR(moved->points[72].x, 0.5 + 0.75 / 400, 1e-9);

  const std::array<DocPoint, 4> collapsed{{{10, 10}, {10, 10}, {10, 10}, {10, 10}}};
  EXPECT_EQ(error_of([&] { displaced_mesh(map, collapsed, nullptr, 100); }), "Cannot displace a collapsed placement.");
  WarpMesh broken = flat_mesh(1, 1);
  // Leaves 15 points for a 4 × 4 mesh: the sides are valid and only the count is wrong.
  broken.points.pop_back();
  EXPECT_EQ(error_of([&] { displaced_mesh(map, whole, &broken, 100); }), "Warp mesh must have 3U + 1 by 3V + 1 points");
}

}  // namespace
}  // namespace quillmere::engine::creator
