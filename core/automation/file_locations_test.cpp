/*
 * Checks how the tool's path is chosen and what gathering the locations does on disk. The first
 * test passes the override as an argument. The second sets the environment variable and works in a
 * temporary folder, so it covers the route from variable to JSON record, and then tries a data
 * folder that cannot be made.
 */
#include "core/automation/file_locations.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/automation/cli_docs.hpp"
#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::automation {
namespace {

namespace fs = std::filesystem;

TEST(FileLocations, CommandLineToolPath) {
  struct Case {
    const char* name;
    fs::path app_exe;
    std::optional<std::string> configured;
    std::string want;
  };
  // The blank and empty overrides must give the same result as no override at all.
  const Case cases[] = {
      {"beside the application", "/opt/q/bin/quillmere-desktop", std::nullopt, "/opt/q/bin/quillmere"},
      {"configured value trimmed", "/opt/q/bin/quillmere-desktop", "  /usr/local/bin/qm \n", "/usr/local/bin/qm"},
      {"blank value ignored", "/opt/q/bin/quillmere-desktop", " \t", "/opt/q/bin/quillmere"},
      {"empty value ignored", "/opt/q/bin/quillmere-desktop", "", "/opt/q/bin/quillmere"},
      {"executable without a folder", "quillmere-desktop", std::nullopt, "quillmere"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli_executable_path(c.app_exe, c.configured).string(), c.want) << c.name;
}

TEST(FileLocations, WritesTheDocumentationAndNamesEveryPath) {
  test::TempDir temp;
  // Neither "fresh" nor "data" exists yet, so the parent folder has to be created too.
  const fs::path data = temp / "fresh/data";
  test::ScopedEnv cli("QUILLMERE_CLI_EXE", " /tools/quillmere ");
  auto found = automation_file_locations(data);
  ASSERT_TRUE(found.ok()) << found.error();

  const Json record = to_json(found.value());
  std::vector<std::string> keys;
  // Keys are gathered in iteration order, so the comparison checks their order as well as their
  // names.
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"directory", "automationSettingsPath", "jobsDirectory", "cliDocsPath",
                                            "cliExePath", "appExePath"}));
  EXPECT_EQ(record["directory"], data.string());
  EXPECT_EQ(record["automationSettingsPath"], (data / "automation-settings.json").string());
  EXPECT_EQ(record["jobsDirectory"], (data / "automation/jobs").string());
  EXPECT_EQ(record["cliDocsPath"], (data / "quillmere-cli.md").string());
  EXPECT_EQ(record["cliExePath"], "/tools/quillmere");
  // The running executable is the test program itself. Its folder depends on the build, so only
  // the file name is compared.
  EXPECT_EQ(fs::path(record["appExePath"].get<std::string>()).filename(), "quillmere_automation_tests");

  EXPECT_EQ(test::read_file(data / "quillmere-cli.md"), cli_docs_text());
  EXPECT_FALSE(fs::exists(data / "automation")) << "the job-files folder is named, not created";

  // A data folder that cannot be created (a file stands in its way).
  { std::ofstream(temp / "blocker") << "x"; }
  auto blocked = automation_file_locations(temp / "blocker/data");
  ASSERT_FALSE(blocked.ok());
  // rfind with position 0 tests for a prefix; the system's reason after it is left open.
  EXPECT_EQ(
      blocked.error().rfind("Failed to create app data directory '" + (temp / "blocker/data").string() + "': ", 0), 0u)
      << blocked.error();
}

}  // namespace
}  // namespace quillmere::automation
