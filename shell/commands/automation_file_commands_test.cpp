#include "shell/commands/automation_file_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/commands/shell_commands.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

namespace fs = std::filesystem;
using Kind = CommandReply::Kind;

class AutomationFileCommandsTest : public ::testing::Test, protected testing::TestServices<> {
 protected:
  AutomationFileCommandsTest() { register_all_commands(registry, services); }

  CommandReply call(std::string_view name, const Json& args) { return dispatcher.dispatch_and_wait(name, args.dump()); }

  test::TempDir data;
  test::ScopedEnv app_data{"QUILLMERE_APP_DATA_DIR", data.path().string()};
};

TEST_F(AutomationFileCommandsTest, AJobRunsThroughItsFiles) {
  const fs::path jobs = data / "automation/jobs";
  ASSERT_EQ(call("append_automation_progress", {{"jobId", "cli-1"}, {"line", "{\"type\":\"progress\"}\r\n"}}).kind,
            Kind::Value);
  EXPECT_EQ(call("is_automation_job_cancelled", {{"jobId", "cli-1"}}).value, false);
  std::ofstream(jobs / "cli-1.cancel").put('\n');
  EXPECT_EQ(call("is_automation_job_cancelled", {{"jobId", "cli-1"}}).value, true);

  const CommandReply finished = call("finish_automation_job", {{"jobId", "cli-1"}, {"ok", false}});
  ASSERT_EQ(finished.kind, Kind::Value) << finished.text;
  EXPECT_EQ(finished.value, nullptr);
  EXPECT_EQ(test::read_file(jobs / "cli-1.progress.ndjson"), "{\"type\":\"progress\"}\n");
  EXPECT_FALSE(fs::exists(jobs / "cli-1.cancel"));
  const Json marker = Json::parse(test::read_file(jobs / "cli-1.finished.json"));
  EXPECT_EQ(marker["ok"], false);
  EXPECT_GT(marker["finishedAt"].get<std::int64_t>(), 1'600'000'000'000);

  const CommandReply refused = call("append_automation_progress", {{"jobId", "a.b"}, {"line", "x"}});
  EXPECT_EQ(refused.kind, Kind::Failed);
  EXPECT_EQ(refused.text, "Automation job id 'a.b' may only contain letters, digits, '-' and '_'");
}

TEST_F(AutomationFileCommandsTest, SettingsLocationsAndDocs) {
  EXPECT_EQ(call("read_automation_settings", Json::object()).value, nullptr);
  const CommandReply bad = call("write_automation_settings", {{"json", "{"}});
  EXPECT_EQ(bad.kind, Kind::Failed);
  EXPECT_EQ(bad.text.rfind("Invalid automation settings JSON: ", 0), 0u) << bad.text;
  ASSERT_EQ(call("write_automation_settings", {{"json", "{\"version\": 1}"}}).kind, Kind::Value);
  EXPECT_EQ(call("read_automation_settings", Json::object()).value, "{\"version\": 1}");

  const CommandReply locations = call("get_automation_file_locations", Json::object());
  ASSERT_EQ(locations.kind, Kind::Value) << locations.text;
  EXPECT_EQ(locations.value["jobsDirectory"], (data / "automation/jobs").string());
  const CommandReply docs = call("read_cli_docs", Json::object());
  ASSERT_EQ(docs.kind, Kind::Value);
  EXPECT_EQ(test::read_file(data / "quillmere-cli.md"), docs.value.get<std::string>());
}

TEST_F(AutomationFileCommandsTest, FileManagerActionsInstallAndUninstall) {
  test::TempDir home;
  test::ScopedEnv home_env{"HOME", home.path().string()};
  test::ScopedEnv data_home{"XDG_DATA_HOME", std::nullopt};
  test::ScopedEnv cli{"QUILLMERE_CLI_EXE", (home / "quillmere").string()};
  std::ofstream(home / "quillmere").put('\n');

  const CommandReply before = call("get_explorer_integration_status", Json::object());
  ASSERT_EQ(before.kind, Kind::Value) << before.text;
  std::vector<std::string> keys;
  for (const auto& [key, value] : before.value.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"installed", "appExePath", "cliExePath", "registryRoots", "collectionCount"}));
  EXPECT_EQ(before.value["installed"], false);
  EXPECT_EQ(before.value["collectionCount"], 0);

  const CommandReply installed = call("install_explorer_integration", Json::object());
  ASSERT_EQ(installed.kind, Kind::Value) << installed.text;
  EXPECT_EQ(installed.value["installed"], true);
  EXPECT_TRUE(fs::exists(home / ".local/share/nautilus/scripts/Open in Quillmere"));

  const CommandReply removed = call("uninstall_explorer_integration", Json::object());
  ASSERT_EQ(removed.kind, Kind::Value) << removed.text;
  EXPECT_EQ(removed.value["installed"], false);
  EXPECT_FALSE(fs::exists(home / ".local/share/nautilus/scripts/Open in Quillmere"));
}

}  // namespace
}  // namespace quillmere::shell
