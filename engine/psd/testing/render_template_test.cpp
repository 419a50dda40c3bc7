// The test PSD writer read back by the engine's own reader: what a
// benchmark measures on a file the reader misreads is not a render.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/codec/image_decoder.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/pipeline/render_pipeline.hpp"
#include "engine/psd/descriptor.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/testing/descriptor_builder.hpp"
#include "engine/psd/testing/packbits.hpp"
#include "engine/psd/testing/render_template.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/template_scan.hpp"
#include "engine/testing/xorshift.hpp"

namespace quillmere::engine::psd::testing {
namespace {

namespace psd = engine::psd;
using psd::testing::Bytes;

std::vector<std::uint8_t> repeated(std::size_t count, std::uint8_t value) {
  return std::vector<std::uint8_t>(count, value);
}

// The cast wraps after 255, yet neighbours still differ there (255, then 0), so a row of any
// length holds no run to pack.
std::vector<std::uint8_t> counting(std::size_t count) {
  std::vector<std::uint8_t> row(count);
  for (std::size_t i = 0; i < count; ++i) row[i] = static_cast<std::uint8_t>(i);
  return row;
}

// Takes the first part by value and appends to that copy, so a caller's row stays intact and can
// be joined again in the other order.
std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PackBits, RowsDecodeToWhatWasWrittenAtTheExpectedSize) {
  std::vector<std::uint8_t> noise(1000);
  // The fixed seed gives the same row in every run, so a failure can be repeated.
  engine::testing::XorShift random(7);
  for (auto& v : noise) v = static_cast<std::uint8_t>(random() % 4);  // short runs and pairs mixed
  struct Case {
    const char* name;
    std::vector<std::uint8_t> row;
    std::size_t packed_size;  // 0: only decoded, not sized
  };
  // The sizes follow from PackBits: a run of up to 128 equal bytes takes two bytes, a literal
  // stretch of up to 128 takes one header plus its bytes. So 129 equal bytes are a run of 128 (2)
  // and a lone literal (2), 4 in all; 130 leave a literal pair (3), 5 in all; 300 are runs of 128,
  // 128 and 44, 6 in all.
  const Case cases[] = {
      {"one byte", {9}, 2},
      {"a pair stays literal", {9, 9}, 3},
      {"three equal make a run", repeated(3, 5), 2},
      {"a run of 128", repeated(128, 5), 2},
      {"a run of 129 splits", repeated(129, 5), 4},
      {"a run of 130 splits", repeated(130, 5), 5},
      {"300 equal", repeated(300, 0), 6},
      {"128 distinct", counting(128), 129},
      {"129 distinct", counting(129), 131},
      {"literal then run", joined(counting(5), repeated(10, 200)), 8},
      {"run then literal", joined(repeated(10, 200), counting(5)), 8},
      {"literal ending in a pair", joined(counting(5), {7, 7}), 8},
      {"random short runs", noise, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto packed = psd::testing::pack_bits(c.row);
    if (c.packed_size) {
      EXPECT_EQ(packed.size(), c.packed_size);
    }
    // The worst case is one header byte for every started 128 bytes of literals. The 129 distinct
    // bytes meet the bound exactly: 129 + 256 / 128 = 131.
    EXPECT_LE(packed.size(), c.row.size() + (c.row.size() + 127) / 128);

    // Through the reader: a one-layer file whose RLE channels are the row
    // forwards (red, alpha) and backwards (green, blue), on two rows.
    const auto width = static_cast<std::uint32_t>(c.row.size());
    std::vector<std::uint8_t> backwards(c.row.rbegin(), c.row.rend());
    // Each plane holds two rows, the second being the first reversed. Unless the row reads the
    // same both ways, swapped rows or a channel put in the wrong place show up as wrong pixels.
    const auto forwards_plane = joined(c.row, backwards), backwards_plane = joined(backwards, c.row);
    psd::testing::LayerSpec layer;
    layer.bottom = 2;
    layer.right = static_cast<std::int32_t>(width);
    // Channel ids are those of the PSD format: -1 is alpha, 0 red, 1 green and 2 blue. Alpha is
    // written first here but must come out last in each pixel.
    layer.channels = {psd::testing::rle_channel(-1, forwards_plane, width, 2),
                      psd::testing::rle_channel(0, forwards_plane, width, 2),
                      psd::testing::rle_channel(1, backwards_plane, width, 2),
                      psd::testing::rle_channel(2, backwards_plane, width, 2)};
    psd::testing::FileSpec file;
    file.width = width;
    file.height = 2;
    file.layers = {layer};
    psd::ReadOptions options;
    options.skipCompositeImageData = true;
    const auto document = psd::read_document(psd::testing::build_psd(file), options);
    ASSERT_EQ(document.children.size(), 1u);
    const auto& pixels = document.children[0].imageData;
    ASSERT_TRUE(pixels);
    // Four interleaved bytes per plane entry. This has to stop the test on a mismatch, because the
    // loop below reads that many bytes through a raw pointer.
    ASSERT_EQ(pixels->data.size(), forwards_plane.size() * 4);
    for (std::size_t i = 0; i < forwards_plane.size(); ++i) {
      const std::uint8_t* p = pixels->data.data() + i * 4;
      ASSERT_EQ(p[0], forwards_plane[i]) << "at " << i;
      ASSERT_EQ(p[1], backwards_plane[i]) << "at " << i;
      ASSERT_EQ(p[2], backwards_plane[i]) << "at " << i;
      ASSERT_EQ(p[3], forwards_plane[i]) << "at " << i;
    }
  }
}

TEST(DescriptorBuilder, EveryValueReadsBack) {
  using namespace psd::testing;
  // The json field is the exact text the value must dump to after reading, so it pins the number
  // type as well: a double gives 300.0, an integer 3.
  struct Case {
    const char* key;
    DescriptorValue value;
    const char* json;
  };
  const Case cases[] = {
      {"doub", number_value(-2.5), "-2.5"},
      {"long", integer_value(-7), "-7"},
      {"bool", bool_value(true), "true"},
      {"TEXT", text_value(u"Your Design"), R"("Your Design")"},
      {"enum", enum_value("warpStyle", "warpNone"), R"({"type":"warpStyle","enum":"warpNone"})"},
      {"UntF", unit_value("#Rsl", 300), R"({"units":"#Rsl","value":300.0})"},
      {"tdta", data_value({1, 2, 3}), R"({"bytes":3})"},
      {"VlLs", number_list_value({1, 2}), "[1.0,2.0]"},
      {"mixed list", list_value({integer_value(1), text_value(u"a")}), R"([1,"a"])"},
      {"Objc", object_value(Descriptor("Pnt ").add("Wdth", number_value(4))), R"({"_class":"Pnt ","Wdth":4.0})"},
      {"a long key", integer_value(3), "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The tested value sits between the class and a known last entry. If it were written too short
    // or too long, the reader would lose its place and miss "next" or leave bytes over.
    const Bytes bytes = Descriptor("nonAffineClass").add(c.key, c.value).add("next", integer_value(1)).bytes();
    psd::ByteReader reader(bytes.data);
    const psd::Json read = psd::read_descriptor(reader);
    EXPECT_EQ(read["_class"], "nonAffineClass");
    EXPECT_EQ(read[c.key].dump(), c.json);
    EXPECT_EQ(read["next"], 1);  // the value took exactly its own bytes
    EXPECT_EQ(reader.remaining(), 0u);
  }
}

// Builds the template once for all tests of the suite. They share the one buffer and must only
// read it, or the outcome would depend on their order.
class RenderTemplate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bytes_ = new std::vector<std::uint8_t>(make_render_template(kWidth, kHeight)); }
  static void TearDownTestSuite() {
    delete bytes_;
    bytes_ = nullptr;
  }

  static constexpr std::uint32_t kWidth = 400, kHeight = 300;
  static std::vector<std::uint8_t>* bytes_;
};

std::vector<std::uint8_t>* RenderTemplate::bytes_ = nullptr;

TEST_F(RenderTemplate, ScansAsUsableWithItsPerspectiveQuad) {
  const auto scan = engine::scan_template(*bytes_, "/t/render.psd", "render.psd");
  ASSERT_EQ(scan.status, "usable") << scan.unsupportedReason.value_or("");
  EXPECT_EQ(scan.width, kWidth);
  EXPECT_EQ(scan.height, kHeight);
  // Must hold before the first placement is taken below.
  ASSERT_EQ(scan.placements.size(), 1u);
  const auto& placement = scan.placements[0];
  EXPECT_EQ(placement.label, "Design");
  // The quad is flat, x before y for each corner: corner 2 is at entries 4 and 5.
  const auto quad = render_template_quad(kWidth, kHeight);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(placement.targetQuad[i].x, quad[2 * i]) << "corner " << i;
    EXPECT_DOUBLE_EQ(placement.targetQuad[i].y, quad[2 * i + 1]) << "corner " << i;
  }
}

TEST_F(RenderTemplate, LayersAsBuilt) {
  const auto document = psd::read_document(*bytes_);
  struct Expected {
    const char* name;
    const char* blend_mode;
    double opacity;
    bool clipping, mask, placed;
  };
  // Listed bottom to top, the order of the document's children. Opacity is stored in a byte: 70 %
  // of 255 is 178.5, kept as 178, so Glare reads back as 178/255, while Shadow's 0.8 is exactly
  // 204/255.
  const Expected expected[] = {
      {"Background", "normal", 1, false, false, false},      {"Shadow", "multiply", 0.8, false, true, false},
      {"Design", "normal", 1, false, false, true},           {"Shading", "multiply", 1, true, false, false},
      {"Glare", "screen", 178 / 255.0, false, false, false}, {"Vignette", "normal", 1, false, false, false},
  };
  ASSERT_EQ(document.children.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& layer = document.children[i];
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(layer.name, e.name);
    EXPECT_EQ(engine::blend_mode_name(layer.blendMode), e.blend_mode);
    EXPECT_DOUBLE_EQ(layer.opacity, e.opacity);
    EXPECT_EQ(layer.clipping, e.clipping);
    EXPECT_EQ(layer.mask.has_value(), e.mask);
    // The mask is tested first because its pixels can only be reached through a mask that is
    // present. For layers without one, both sides are false.
    EXPECT_EQ(layer.mask && layer.mask->imageData.has_value(), e.mask);
    EXPECT_EQ(layer.placedLayer.has_value(), e.placed);
  }
}

TEST_F(RenderTemplate, SmartObjectContentIsTheEmbeddedPngOfItsSize) {
  const auto document = psd::read_document(*bytes_);
  // Index 2 is "Design", above Background and Shadow.
  const auto& placed = document.children[2].placedLayer;
  ASSERT_TRUE(placed && placed->id && placed->width && placed->height);
  ASSERT_EQ(document.linkedFiles.size(), 1u);
  const auto& file = document.linkedFiles[0];
  EXPECT_EQ(file.kind, "liFD");
  // The shared id is what ties the placed layer to its embedded file.
  EXPECT_EQ(file.id, *placed->id);
  EXPECT_EQ(file.name, "Your Design.png");
  const auto content = engine::decode_image(file.data, "image/png");
  EXPECT_EQ(content.width, *placed->width);
  EXPECT_EQ(content.height, *placed->height);
}

TEST_F(RenderTemplate, MergedImageIsTheComposite) {
  const auto document = psd::read_document(*bytes_);
  ASSERT_TRUE(document.imageData);
  const auto& merged = *document.imageData;
  const auto composite = engine::composite_document(document);
  ASSERT_EQ(merged.width, kWidth);
  ASSERT_EQ(merged.height, kHeight);
  // Sizes come first: the three-iterator std::equal below reads as many bytes from the composite
  // as the merged image has.
  ASSERT_EQ(merged.data.size(), composite.data.size());
  EXPECT_TRUE(std::equal(merged.data.begin(), merged.data.end(), composite.data.begin()));
}

// The generated mockup keeps layers below its smart object: a prepared
// template composites them once, and every render from there gives the
// bytes a render of the whole stack gives, for each pasting mode, format
// and thread count.
TEST(PreparedRenderTemplate, RendersFromTheReusedBaseAsFromTheWholeStack) {
  const auto file = make_render_template(400, 300);
  engine::Raster8 design;
  design.width = 90, design.height = 60;
  design.data.resize(static_cast<std::size_t>(design.width) * design.height * 4);
  engine::testing::XorShift random(3);
  // Alpha is random too, so the design has partly transparent pixels and blending with the base
  // matters.
  for (auto& v : design.data) v = static_cast<std::uint8_t>(random());
  engine::DesignInputs inputs;
  inputs.primary = engine::DesignInput{engine::encode_png(design), "image/png", "design.png"};
  for (unsigned threads : {1u, 2u}) {
    // Declared before the executor and both templates, so it is destroyed after them.
    engine::EngineContext context(threads);
    const engine::Executor executor = context.executor();
    const auto reused = engine::prepare_template(file, "t.psd", "t.psd", executor, true);
    const auto whole = engine::prepare_template(file, "t.psd", "t.psd", executor, false);
    // Without a stored base, the comparisons below would set two whole-stack renders side by side
    // and prove nothing about reuse.
    ASSERT_NE(reused->base(), nullptr);
    // The end is exclusive: children 0 and 1 are in the base, and 2, the smart object, is the
    // first layer drawn on each render.
    EXPECT_EQ(reused->base_end(), 2u);  // Background and Shadow
    for (const char* mode : {"fullBleed", "contentFit", "contentFill", "preserve"})
      for (const char* extension : {"png", "jpg"}) {
        engine::RenderSettings settings;
        settings.modes.fallback = {mode, "top"};
        settings.exportFormat.extension = extension;
        // Decodes the design anew on each call, so the two renders share no decoded pixels. The
        // result is the encoded file, which means the encoders must also give equal bytes for
        // equal pixels.
        const auto render = [&](const engine::PreparedTemplate& prepared) {
          return engine::render_designs(prepared, engine::decode_designs(inputs, executor), settings, executor).bytes;
        };
        // The same two templates serve all eight mode and format pairs, so a render that altered
        // the stored base would show in a later one.
        EXPECT_TRUE(render(*reused) == render(*whole)) << mode << " " << extension << " " << threads;
      }
  }
}

}  // namespace
}  // namespace quillmere::engine::psd::testing
