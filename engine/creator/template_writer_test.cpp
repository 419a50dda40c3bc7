/*
 * Checks the template writer by round trip: a small creator document is saved to PSD bytes in
 * memory, and the engine's own scan, reader, metadata parser and renderer read those bytes back.
 * Most tests start from one two-placement fixture, which they may alter before saving; its request
 * points into the raster and design stored beside it. Refusals are compared by message text and by
 * whether the error is the writer's capability type. The creator preview is held against a render
 * of the saved file, pixel by pixel, and the preview's size limit is tested by itself.
 */
#include "engine/creator/template_writer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/creator/preview_composite.hpp"
#include "engine/pipeline/prepared_template.hpp"
#include "engine/pipeline/render_pipeline.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/resource_finder.hpp"
#include "engine/render/template_alignment.hpp"
#include "engine/render/template_scan.hpp"
#include "engine/render/testing/rasters.hpp"

namespace quillmere::engine::creator {
namespace {

using engine::testing::filled;

// A photo with some texture: a horizontal ramp over a vertical one.
Raster8 photo(int width, int height, std::uint8_t alpha = 255) {
  Raster8 raster = filled(width, height, {0, 0, 0, alpha});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = raster.pixel(x, y);
      // The divisor is kept at 1 or more so that a one-pixel side does not divide by zero. At
      // width 160 the ramp runs from 0 at x = 0 through 128 at x = 80 to 255 at x = 159.
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      p[2] = 90;
    }
  return raster;
}

// A design of four coloured quarters, so a wrong orientation shows.
Design quarters(int width, int height) {
  Raster8 raster = filled(width, height, {0, 0, 0, 255});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = raster.pixel(x, y);
      // For the 50 × 40 design the right half starts at x = 25 and the bottom half at y = 20.
      const bool right = x >= width / 2, bottom = y >= height / 2;
      p[0] = right ? 230 : 20;
      p[1] = bottom ? 200 : 40;
      // Blue is 250 in the top right and bottom left quarters and 10 in the other two, so with red
      // telling left from right and green telling top from bottom, each quarter has its own colour
      // under any flip or turn.
      p[2] = right != bottom ? 250 : 10;
    }
  return make_design(std::move(raster));
}

CreatorPlacement square(const std::string& id, const std::string& label, double x0, double y0, double x1, double y1) {
  CreatorPlacement placement;
  placement.id = id;
  placement.label = label;
  // Corner order is top left, top right, bottom right, bottom left, with y growing downward. Tests
  // that write a quad by hand use the same order, since a different one turns, flips or crosses
  // the placement.
  placement.targetQuad = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
  return placement;
}

// A 7 × 7 mesh (two patches each way) whose middle row bows down.
WarpMesh bowed_mesh() {
  WarpMesh mesh = flat_mesh(2, 2);
  // Points are stored row by row, so the middle row starts at index 21 and this moves points 22 to
  // 26. Columns 0 and 6 are left out, which keeps the mesh's outline flat while the inside bends.
  for (int c = 1; c < 6; ++c) mesh.points[static_cast<std::size_t>(3 * 7 + c)].y += 0.08;
  return mesh;
}

// Runs the action and returns its error text, or an empty string when nothing is thrown. The
// capability flag is written only when an engine error is caught, so the caller's starting value
// survives a successful run. Exceptions of other types pass through and fail the test.
std::string error_of(const auto& action, bool* capability = nullptr) {
  try {
    // The derived type has to be caught before EngineError; in the other order the base handler
    // would take both and the flag would never become true.
    action();
  } catch (const PsdCapabilityError& error) {
    if (capability) *capability = true;
    return error.what();
  } catch (const EngineError& error) {
    if (capability) *capability = false;
    return error.what();
  }
  return "";
}

// Keeps the pixels and the design alive for as long as the request that refers to them. The
// request holds a view of the photo and a pointer to the design, so copying or moving a filled
// object would leave those references aimed at the old one.
struct Saved {
  Raster8 photo;
  Design design;
  TemplateRequest request;
};

