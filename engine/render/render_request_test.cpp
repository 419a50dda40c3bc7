/*
 * Checks the export path at three depths: resizing alone, whole renders with their progress
 * reports and failures, and single placed layers against reference images. The first two kinds
 * build small inputs in memory where they can, while the end-to-end and reference tests read
 * fixture files. The reference test bypasses the request and calls the placement code directly, so
 * a mismatch there points at the warp geometry or sampling, not at compositing or export.
 */
#include "engine/render/render_request.hpp"

#include <gtest/gtest.h>

#include "engine/render/testing/rasters.hpp"

#include <functional>
#include <string>
#include <vector>

#include "engine/codec/image_decoder.hpp"
#include "engine/codec/image_metadata.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/engine_error.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/testing/fixtures.hpp"
#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine {
namespace {

using testing::filled;

TEST(ExportEncoding, CustomSizesContainAndCover) {
  ExportFormat format;
  format.sizeMode = "custom";
  format.customSize = ExportFormat::CustomSize{20, 20, "contain"};
  // 40 × 30 drawn 20 × 15 at y = 2.5: bars above and below, half a row
  // covered at each edge.
  const Raster8 contained = resize_for_export(filled(40, 30, {10, 200, 30, 255}), format);
  ASSERT_EQ(contained.width, 20);
  EXPECT_EQ(contained.pixel(10, 0)[3], 0);
  EXPECT_EQ(contained.pixel(10, 1)[3], 0);
  // The tolerance is wide because the exact alpha of a half-covered row depends on the resampling
  // filter.
  EXPECT_NEAR(contained.pixel(10, 2)[3], 128, 32);
  EXPECT_EQ(contained.pixel(10, 10)[3], 255);
  EXPECT_EQ(contained.pixel(10, 10)[1], 200);
  // The drawn image ends at y = 17.5, so the last row lies wholly in the lower bar.
  EXPECT_EQ(contained.pixel(10, 19)[3], 0);
  format.customSize->fit = "cover";
  const Raster8 covered = resize_for_export(filled(40, 30, {10, 200, 30, 255}), format);
  // Covering scales by 20/30, giving about 26.7 × 20, and the surplus width is cropped; opaque
  // opposite corners show that no bar is left.
  EXPECT_EQ(covered.pixel(0, 0)[3], 255);
  EXPECT_EQ(covered.pixel(19, 19)[3], 255);
  // Unchanged without a custom size.
  format.sizeMode = "mockup-original";
  EXPECT_EQ(resize_for_export(filled(40, 30, {1, 2, 3, 4}), format).width, 40);
  format.sizeMode = "custom";
  // A zero side has to be refused, not turned into an empty image.
  format.customSize = ExportFormat::CustomSize{0, 20, "contain"};
  EXPECT_THROW(resize_for_export(filled(4, 3, {1, 2, 3, 4}), format), EngineError);
}

TEST(RenderRequest, UnsupportedTemplateStopsAfterTheScan) {
  psd::testing::FileSpec plain;
  // Two bytes for the compression method, zero meaning raw, then 4 × 4 pixels in three channels.
  // The file has no placed layer.
  plain.imageData = std::vector<std::uint8_t>(2 + 4 * 4 * 3, 0);
  RenderRequest request;
  request.templateBytes = psd::testing::build_psd(plain);
  std::vector<int> reports;
  try {
    render_mockup(request, [&](int percent, std::string_view) { reports.push_back(percent); });
    ADD_FAILURE();
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "No supported smart-object placements detected");
  }
  // A single report shows that the scan's failure came before decoding; the request's empty
  // primary design is never reached.
  EXPECT_EQ(reports, std::vector<int>{5});
}

