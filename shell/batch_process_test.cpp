// A staged render batch through the bridge of a real serve-mode desktop, on
// a library made of shared real-world templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/test_support/temp_dir.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/psd/testing/fixtures.hpp"
#include "engine/render/testing/rasters.hpp"
#include "shell/testing/desktop_process.hpp"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using shell::testing::EventTail;
using shell::testing::ServingDesktop;
using namespace std::chrono_literals;

// Makes the parent folders first, since opening a stream does not create them. The temporary
// stream closes at the end of its statement, so the file is complete on return.
void write_png(const fs::path& path, std::array<std::uint8_t, 4> colour) {
  fs::create_directories(path.parent_path());
  const auto bytes = engine::encode_png(engine::testing::filled(48, 48, colour));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The file name doubles as the id, so designs in one selection need different file names.
Json design(const fs::path& path) {
  return Json{{"id", path.filename().string()}, {"path", path.string()}, {"name", path.filename().string()}};
}

TEST(BatchThroughTheBridge, StagedBatchPreviewsThenWritesEveryImage) {
  REQUIRE_FIXTURES(fixtures);
  test::TempDir data, scratch;
  // Symbolic links in the temporary path are resolved once, here, so every path built from root
  // has the same spelling.
  const fs::path root = fs::canonical(scratch.path());
  const fs::path mockups = root / "Library/Mockups", out = root / "out";
  // "Tees": two single-placement templates; "Multi": one with three.
  fs::create_directories(mockups / "Tees");
  fs::create_directories(mockups / "Multi");
  // Both sources are called smartobject-layer.psd; the copies get names of their own, which the
  // output file names are later checked against.
  fs::copy_file(*fixtures / "psd-tools/layers/smartobject-layer.psd", mockups / "Tees/Front.psd");
  fs::copy_file(*fixtures / "psd-tools/layers-minimal/smartobject-layer.psd", mockups / "Tees/Back.psd");
  fs::copy_file(*fixtures / "psd-tools/placedLayer.psd", mockups / "Multi/Placed.psd");
  const fs::path red = root / "Library/Designs/Red Logo.png", blue = root / "Library/Designs/blue.png";
  write_png(red, {220, 20, 20, 255});
  write_png(blue, {20, 20, 220, 255});

  // Declared after the temporary folders, so it is destroyed before they are.
  ServingDesktop desktop(data.path());
  auto res = desktop.call("load_settings", Json::object());
  ASSERT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
  Json settings = Json::parse(res->body);
  // Only the output folder changes; the rest of the loaded settings goes back as it came.
  settings["outputRoot"] = out.string();
  res = desktop.call("save_settings", {{"settings", settings}});
  ASSERT_EQ(res->status, 200) << res->body;

  // Opened before the batch starts, so that its first events are not missed, and for the same
  // window the batch is started from.
  EventTail events(desktop, "main");
  const auto mockup = [&](const char* set, const char* file, std::vector<std::string> placements) {
    return Json{{"path", (mockups / set / file).string()},
                {"name", file},
                {"setPath", (mockups / set).string()},
                {"placementIds", placements}};
  };
  // The first slot holds two designs and the others one each. Two designs on each of three mockups
  // make the 6 images expected below.
  const Json selection = {{"slots", {{design(red), design(blue)}, {design(red)}, {design(blue)}}},
                          {"mockups",
                           {mockup("Multi", "Placed.psd", {"placement-1", "placement-2", "placement-3"}),
                            mockup("Tees", "Back.psd", {"placement-1"}), mockup("Tees", "Front.psd", {"placement-1"})}},
                          {"presetId", "amazon-png-300"}};

  // Refusals come back as the batch's alert texts.
  Json empty = selection;
  // One slot with no designs in it, set on a copy so that the real selection stays usable.
  empty["slots"] = Json::array({Json::array()});
  res = desktop.call("start_render_batch", {{"window", "main"}, {"selection", empty}, {"preset", nullptr}});
  EXPECT_EQ(res->body, "Add at least one design image first.");
  // A selection that is a string instead of an object must be refused too.
  res = desktop.call("start_render_batch", {{"window", "main"}, {"selection", "x"}, {"preset", nullptr}});
  EXPECT_NE(res->status, 200);

  res = desktop.call("start_render_batch", {{"window", "main"}, {"selection", selection}, {"preset", nullptr}});
  ASSERT_EQ(res->status, 200) << res->body;
  // The count arrives as a JSON string, hence "6" and not 6.
  EXPECT_EQ(Json::parse(res->body)["plannedImages"], "6");

  // Previews are served from memory, only with the session's token.
  ASSERT_TRUE(events.wait_for(
      [](const auto& all) {
        return std::any_of(all.begin(), all.end(), [](const Json& e) { return e["event"] == "render-batch-preview"; });
      },
      60s));
  // The first preview's address is kept and asked for again after the batch and after the release,
  // to follow how long one image is held.
  const std::string url = events.named("render-batch-preview")[0]["url"];
  auto preview = desktop.get(url);
  ASSERT_TRUE(preview);
  if (preview->status == 200) {  // unless already written and released
    EXPECT_EQ(preview->get_header_value("Content-Type"), "image/png");
    // A PNG file starts with a byte outside ASCII, followed by the letters PNG, so the check skips
    // the first byte.
    EXPECT_EQ(preview->body.substr(1, 3), "PNG");
  }
  // The same address asked for without the token, which must be refused whether or not the preview
  // is still held.
  EXPECT_EQ(desktop.get(url, false)->status, 401);

  ASSERT_TRUE(events.wait_for(
      [](const auto& all) {
        return std::any_of(all.begin(), all.end(), [](const Json& e) { return e["event"] == "render-batch-finished"; });
      },
      120s));
  const Json finished = events.named("render-batch-finished")[0];
  // A failed batch also ends with this event, carrying an error, so its arrival alone does not
  // prove success.
  EXPECT_FALSE(finished.contains("error")) << finished.dump();
  ASSERT_EQ(finished["results"].size(), 4u) << finished.dump();
  for (const auto& result : finished["results"]) EXPECT_EQ(result["status"], "success") << result.dump();

  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(out))
    if (entry.is_regular_file()) written.push_back(fs::relative(entry.path(), out).string());
  // Directory iteration has no set order, so the list is sorted before it is read by index.
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written.size(), 6u);
  // The folder comes from the design and the file name from set and template: "Red Logo.png" on
  // Tees/Back.psd gives red-logo/tees__back.png. Everything under red-logo sorts after blue's
  // images, which puts the two Tees files last.
  EXPECT_EQ(written[4], "red-logo/tees__back.png");
  EXPECT_EQ(written[5], "red-logo/tees__front.png");
  EXPECT_EQ(events.named("render-batch-items")[0]["items"].size(), 6u);
  EXPECT_EQ(events.named("render-batch-written").size(), 6u);
  const auto stages = events.named("render-batch-stage");
  // Exactly two stage events, preview before write; a repeated stage would fail here.
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_EQ(stages[0]["stage"], "preview");
  EXPECT_EQ(stages[1]["stage"], "write");
  // The last written previews stay until the window lets them go.
  EXPECT_EQ(desktop.get(url)->status, 200) << "a written image's preview waits for the window";
  res = desktop.call("release_render_previews", {{"window", "main"}});
  ASSERT_EQ(res->status, 200) << res->body;
  // The address that answered 200 just before the release now gives 404, so the release is what
  // dropped the image.
  EXPECT_EQ(desktop.get(url)->status, 404) << "released by the window";

  // Deleting a written file tells every window that the generated files changed.
  const std::size_t changes = events.named("generated-files-changed").size();
  EXPECT_EQ(changes, 1u) << "the batch's end";
  res = desktop.call("delete_rendered_file",
                     {{"outputRoot", out.string()}, {"path", (out / "red-logo/tees__back.png").string()}});
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_FALSE(fs::exists(out / "red-logo/tees__back.png"));
  // The event reaches the tail separately from the call's answer, so the test waits for it instead
  // of counting at once: one from the batch and one from the deletion make 2.
  EXPECT_TRUE(events.wait_for(
      [](const auto& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const Json& e) { return e["event"] == "generated-files-changed"; }) == 2;
      },
      10s));
}

}  // namespace
}  // namespace quillmere