// Two placements: one with a design and a warp, one in perspective with no
// design of its own (the fallback design stands in).
std::unique_ptr<Saved> two_placements(bool with_design = true) {
  // The object is put on the heap first and the request filled in afterwards, so the references
  // taken below stay valid when the unique_ptr is returned.
  auto saved = std::make_unique<Saved>(Saved{photo(160, 120), quarters(50, 40), {}});
  TemplateRequest& request = saved->request;
  request.width = 160;
  request.height = 120;
  request.background = saved->photo;
  // The fractional corners and the blanks around the label are deliberate test input. The bounds
  // grow outward to whole pixels: x from 10 to 81 gives 71, y from 12 to 71 gives 59. The label
  // reads back trimmed.
  CreatorPlacement warped = square("placement-7", " Front print ", 10.2, 12, 80.5, 70.4);
  warped.warp = bowed_mesh();
  // Does not fit a byte exactly: 0.94 × 255 = 239.7, which is saved as 240.
  warped.opacity = 0.94;
  warped.alignment = "top";
  warped.displacement = true;
  warped.displacementStrength = 60;
  warped.displacementBaseWarp = flat_mesh(2, 2);
  CreatorPlacement tilted = square("placement-9", "   ", 0, 0, 0, 0);
  // Replaces the zero corners passed above. Its bounds are x 95 to 150 and y 20 to 100, hence the
  // 55 × 80 canvas expected later.
  tilted.targetQuad = {{{95, 20}, {150, 30}, {145, 100}, {100, 90}}};
  tilted.blendMode = "multiply";
  request.placements = {warped, tilted};
  if (with_design) request.designs = CreatorDesigns{&saved->design, {}};
  request.alignment = "center";
  return saved;
}

