#include "shell/commands/creator_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/test_support/temp_dir.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/psd/reader.hpp"
#include "engine/render/template_scan.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

namespace fs = std::filesystem;
using Kind = CommandReply::Kind;

// A 200 × 100 photo: black left half and `right` on the right.
void write_photo(const fs::path& path, std::uint8_t right) {
  engine::Raster8 raster;
  raster.width = 200;
  raster.height = 100;
  raster.data.assign(200 * 100 * 4, 255);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) std::fill_n(raster.pixel(x, y), 3, std::uint8_t{0});
  for (int y = 0; y < 100; ++y)
    for (int x = 100; x < 200; ++x) std::fill_n(raster.pixel(x, y), 3, right);
  const auto png = engine::encode_png(raster);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

Json quad(double width, double height) {
  return Json::array({Json{{"x", 0}, {"y", 0}}, Json{{"x", width}, {"y", 0}}, Json{{"x", width}, {"y", height}},
                      Json{{"x", 0}, {"y", height}}});
}

class CreatorCommandsTest : public ::testing::Test, protected testing::TestServices<> {
 protected:
  CreatorCommandsTest() { register_creator_commands(registry, services); }

  CommandReply displace(const Json& request) {
    return dispatcher.dispatch_and_wait("creator_displaced_mesh", Json{{"request", request}}.dump());
  }

  // The largest distance of the mesh from the even 73 × 73 grid, in unit-square units.
  static double bend(const Json& warp) {
    double most = 0;
    for (int r = 0; r < 73; ++r)
      for (int c = 0; c < 73; ++c) {
        const Json& p = warp["points"][static_cast<std::size_t>(r * 73 + c)];
        most = std::max({most, std::abs(p["x"].get<double>() - c / 72.0), std::abs(p["y"].get<double>() - r / 72.0)});
      }
    return most;
  }

  test::TempDir data;
};

TEST_F(CreatorCommandsTest, DisplacesOverThePhotosEdgesAndFollowsAChangedPhoto) {
  const fs::path photo = data / "shirt.png";
  write_photo(photo, 255);
  const Json request{{"photoPath", photo.string()}, {"targetQuad", quad(200, 100)}, {"strength", 100}};

  const CommandReply bent = displace(request);
  ASSERT_EQ(bent.kind, Kind::Value) << bent.text;
  EXPECT_EQ(bent.value["warp"]["cols"], 73);
  EXPECT_EQ(bent.value["warp"]["rows"], 73);
  ASSERT_EQ(bent.value["warp"]["points"].size(), 73u * 73u);
  // At most value 1 × 100 px × 0.0075 = 0.75 px: 0.75 / 100 of the unit square's height.
  EXPECT_GT(bend(bent.value["warp"]), 0.001);
  EXPECT_LE(bend(bent.value["warp"]), 0.0075 + 1e-9);

  Json still = request;
  still["strength"] = 0;
  const CommandReply kept = displace(still);
  ASSERT_EQ(kept.kind, Kind::Value) << kept.text;
  EXPECT_TRUE(kept.value["warp"].is_null());

  // The same path with other pixels is a new map, not the kept one.
  write_photo(photo, 0);
  fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(5));
  const CommandReply flat = displace(request);
  ASSERT_EQ(flat.kind, Kind::Value) << flat.text;
  EXPECT_LT(bend(flat.value["warp"]), 1e-9);
}

