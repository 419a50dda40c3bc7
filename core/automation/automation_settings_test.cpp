/*
 * Checks reading and writing of the settings file against real temporary folders: what counts as
 * absent, what fails, and that text is stored unchanged or not at all.
 */
#include "core/automation/automation_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/test_support/temp_dir.hpp"

namespace quillmere::automation {
namespace {

namespace fs = std::filesystem;

TEST(AutomationSettings, MissingFileReadsAsNothingAndAFolderFails) {
  test::TempDir data;
  // Here the data folder itself is missing, not just the file, and that still reads as nothing.
  auto missing = read_automation_settings(data / "not-yet-created");
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_FALSE(missing.value().has_value());

  // A folder in the file's place exists, so it must give an error and not pass for absent
  // settings.
  fs::create_directory(data / "automation-settings.json");
  auto folder = read_automation_settings(data.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Failed to read automation settings '" + (data / "automation-settings.json").string() +
                                "': Is a directory");
}

TEST(AutomationSettings, WritesTheTextAsGivenAndRefusesWhatIsNotJson) {
  test::TempDir data;
  const fs::path file = data / "nested/automation-settings.json";
  // The shell keeps the writer's formatting and keys; defaults are the front end's.
  const std::string text = "{\n  \"version\": 1,\n  \"explorer\": {\"enabled\": false},   \"slots\": {}\n}";
  // The "nested" folder is not there yet, so the write has to create it.
  ASSERT_TRUE(write_automation_settings(data / "nested", text).ok());
  EXPECT_EQ(test::read_file(file), text);
  auto read = read_automation_settings(data / "nested");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), text);

  struct Case {
    const char* name;
    std::string json;
  };
  // The last case starts with a complete JSON value, which shows that the whole text must parse
  // and not just its beginning.
  const Case refused[] = {{"truncated", "{\"version\": "}, {"empty", ""}, {"trailing text", "{} x"}};
  for (const auto& c : refused) {
    auto written = write_automation_settings(data / "nested", c.json);
    ASSERT_FALSE(written.ok()) << c.name;
    // rfind with position 0 tests for a prefix; the parser's own reason after it is left open.
    EXPECT_EQ(written.error().rfind("Invalid automation settings JSON: ", 0), 0u) << c.name << ": " << written.error();
    EXPECT_EQ(test::read_file(file), text) << c.name << ": the file is untouched";
  }
  auto untouched = write_automation_settings(data / "elsewhere", "nope");
  EXPECT_FALSE(untouched.ok());
  EXPECT_FALSE(fs::exists(data / "elsewhere")) << "no folder is made for refused text";
  // The one entry is the settings file, counted after one successful write and three refused ones.
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "nested"), fs::directory_iterator()), 1)
      << "no temporary file is left beside the settings";
}

}  // namespace
}  // namespace quillmere::automation
