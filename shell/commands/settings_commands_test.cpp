/*
 * Runs the settings and preset commands through a real dispatcher against a temporary application
 * data folder, and compares the replies with the files left on disk. Each test is one story whose
 * steps build on the state left by the ones before, so their order matters. The first covers
 * loading, saving and refusing settings; the second covers built-in, refused, added, replaced and
 * leniently read presets.
 */
#include "shell/commands/settings_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/hardware_threads.hpp"
#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/background_runtime.hpp"
#include "shell/dedicated_command_thread.hpp"
#include "shell/dispatcher.hpp"

namespace quillmere::shell {
namespace {

namespace fs = std::filesystem;
using Kind = CommandReply::Kind;

// Member order matters. The folder exists before the environment variable that points to it, and
// the registry and both runners exist before the dispatcher that refers to them. Destruction runs
// in reverse, so the dispatcher goes first and the folder last.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  SettingsCommandsTest() { register_settings_commands(registry); }

  CommandReply call(std::string_view name, const Json& args) { return dispatcher.dispatch_and_wait(name, args.dump()); }

  test::TempDir data;
  // Points the application data lookup at the temporary folder, so the tests neither read nor
  // change the user's real settings.
  test::ScopedEnv app_data{"QUILLMERE_APP_DATA_DIR", data.path().string()};
  DedicatedCommandThread command_thread;
  BackgroundRuntime background{1};
  CommandRegistry registry;
  Dispatcher dispatcher{registry, command_thread, background};
};

TEST_F(SettingsCommandsTest, SettingsLoadNormalisedAndSaveWhole) {
  const CommandReply first = call("load_settings", Json::object());
  ASSERT_EQ(first.kind, Kind::Value) << first.text;
  EXPECT_EQ(first.value["libraryRoot"], (data / "Library").string());
  EXPECT_EQ(first.value["exportDpi"], 72);
  EXPECT_EQ(first.value["renderConcurrency"], "auto");
  // Loading creates the library folders but doesn't write settings.json; only a save does that.
  EXPECT_TRUE(fs::is_directory(data / "Library/Mockup images"));
  EXPECT_FALSE(fs::exists(data / "settings.json"));

  Json record = first.value;
  record["settingsVersion"] = 2;
  // These three values exercise normalising: text that should become a number, a concurrency far
  // above any usual limit, and a field the settings type doesn't know.
  record["exportDpi"] = "300";
  record["renderConcurrency"] = 999;
  record["futureFlag"] = true;
  const CommandReply saved = call("save_settings", {{"settings", record}});
  ASSERT_EQ(saved.kind, Kind::Value) << saved.text;
  // The limit leaves two threads free on machines with more than three: 8 threads give 6, and 4
  // give 2. With 3 or fewer it is 1, which also keeps the unsigned subtraction from wrapping.
  const unsigned most = hardware_threads() > 3 ? hardware_threads() - 2 : 1;
  EXPECT_EQ(saved.value["exportDpi"], 300);
  EXPECT_EQ(saved.value["renderConcurrency"], most);
  EXPECT_EQ(saved.value["futureFlag"], true);  // handed back, not stored
  // The file is read directly because the reply alone can't show what was stored: futureFlag is in
  // the reply but must be absent here.
  const Json on_disk = Json::parse(test::read_file(data / "settings.json"));
  EXPECT_EQ(on_disk["exportDpi"], 300);
  EXPECT_EQ(on_disk["renderConcurrency"], most);
  EXPECT_FALSE(on_disk.contains("futureFlag"));

  const CommandReply again = call("load_settings", Json::object());
  ASSERT_EQ(again.kind, Kind::Value) << again.text;
  EXPECT_EQ(again.value["exportDpi"], 300);
  EXPECT_EQ(again.value["settingsVersion"], 2);

  // Refused records change nothing on disk.
  const std::string before = test::read_file(data / "settings.json");
  Json relative = record;
  // This record has every field with the right type, so it passes the argument check and is
  // refused by the save itself, with a message for the user.
  relative["outputRoot"] = "renders";
  EXPECT_EQ(call("save_settings", {{"settings", relative}}).text, "Output folder must be an absolute path");
  Json incomplete = record;
  // A missing field is caught earlier, by the argument check, hence BadRequest. The file
  // comparison below covers both refusals.
  incomplete.erase("previewQuality");
  EXPECT_EQ(call("save_settings", {{"settings", incomplete}}).kind, Kind::BadRequest);
  EXPECT_EQ(test::read_file(data / "settings.json"), before);
}

TEST_F(SettingsCommandsTest, PresetsLoadLenientlyAndSaveByIdIntoTheWholeList) {
  const CommandReply builtins = call("load_export_presets", Json::object());
  ASSERT_EQ(builtins.kind, Kind::Value) << builtins.text;
  ASSERT_EQ(builtins.value.size(), 3u);
  EXPECT_EQ(builtins.value[2]["id"], "jpg-compressed");
  // The built-ins are answered from code; loading them must not create the file.
  EXPECT_FALSE(fs::exists(data / "export-formats.json"));

  // The id and dpi are fine, so exactly three problems are expected: the empty name, the "gif"
  // extension and the absent size mode. They come back together in one text, not just the first.
  const CommandReply refused =
      call("save_export_preset", {{"preset", {{"id", "big"}, {"name", ""}, {"extension", "gif"}, {"dpi", 300}}}});
  EXPECT_EQ(refused.kind, Kind::Failed);
  EXPECT_EQ(refused.text, "Preset name is required, Unsupported extension, Unsupported size mode");
  EXPECT_FALSE(fs::exists(data / "export-formats.json"));

  Json big = Json::parse(R"({"id": "big", "name": " Big ", "extension": "png", "dpi": 300,
    "sizeMode": "custom", "customSize": {"width": 2000, "height": 1000, "fit": "cover"}})");
  const CommandReply added = call("save_export_preset", {{"preset", big}});
  ASSERT_EQ(added.kind, Kind::Value) << added.text;
  ASSERT_EQ(added.value.size(), 4u);
  // The spaces around " Big " are trimmed, and dpiOverride is filled in although the request left
  // it out.
  EXPECT_EQ(added.value[3]["name"], "Big");
  EXPECT_EQ(added.value[3]["dpiOverride"], true);
  // The file must equal the whole reply, built-ins included, not just the added preset.
  EXPECT_EQ(Json::parse(test::read_file(data / "export-formats.json")), added.value);

  big["name"] = "Bigger";
  const CommandReply replaced = call("save_export_preset", {{"preset", big}});
  ASSERT_EQ(replaced.kind, Kind::Value) << replaced.text;
  ASSERT_EQ(replaced.value.size(), 4u);
  // Still four entries with the change at index 3: the matching id was replaced where it stood.
  EXPECT_EQ(replaced.value[3]["name"], "Bigger");

  // A file the typed reader refuses still loads.
  std::ofstream(data / "export-formats.json")
      << R"([{"id": "sq", "name": "Square", "dpi": "150", "sizeMode": "2000px"}])";
  const CommandReply lenient = call("load_export_presets", Json::object());
  ASSERT_EQ(lenient.kind, Kind::Value) << lenient.text;
  // One preset, so the built-ins are not added once a file exists. The text "150" becomes the
  // number 150, and the size mode "2000px" turns into a custom size 2000 wide.
  ASSERT_EQ(lenient.value.size(), 1u);
  EXPECT_EQ(lenient.value[0]["dpi"], 150);
  EXPECT_EQ(lenient.value[0]["customSize"]["width"], 2000);
}

}  // namespace
}  // namespace quillmere::shell
