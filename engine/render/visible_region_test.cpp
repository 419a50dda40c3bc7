/*
 * Checks the visible-region measurements against shapes whose edges, spans and angles can be
 * worked out by hand. A predicate is drawn into a document-size mask, the mask and a quad go into
 * RegionInputs, and the measured result is compared with the computed one. RegionInputs keeps only
 * the mask's address, so a mask has to outlive the inputs built on it. The tolerances leave room
 * for sampling.
 */
#include "engine/render/visible_region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace quillmere::engine {
namespace {

constexpr int kSide = 200;
// Clockwise from the top-left and covering the whole document, so u = x / 200 and v = y / 200:
// document x = 40 is u = 0.2.
const std::array<DocPoint, 4> kSquare = {DocPoint{0, 0}, DocPoint{kSide, 0}, DocPoint{kSide, kSide},
                                         DocPoint{0, kSide}};

// A document-size mask field with 255 where `inside` holds.
MaskField mask_where(const std::function<bool(double x, double y)>& inside, std::uint8_t outside = 0) {
  MaskField field;
  field.width = field.height = kSide;
  // One value serves both the rejected pixels and everything beyond the field.
  field.defaultValue = outside;
  field.values.resize(kSide * kSide);
  // Pixels are tested at their centres: an edge at x = 50 takes in pixel 50 (50.5) and leaves out
  // pixel 49 (49.5).
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      field.values[static_cast<std::size_t>(y * kSide + x)] = inside(x + 0.5, y + 0.5) ? 255 : outside;
  return field;
}

// A rectangle of w × h centred in the document and turned by `degrees`.
std::function<bool(double, double)> turned_rectangle(double w, double h, double degrees) {
  const double a = degrees * std::acos(-1) / 180;
  // Captured by value, since the returned function outlives w, h and a.
  return [=](double x, double y) {
    const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
    // Turns the offset back by the angle, so the limits below are those of an upright rectangle.
    // With y pointing down, a positive angle turns clockwise on screen.
    const double along = dx * std::cos(a) + dy * std::sin(a), across = -dx * std::sin(a) + dy * std::cos(a);
    return std::abs(along) <= w / 2 && std::abs(across) <= h / 2;
  };
}

TEST(VisibleRegion, WithoutAMaskTheWholeContainerIsVisible) {
  const RegionInputs inputs(kSquare, std::nullopt, 400, 400, kSide, kSide, nullptr);
  const auto largest = largest_visible_rectangle(inputs);
  ASSERT_TRUE(largest);
  EXPECT_DOUBLE_EQ(largest->width, 400);
  EXPECT_DOUBLE_EQ(largest->height, 400);
  const auto bounds = visible_bounds_without_envelope(inputs);
  ASSERT_TRUE(bounds);
  EXPECT_DOUBLE_EQ(bounds->left, 0);
  EXPECT_DOUBLE_EQ(bounds->width, 400);
  // Half of the quad beyond the document's right edge.
  const std::array<DocPoint, 4> shifted = {DocPoint{100, 0}, DocPoint{300, 0}, DocPoint{300, 200}, DocPoint{100, 200}};
  // The quad is 200 wide from x = 100 and the document ends at 200, so u is visible up to 0.5, and
  // 0.5 × 96 = 48.
  const auto half = largest_visible_rectangle(RegionInputs(shifted, std::nullopt, 96, 96, kSide, kSide, nullptr));
  ASSERT_TRUE(half);
  EXPECT_DOUBLE_EQ(half->width, 48);
}

TEST(VisibleRegion, MaskedRectanglesBoundsAndFrames) {
  const MaskField hole = mask_where(turned_rectangle(100, 60, 0));
  // Container and document pixels coincide here, so the hole's x 50 to 150 and y 70 to 130 are
  // also the expected container edges.
  const RegionInputs inputs(kSquare, std::nullopt, kSide, kSide, kSide, kSide, &hole);
  const auto largest = largest_visible_rectangle(inputs);
  ASSERT_TRUE(largest);
  EXPECT_NEAR(largest->left, 50, 3);
  EXPECT_NEAR(largest->width, 100, 5);
  EXPECT_NEAR(largest->height, 60, 5);
  const auto bounds = visible_bounds_without_envelope(inputs);
  ASSERT_TRUE(bounds);
  EXPECT_NEAR(bounds->left, 50, 1);
  EXPECT_NEAR(bounds->top, 70, 1);
  EXPECT_NEAR(bounds->width, 100, 1);

  // Turned by 1.5° there is no frame; by 10° there is one at that angle.
  const MaskField slight = mask_where(turned_rectangle(120, 60, 1.5));
  EXPECT_FALSE(
      orientation_frame(RegionInputs(kSquare, std::nullopt, kSide, kSide, kSide, kSide, &slight), 128, 0.6, 0.0));
  const MaskField turned = mask_where(turned_rectangle(120, 60, 10));
  const auto frame =
      orientation_frame(RegionInputs(kSquare, std::nullopt, kSide, kSide, kSide, kSide, &turned), 128, 0.6, 0.0);
  ASSERT_TRUE(frame);
  EXPECT_NEAR(std::atan2(frame->sin, frame->cos) * 180 / std::acos(-1), 10, 1);
  // With a margin of 0 the spans are the rectangle's own sides, u along the 120 one.
  EXPECT_NEAR(frame->uSpan, 120, 4);
  EXPECT_NEAR(frame->vSpan, 60, 4);
}

TEST(VisibleRegion, ShapesQuadsAndCurves) {
  const MaskField rectangle = mask_where(turned_rectangle(120, 80, 0));
  const RegionShape quad = region_shape(RegionInputs(kSquare, std::nullopt, kSide, kSide, kSide, kSide, &rectangle));
  ASSERT_EQ(quad.kind, RegionShape::Kind::Quad);
  // 120 × 80 around (100, 100) spans x 40 to 160 and y 60 to 140; over 200 that is 0.2 to 0.8 and
  // 0.3 to 0.7.
  EXPECT_NEAR(quad.quad[0].x, 0.2, 0.02);  // top-left
  EXPECT_NEAR(quad.quad[0].y, 0.3, 0.02);
  EXPECT_NEAR(quad.quad[2].x, 0.8, 0.02);  // bottom-right
  EXPECT_NEAR(quad.quad[2].y, 0.7, 0.02);
  const MaskField oval =
      mask_where([](double x, double y) { return std::pow((x - 100) / 80, 2) + std::pow((y - 100) / 50, 2) <= 1; });
  const RegionShape curved = region_shape(RegionInputs(kSquare, std::nullopt, kSide, kSide, kSide, kSide, &oval));
  // Both Curved and None pass; only a fitted quad fails.
  EXPECT_NE(curved.kind, RegionShape::Kind::Quad);
  EXPECT_EQ(region_shape(RegionInputs(kSquare, std::nullopt, kSide, kSide, kSide, kSide, nullptr)).kind,
            RegionShape::Kind::Quad);  // no mask: the whole square
}

TEST(VisibleRegion, ConformProfilesAndArcSmoothing) {
  // An oval's extent across is widest in the middle row.
  const MaskField oval =
      mask_where([](double x, double y) { return std::pow((x - 100) / 80, 2) + std::pow((y - 100) / 50, 2) <= 1; });
  const auto profile = conform_profile(RegionInputs(kSquare, std::nullopt, kSide, kSide, kSide, kSide, &oval));
  ASSERT_TRUE(profile);
  const auto [left_middle, right_middle] = read_bins(profile->uLeft, profile->uRight, 0.5);
  // Through its centre the oval runs from x = 20 to 180, which over 200 is 0.1 to 0.9.
  EXPECT_NEAR(left_middle, 0.1, 0.01);
  EXPECT_NEAR(right_middle, 0.9, 0.01);
  const auto [left_high, right_high] = read_bins(profile->uLeft, profile->uRight, 0.3);
  EXPECT_GT(left_high, left_middle);
  // Area over height is π × 80 × 50 / 100 ≈ 125.7 pixels, or 0.628 of the width. Rows the oval
  // misses must stay out of the mean, or it would be halved.
  EXPECT_NEAR(profile->meanSpanU, std::acos(-1) / 4 * 0.8, 0.02);  // the mean chord of an ellipse
  const ConformProfile smooth = arc_smoothed(*profile);
  EXPECT_TRUE(smooth.arcBounded);
  EXPECT_NEAR(read_bins(smooth.uLeft, smooth.uRight, 0.5).first, 0.1, 0.02);

  // Fewer than 17 occupied bins: arrays stay as they were.
  ConformProfile sparse;
  sparse.vTop.assign(ConformProfile::kBins, 0.25);
  sparse.vBottom = sparse.uLeft = sparse.uRight = sparse.vTop;
  sparse.downOccupied.assign(ConformProfile::kBins, false);
  // Bins 100 to 115 make 16, one short of the 17 that smoothing needs.
  for (int k = 100; k < 116; ++k) sparse.downOccupied[static_cast<std::size_t>(k)] = true;
  sparse.acrossOccupied = sparse.downOccupied;
  // Set after the copies above, so only vTop has this outlier; it gives the comparison something
  // that smoothing could change.
  sparse.vTop[105] = 0.9;
  EXPECT_EQ(arc_smoothed(sparse).vTop, sparse.vTop);
  // The temporary mask lives until the end of the full expression, so the pointer holds while the
  // profile is measured. A region with nothing visible has no profile.
  EXPECT_FALSE(
      conform_profile(RegionInputs(kSquare, std::nullopt, kSide, kSide, kSide, kSide,
                                   &*std::make_unique<MaskField>(mask_where([](double, double) { return false; })))));
}

}  // namespace
}  // namespace quillmere::engine