TEST_F(CreatorCommandsTest, RefusesBadRequestsWithTheirReason) {
  const fs::path photo = data / "shirt.png";
  write_photo(photo, 255);
  const fs::path not_image = data / "notes.png";
  std::ofstream(not_image) << "not an image";
  const Json good{{"photoPath", photo.string()}, {"targetQuad", quad(200, 100)}};
  const auto with = [&](const char* key, Json value) {
    Json request = good;
    request[key] = std::move(value);
    return request;
  };
  Json huge_warp{{"cols", 1000000000}, {"rows", 4}, {"points", Json::array()}};
  Json short_warp{{"cols", 4}, {"rows", 4}, {"points", Json::array({Json{{"x", 0}, {"y", 0}}})}};
  struct Case {
    const char* label;
    Json request;
    std::string text;  // the failure's beginning
  };
  const Case cases[] = {
      {"relative photo", with("photoPath", "shirt.png"), "`photoPath` must be absolute"},
      {"missing photo", with("photoPath", (data / "gone.png").string()),
       "Cannot read '" + (data / "gone.png").string() + "'"},
      {"not an image", with("photoPath", not_image.string()), ""},
      {"three corners", with("targetQuad", Json::array({Json{{"x", 0}, {"y", 0}}})),
       "`targetQuad` must be four points {x, y}"},
      {"text corner", with("targetQuad", Json::array({"a", "b", "c", "d"})), "`targetQuad` must be four points {x, y}"},
      {"huge warp", with("warp", huge_warp), "`warp` must be {cols, rows, points}"},
      {"short warp", with("warp", short_warp), "`warp` must be {cols, rows, points}"},
      {"strength", with("strength", 300), "`strength` must be a number from 0 to 200"},
      {"collapsed",
       with("targetQuad", Json::array({Json{{"x", 5}, {"y", 5}}, Json{{"x", 5}, {"y", 5}}, Json{{"x", 5}, {"y", 5}},
                                       Json{{"x", 5}, {"y", 5}}})),
       "Cannot displace a collapsed placement."},
  };
  EXPECT_EQ(displace(Json::array()).kind, Kind::BadRequest);
  for (const auto& c : cases) {
    const CommandReply reply = displace(c.request);
    ASSERT_EQ(reply.kind, Kind::Failed) << c.label;
    EXPECT_FALSE(reply.text.empty()) << c.label;
    EXPECT_EQ(reply.text.rfind(c.text, 0), 0u) << c.label << ": " << reply.text;
  }
}

// A creator document of the 200 × 100 photo with one placement in its left
// half and a design of its own.
Json creator_document(const fs::path& photo, const fs::path& design) {
  const Json placement{
      {"id", "placement-3"},     {"label", "Chest"},     {"targetQuad", quad(90, 80)},   {"opacity", 0.94},
      {"blendMode", "multiply"}, {"displacement", true}, {"designPath", design.string()}};
  return Json{{"photoPath", photo.string()}, {"placements", Json::array({placement})}, {"alignment", "top"}};
}