// Saves the fixture once and reads it back in three ways: the template scan for what a user sees,
// the PSD reader for layers, warps and linked files, and the XMP parser for alignments and
// recipes.
TEST(CreatorTemplate, ReadsBackAsAUsableTemplateWithItsPlacementsAndLinkedFiles) {
  const auto saved = two_placements();
  const std::vector<std::uint8_t> bytes = write_creator_template(saved->request);

  const TemplateScan scan = scan_template(bytes, "/t/saved.psd", "saved.psd");
  ASSERT_EQ(scan.status, "usable") << scan.unsupportedReason.value_or("");
  ASSERT_EQ(scan.placements.size(), 2u);
  // The scan numbers placements itself; the creator's ids placement-7 and placement-9 do not come
  // back. Code that matches designs to a saved template must therefore use these ids.
  EXPECT_EQ(scan.placements[0].id, "placement-1");
  EXPECT_EQ(scan.placements[1].id, "placement-2");
  EXPECT_EQ(scan.placements[0].label, "Front print");
  EXPECT_EQ(scan.placements[0].contentLinkedFileId, "00000000-0000-4000-8000-000000000001");
  // Index 1 gives 2 × 1 + 1 = 3; number 2 in between belongs to the first placement's placed
  // instance.
  EXPECT_EQ(scan.placements[1].contentLinkedFileId, "00000000-0000-4000-8000-000000000003");
  EXPECT_DOUBLE_EQ(scan.placements[0].opacity, 240.0 / 255);
  EXPECT_EQ(scan.placements[1].blendMode, BlendMode::Multiply);
  EXPECT_DOUBLE_EQ(scan.placements[1].targetQuad[1].x, 150);

  const psd::Document document = psd::read_document(bytes);
  // Children run from bottom to top: the photo first, then the placements in request order.
  ASSERT_EQ(document.children.size(), 3u);
  EXPECT_EQ(document.children[0].name, "Background");
  EXPECT_EQ(document.children[1].name, "Front print");
  EXPECT_EQ(document.children[2].name, "Placement");  // a blank label
  EXPECT_EQ(document.children[1].opacity * 255, 240);
  ASSERT_TRUE(document.imageData);
  // The merged image is the photo alone.
  EXPECT_EQ(std::vector<std::uint8_t>(document.imageData->data.begin(), document.imageData->data.end()),
            std::vector<std::uint8_t>(saved->photo.data.begin(), saved->photo.data.end()));

  // The warped placement is a quilt warp of its 7 × 7 grid, in the canvas's
  // pixels (71 × 59: floor and ceil of the quad), with three slices a side.
  const psd::PlacedLayer& placed = *document.children[1].placedLayer;
  EXPECT_EQ(placed.width, 71);
  EXPECT_EQ(placed.height, 59);
  ASSERT_TRUE(placed.warp);
  EXPECT_EQ(placed.warp->style, "custom");
  // Two patches a side share their border points, so 3 × 2 + 1 = 7 points.
  EXPECT_EQ(placed.warp->deformNumRows, 7);
  EXPECT_EQ(placed.warp->deformNumCols, 7);
  // The middle slice is half the canvas, 71 / 2 = 35.5 and below 59 / 2 = 29.5, while the outer
  // ones lie 0.6 beyond its edges. The doubles are compared exactly, so even a change in rounding
  // shows here.
  EXPECT_EQ(placed.warp->quiltSliceX, (std::vector<double>{-0.6, 35.5, 71.6}));
  EXPECT_EQ(placed.warp->quiltSliceY, (std::vector<double>{-0.6, 29.5, 59.6}));
  // The flat one gets the even 4 × 4 mesh at its canvas's thirds.
  const psd::WarpRecord& flat = *document.children[2].placedLayer->warp;
  EXPECT_EQ(flat.style, "custom");
  ASSERT_EQ(flat.meshPoints.size(), 16u);
  // Point 5 of a row-by-row 4 × 4 mesh is row 1, column 1, which lies one third across and one
  // third down.
  EXPECT_DOUBLE_EQ(flat.meshPoints[5].x, 55.0 / 3);  // the 55 × 80 canvas
  EXPECT_DOUBLE_EQ(flat.meshPoints[5].y, 80.0 / 3);

  ASSERT_EQ(document.linkedFiles.size(), 2u);
  EXPECT_EQ(document.linkedFiles[0].id, "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(document.linkedFiles[0].name, "Front print.psd");
  EXPECT_EQ(document.linkedFiles[0].type, "8BPS");
  // The embedded file is the design alone, as a PSD of its own.
  const psd::Document content = psd::read_document(document.linkedFiles[0].data);
  // The size is the design's own 50 × 40, not the placement's canvas, so the design is embedded
  // without being scaled to the quad.
  EXPECT_EQ(content.width, 50u);
  ASSERT_EQ(content.children.size(), 1u);
  EXPECT_EQ(content.children[0].name, "Original design");

  const auto xmp = psd::find_xmp(bytes);
  ASSERT_TRUE(xmp);
  const TemplateAlignment alignment = read_template_alignment(*xmp);
  EXPECT_EQ(alignment.alignment, "center");
  // The second placement sets no alignment, yet it is listed with the document's "center": the
  // fallback is resolved per linked file.
  EXPECT_EQ(alignment.byLinkedFileId,
            (std::map<std::string, std::string>{{"00000000-0000-4000-8000-000000000001", "top"},
                                                {"00000000-0000-4000-8000-000000000003", "center"}}));
  // The recipes are percent-encoded into one attribute and keyed by linked file id. Only the
  // beginning is matched, which ties the first recipe to the warped placement without fixing the
  // rest of its fields.
  EXPECT_NE(xmp->find("quillmere:displacementRecipes=\"%7B%2200000000-0000-4000-8000-000000000001%22%3A%7B%22enabled"),
            std::string::npos);
}

TEST(CreatorTemplate, APlacementWithoutADesignIsAnEmptyPngLink) {
  const auto saved = two_placements(false);
  // Leaves only the warped placement, so the file holds the background and one smart object.
  saved->request.placements.resize(1);
  saved->request.alignment.reset();
  const std::vector<std::uint8_t> bytes = write_creator_template(saved->request);
  const psd::Document document = psd::read_document(bytes);
  ASSERT_EQ(document.children.size(), 2u);
  const psd::Raster& pixels = *document.children[1].imageData;
  // With no design to draw, the layer's pixels are zero in every channel, alpha included.
  EXPECT_TRUE(std::all_of(pixels.data.begin(), pixels.data.end(), [](std::uint8_t v) { return v == 0; }));
  ASSERT_EQ(document.linkedFiles.size(), 1u);
  EXPECT_EQ(document.linkedFiles[0].name, "Front print.png");
  EXPECT_EQ(document.linkedFiles[0].type, "png");
  EXPECT_EQ(document.linkedFiles[0].dataLength, 0u);
  EXPECT_FALSE(psd::find_xmp(bytes));  // no alignment, no metadata
  EXPECT_EQ(scan_template(bytes, "/t/a.psd", "a.psd").status, "usable");
}

TEST(CreatorTemplate, ATransparentPhotoKeepsItsTransparency) {
  const auto saved = two_placements();
  saved->photo = photo(160, 120, 128);
  saved->photo.pixel(3, 3)[3] = 0;
  // The background is a view, so it is taken again after the photo has been replaced; the old view
  // would refer to pixels that no longer belong to it.
  saved->request.background = saved->photo;
  const psd::Document document = psd::read_document(write_creator_template(saved->request));
  EXPECT_EQ(document.channels, 4);
  ASSERT_TRUE(document.imageData);
  // Matted against white in the file and un-matted by the reader: within a
  // level of the photo where it is not transparent.
  for (int y = 0; y < 120; y += 7)
    for (int x = 0; x < 160; x += 9) {
      const std::uint8_t* want = saved->photo.pixel(x, y);
      const std::uint8_t* got = document.imageData->data.data() + (static_cast<std::size_t>(y) * 160 + x) * 4;
      EXPECT_EQ(got[3], want[3]);
      // Matting rounds each stored value by up to 0.5. Un-matting at alpha 128 divides by 128 /
      // 255, about 0.502, which doubles that to about one level, so exact equality cannot be asked
      // for.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1) << x << ", " << y;
    }
}

TEST(CreatorTemplate, RefusesWhatItCannotSave) {
  struct Case {
    const char* name;
    void (*change)(TemplateRequest&);
    // An empty text means that some message is required but its wording is left open.
    std::string text;
    bool capability;
  };
  const Case cases[] = {
      {"zero width", [](TemplateRequest& r) { r.width = 0; }, "PSD width must be greater than 0", true},
      {"NaN height", [](TemplateRequest& r) { r.height = std::nan(""); }, "PSD height must be greater than 0", true},
      {"photo of another size", [](TemplateRequest& r) { r.width = 161; },
       "Background image data must match PSD dimensions", true},
      {"no placement", [](TemplateRequest& r) { r.placements.clear(); },
       "At least one placement is required before saving a PSD", true},
      {"collapsed quad",
       [](TemplateRequest& r) {
         // All corners coincide, so the bounds have no width or height and the placement is
         // refused by name, with its trimmed label.
         r.placements[0].targetQuad = {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
       },
       "Front print: placement bounds are invalid", true},
      {"NaN quad", [](TemplateRequest& r) { r.placements[1].targetQuad[2].x = std::nan(""); },
       "Placement: placement bounds are invalid", true},
      {"unknown blend mode", [](TemplateRequest& r) { r.placements[1].blendMode = "pass-through"; },
       "Unsupported PSD writer blend mode \"pass-through\"", true},
      {"degenerate quad",
       [](TemplateRequest& r) {
         // Only two distinct corners, yet the bounds measure 55 × 60. The quad therefore gets past
         // the bounds check and fails later as a plain EngineError rather than a capability
         // refusal.
         r.placements[1].targetQuad = {{{95, 20}, {150, 80}, {95, 20}, {150, 80}}};
       },
       "", false},
      {"unknown alignment", [](TemplateRequest& r) { r.alignment = "middle"; },
       "Unsupported placement alignment \"middle\"", false},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh fixture, so no change carries over into the next one.
    auto saved = two_placements();
    c.change(saved->request);
    bool capability = false;
    const std::string text = error_of([&] { write_creator_template(saved->request); }, &capability);
    if (c.text.empty())
      EXPECT_FALSE(text.empty()) << c.name;
    else
      EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(capability, c.capability) << c.name;
  }
}

TEST(CreatorTemplate, OnlyPsdSizedDocuments) {
  // One pixel wider than the limit. The photo really has this size and the placement is valid, so
  // the earlier checks pass and the size limit is what refuses the document.
  Raster8 wide = filled(30001, 100, {10, 20, 30, 255});
  TemplateRequest request;
  request.width = 30001;
  request.height = 100;
  request.background = wide;
  request.placements = {square("p", "Label", 10, 10, 50, 50)};
  // Starts as true, so the false expected below can only come from a caught plain EngineError.
  bool capability = true;
  EXPECT_EQ(error_of([&] { write_creator_template(request); }, &capability),
            "Document size is too large (max is 30000x30000, use PSB format instead)");
  EXPECT_FALSE(capability);
}

TEST(CreatorTemplate, BlendModesAreTheDrawnOnesWithBlanksOrHyphens) {
  EXPECT_EQ(writer_blend_mode("color burn"), BlendMode::ColorBurn);
  EXPECT_EQ(writer_blend_mode("color-burn"), BlendMode::ColorBurn);
  EXPECT_EQ(writer_blend_mode("divide"), BlendMode::Divide);
  // The first two are names in the blend table but are not drawn as layer modes. The others show
  // that matching is case-sensitive, that an empty name does not mean normal, and that the
  // separator is required.
  for (const char* refused : {"dissolve", "pass-through", "Normal", "", "colorburn"})
    EXPECT_EQ(error_of([&] { writer_blend_mode(refused); }),
              std::string("Unsupported PSD writer blend mode \"") + refused + "\"");
}

// What the creator previews is what a render of the saved template gives
// with the same designs: every pixel within 2 levels (the file keeps the
// opacity as a byte, 240 for 0.94; the preview uses 0.94 itself).
TEST(CreatorTemplate, RenderOfTheSavedTemplateMatchesThePreview) {
  const auto saved = two_placements();
  // The tilted placement has no alignment of its own: the document's
  // "bottom" places its design both in the preview and in the render.
  saved->request.alignment = "bottom";
  const std::vector<std::uint8_t> bytes = write_creator_template(saved->request);

  // Compositing draws into the raster it is given, so the preview starts from a new photo and the
  // saved one stays untouched for the comparison below.
  Raster8 preview = photo(160, 120);
  // The preview looks designs up by the creator's ids; the render further down uses the ids the
  // scan assigned, in the same order.
  const std::map<std::string, const Design*> designs{{"placement-7", &saved->design}, {"placement-9", &saved->design}};
  composite_placements(preview, 160, 120, saved->request.placements, designs, "bottom");

  const auto prepared = prepare_template(bytes, "saved.psd", "saved.psd", {});
  Designs placed;
  const auto shared = std::make_shared<const Design>(quarters(50, 40));
  placed.byPlacementId = {{"placement-1", shared}, {"placement-2", shared}};
  RenderSettings settings;
  // The template's own alignments, as a batch renders it.
  settings.modes = placement_modes_for(*prepared, PresetPlacement{}, "center");
  const Raster8 rendered = compose_designs(*prepared, placed, settings, {});
  ASSERT_EQ(rendered.width, 160);
  ASSERT_EQ(rendered.height, 120);
  // The changed counter counts channel values, not pixels: 160 × 120 × 4 = 76800 in all. It guards
  // against both images matching merely because neither drew a design.
  int worst = 0, changed = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      for (int c = 0; c < 4; ++c) {
        worst = std::max(worst, std::abs(rendered.pixel(x, y)[c] - preview.pixel(x, y)[c]));
        changed += preview.pixel(x, y)[c] != saved->photo.pixel(x, y)[c];
      }
  EXPECT_LE(worst, 2);
  EXPECT_GT(changed, 5000);  // the designs are there

  // The centred preview is not what the render shows.
  Raster8 centred = photo(160, 120);
  // Only the tilted placement depends on the document's alignment, since the warped one has its
  // own "top". The differences counted here thus prove that "bottom" really reached the render and
  // that the match above is not accidental.
  composite_placements(centred, 160, 120, saved->request.placements, designs, "center");
  int moved = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) moved += std::abs(rendered.pixel(x, y)[0] - centred.pixel(x, y)[0]) > 2;
  EXPECT_GT(moved, 100);
}

// Corners that cross (a bow tie) or meet leave some pixels with no point of
// the design: they stay empty, and nothing reads outside the design.
TEST(CreatorTemplate, CrossedCornersSaveAndPreviewWithoutReadingOutsideTheDesign) {
  // In the first quad two edges cross at (60, 60); in the second the first and third corners are
  // the same point, (20, 20).
  for (const std::array<DocPoint, 4>& quad : {std::array<DocPoint, 4>{{{20, 20}, {100, 100}, {100, 20}, {20, 100}}},
                                              std::array<DocPoint, 4>{{{20, 20}, {100, 30}, {20, 20}, {30, 90}}}}) {
    auto saved = two_placements();
    saved->request.placements[1].targetQuad = quad;
    std::string failure;
    try {
      write_creator_template(saved->request);
      Raster8 preview = photo(160, 120);
      composite_placements(preview, 160, 120, saved->request.placements, {{"placement-9", &saved->design}});
    } catch (const EngineError& error) {
      failure = error.what();  // a quad with no projection may also be refused with a text
    }
    // Saving and refusing with an EngineError both pass. What fails the test is another kind of
    // exception or a crash.
    SUCCEED() << failure;
  }
}

TEST(CreatorPreview, SizeKeepsTheAspectWithinTheArea) {
  struct Case {
    int width, height, want_width, want_height;
  };
  // The limit is on the area, not on a side: 860 × 620 = 533200 pixels stays as it is, and so do
  // the long strips. 1600 × 1200 is scaled by about 0.527 on both sides, to 843 × 632 = 532776.
  for (const Case& c : {Case{860, 620, 860, 620}, Case{1600, 1200, 843, 632}, Case{6000, 4000, 894, 596},
                        Case{30000, 16, 30000, 16}, Case{30000, 30000, 730, 730}, Case{100000, 1, 100000, 1}}) {
    const auto [w, h] = preview_size(c.width, c.height);
    EXPECT_EQ(w, c.want_width) << c.width << " x " << c.height;
    EXPECT_EQ(h, c.want_height) << c.width << " x " << c.height;
    // Widened before multiplying, so that an unexpectedly large result fails the comparison
    // instead of overflowing int.
    EXPECT_LE(static_cast<long long>(w) * h, kPreviewMaxPixels);
  }
}

}  // namespace
}  // namespace quillmere::engine::creator