TEST(RenderRequest, RendersAFixtureTemplateEndToEnd) {
  REQUIRE_FIXTURES(root);
  RenderRequest request;
  request.templatePath = (*root / "psd-tools/placedLayer.psd").string();
  request.templateName = "placedLayer.psd";
  request.templateBytes = psd::testing::read_bytes(request.templatePath);
  request.primaryDesign.bytes = encode_png(filled(30, 20, {250, 20, 20, 255}));
  request.exportFormat.extension = "jpg";
  request.exportFormat.dpi = 300;
  // Filler bytes, not a real profile: the test only needs them to come back from the JPEG
  // unchanged.
  request.iccProfile = std::vector<std::uint8_t>(1000, 3);
  std::vector<std::pair<int, std::string>> reports;
  const RenderResult result =
      render_mockup(request, [&](int percent, std::string_view stage) { reports.emplace_back(percent, stage); });
  // Scan, decode, first render, last render and encode make five, which also keeps the indexed
  // checks below in range.
  ASSERT_GE(reports.size(), 5u);
  EXPECT_EQ(reports[0], (std::pair<int, std::string>{5, "scan"}));
  EXPECT_EQ(reports[1], (std::pair<int, std::string>{15, "decode"}));
  EXPECT_EQ(reports[2], (std::pair<int, std::string>{23, "render"}));
  EXPECT_EQ(reports[reports.size() - 2], (std::pair<int, std::string>{90, "render"}));
  EXPECT_EQ(reports.back(), (std::pair<int, std::string>{95, "encode"}));
  // Equal neighbours are allowed, since rounding can map two compositor steps to the same
  // percentage.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first);
  EXPECT_EQ(result.extension, "jpg");
  EXPECT_EQ(result.templateName, "placedLayer.psd");
  EXPECT_EQ(read_jpeg_icc(result.bytes), request.iccProfile);
  // In a JFIF file the horizontal density is a big-endian pair at offset 14, so 300 is stored as
  // 1, 44. This holds only while the JFIF segment directly follows the start marker, ahead of the
  // profile.
  EXPECT_EQ((result.bytes[14] << 8) | result.bytes[15], 300);
  const Raster8 decoded = decode_image(result.bytes, "image/jpeg");
  EXPECT_EQ(decoded.width, result.width);

  // A design the decoder refuses fails the render with the decoder's text.
  request.primaryDesign.bytes = {1, 2, 3};
  try {
    render_mockup(request);
    ADD_FAILURE();
  } catch (const EngineError& error) {
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the decoder's text free.
    EXPECT_EQ(std::string(error.what()).rfind("PNG decoding failed: ", 0), 0u) << error.what();
  }
}

}  // namespace
}  // namespace quillmere::engine

namespace quillmere::engine {
namespace {

// Each smart object of a file whose layers the editor also exported one by
// one (moves, rotation, perspective, warps that grow beyond their bounds,
// quilt warps, and warps combined with perspective), drawn with its own
// embedded content: at least 98 % of pixels within ±2 levels of the
// editor's rendering.
TEST(RenderRequest, WarpsAndPerspectiveMatchTheEditorsRenderings) {
  REQUIRE_FIXTURES(root);
  const auto folder = *root / "PhotoshopAPI/SmartObjects";
  psd::ReadOptions options;
  // Layers are drawn from the linked files' data, so neither the flattened image nor the thumbnail
  // is needed.
  options.skipCompositeImageData = options.skipThumbnail = true;
  const auto bytes = psd::testing::read_bytes(folder / "smart_objects_transformed.psd");
  const psd::Document document = psd::read_document(bytes, options);
  const int width = static_cast<int>(document.width), height = static_cast<int>(document.height);
  int compared = 0;
  // A std::function, because the lambda has to call itself by name to descend into groups. The
  // prefix collects group names and later forms the reference image's path.
  std::function<void(const std::vector<psd::Layer>&, const std::string&)> walk = [&](const auto& layers,
                                                                                     const std::string& prefix) {
    for (const psd::Layer& layer : layers) {
      if (layer.children) {
        walk(*layer.children, prefix + layer.name + "/");
        continue;
      }
      if (!layer.placedLayer) continue;
      const auto file = std::find_if(document.linkedFiles.begin(), document.linkedFiles.end(),
                                     [&](const psd::LinkedFile& f) { return f.id == layer.placedLayer->id; });
      // A failed assertion returns from this call of the lambda only, skipping the remaining
      // layers of its group; the final count exposes the gap.
      ASSERT_NE(file, document.linkedFiles.end()) << layer.name;
      const Design design = make_design(decode_image(file->data, design_mime_type(file->name)));
      const Raster8 placed = place_design(layer, design, {"fullBleed", "center"}, width, height, std::nullopt);
      // The placed raster covers only part of the canvas, so it is copied row by row onto a
      // transparent full-size one. That lets both images be compared at the same byte offsets.
      Raster8 ours = filled(width, height, {0, 0, 0, 0});
      for (int y = 0; y < placed.height; ++y)
        std::copy_n(placed.pixel(0, y), placed.width * 4, ours.pixel(placed.left, placed.top + y));
      const Raster8 theirs = decode_image(psd::testing::read_bytes(folder / "reference" / (prefix + layer.name + ".png")),
                                          "image/png");
      std::size_t close = 0;
      for (std::size_t p = 0; p < ours.data.size(); p += 4) {
        // Alpha is compared directly but colours are weighted by it first: 200 at alpha 128 counts
        // as 100, and at alpha 0 as 0. Colour differences hidden in transparent pixels therefore
        // don't count.
        int worst = std::abs(ours.data[p + 3] - theirs.data[p + 3]);
        for (std::size_t c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(ours.data[p + c] * ours.data[p + 3] / 255 - theirs.data[p + c] * theirs.data[p + 3] / 255));
        close += worst <= 2;
      }
      EXPECT_GE(100.0 * static_cast<double>(close) / (ours.data.size() / 4), 98.0) << prefix + layer.name;
      ++compared;
    }
  };
  walk(document.children, "");
  // Guards against a pass with nothing compared, for instance if the reader stopped recognising
  // placed layers.
  EXPECT_EQ(compared, 11);
}

}  // namespace
}  // namespace quillmere::engine