TEST_F(CreatorCommandsTest, SavesATemplateThatScansWithItsPlacement) {
  const fs::path photo = data / "shirt.png", design = data / "logo.png";
  write_photo(photo, 255);
  write_photo(design, 90);
  Json request = creator_document(photo, design);
  fs::create_directories(data / "out");
  request["outputPath"] = (data / "out" / "Shirt.psd").string();
  const CommandReply saved = dispatcher.dispatch_and_wait("creator_psd_encode", Json{{"request", request}}.dump());
  ASSERT_EQ(saved.kind, Kind::Value) << saved.text;
  EXPECT_EQ(saved.value["path"], (data / "out" / "Shirt.psd").string());

  std::ifstream in(data / "out" / "Shirt.psd", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(saved.value["bytes"], bytes.size());
  const engine::TemplateScan scan = engine::scan_template(bytes, "Shirt.psd", "Shirt.psd");
  ASSERT_EQ(scan.status, "usable") << scan.unsupportedReason.value_or("");
  ASSERT_EQ(scan.placements.size(), 1u);
  EXPECT_EQ(scan.placements[0].label, "Chest");
  EXPECT_EQ(scan.placements[0].blendMode, engine::BlendMode::Multiply);
  // Displacement on: the saved warp is the displaced 73 × 73 mesh.
  const engine::psd::Document document = engine::psd::read_document(bytes);
  EXPECT_EQ(document.children[1].placedLayer->warp->deformNumCols, 73);
}

TEST_F(CreatorCommandsTest, SaveFailuresSayWhetherTheDocumentCannotBeSaved) {
  const fs::path photo = data / "shirt.png", design = data / "logo.png";
  write_photo(photo, 255);
  write_photo(design, 90);
  const auto save = [&](Json request) {
    if (!request.contains("outputPath")) request["outputPath"] = (data / "x.psd").string();
    return dispatcher.dispatch_and_wait("creator_psd_encode", Json{{"request", request}}.dump());
  };
  Json empty = creator_document(photo, design);
  empty["placements"] = Json::array();
  Json many = creator_document(photo, design);
  for (int i = 0; i < 1001; ++i) many["placements"].push_back(many["placements"][0]);
  Json twice = creator_document(photo, design);
  twice["placements"].push_back(twice["placements"][0]);
  Json relative = creator_document(photo, design);
  relative["outputPath"] = "x.psd";
  Json infinite = creator_document(photo, design);
  infinite["placements"][0]["targetQuad"][1]["x"] = 1e308 * 10;
  Json no_photo = creator_document(data / "gone.png", design);
  Json bad_mode = creator_document(photo, design);
  bad_mode["placements"][0]["blendMode"] = "dissolve";
  struct Case {
    const char* label;
    Json request;
    std::string text;
  };
  const Case cases[] = {
      {"no placement", empty, "PsdCapabilityError: At least one placement is required before saving a PSD"},
      {"blend mode", bad_mode, "PsdCapabilityError: Unsupported PSD writer blend mode \"dissolve\""},
      {"too many", many, "`placements` holds more than 1000 placements"},
      {"same id twice", twice, "`placements[1].id` repeats \"placement-3\""},
      {"relative output", relative, "`outputPath` must be an absolute file path"},
      {"infinite corner", infinite, "`placements[0].targetQuad` must be four points {x, y}"},
      {"missing photo", no_photo, "Failed to save PSD '" + (data / "x.psd").string() + "': Cannot read '"},
  };
  for (const Case& c : cases) {
    const CommandReply reply = save(c.request);
    ASSERT_EQ(reply.kind, Kind::Failed) << c.label;
    EXPECT_EQ(reply.text.rfind(c.text, 0), 0u) << c.label << ": " << reply.text;
  }
  EXPECT_FALSE(fs::exists(data / "x.psd"));
}

TEST_F(CreatorCommandsTest, ThePreviewIsServedAndReplacedByTheNext) {
  const fs::path photo = data / "shirt.png", design = data / "logo.png";
  write_photo(photo, 255);
  write_photo(design, 90);
  const Json args{{"window", "main"}, {"request", creator_document(photo, design)}};
  const CommandReply first = dispatcher.dispatch_and_wait("creator_composite", args.dump());
  ASSERT_EQ(first.kind, Kind::Value) << first.text;
  EXPECT_EQ(first.value["width"], 200);
  EXPECT_EQ(first.value["height"], 100);
  const auto stored = batches.previews().get(first.value["previewId"].get<std::string>());
  ASSERT_TRUE(stored);
  EXPECT_EQ(first.value["url"], "/previews/" + first.value["previewId"].get<std::string>());
  const engine::Raster8 image = engine::decode_image(*stored->bytes, "image/png");
  // The design (grey 90 multiplied over white) sits in the placement, the
  // photo's white half stays outside it.
  EXPECT_LT(image.pixel(60, 40)[0], 120);
  EXPECT_EQ(image.pixel(150, 40)[0], 255);

  const CommandReply second = dispatcher.dispatch_and_wait("creator_composite", args.dump());
  ASSERT_EQ(second.kind, Kind::Value) << second.text;
  EXPECT_FALSE(batches.previews().get(first.value["previewId"].get<std::string>()));
  EXPECT_TRUE(batches.previews().get(second.value["previewId"].get<std::string>()));
}

}  // namespace
}  // namespace quillmere::shell
