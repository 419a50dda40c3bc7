#include "shell/commands/shell_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

using Kind = CommandReply::Kind;

// Records what would have been handed to the system.
class RecordingOpener final : public Opener {
 public:
  Outcome<void> open_url(const std::string& url) override { return record("url " + url); }
  Outcome<void> open_path(const std::string& path) override { return record("open " + path); }
  Outcome<void> reveal_path(const std::string& path) override { return record("reveal " + path); }

  std::vector<std::string> calls;
  std::string failure;  // when set, every call fails with it

 private:
  Outcome<void> record(std::string call) {
    calls.push_back(std::move(call));
    if (!failure.empty()) return Failure{failure};
    return {};
  }
};

class ShellCommandsTest : public ::testing::Test, protected testing::TestServices<RecordingOpener> {
 protected:
  ShellCommandsTest() { register_all_commands(registry, services); }

  CommandReply call(std::string_view name, const Json& args) { return dispatcher.dispatch_and_wait(name, args.dump()); }
};

TEST_F(ShellCommandsTest, OpenUrlAcceptsOnlyWebLinks) {
  struct Case {
    std::string url;
    std::string opened;  // empty: refused
  };
  const Case cases[] = {
      {"http://example.com/a", "http://example.com/a"},
      {"  https://example.com/Path?q=1 \n", "https://example.com/Path?q=1"},
      {"HTTPS://Example.COM/X", "HTTPS://Example.COM/X"},
      {"HtTp://x", "HtTp://x"},
      {"ftp://x", ""},
      {"", ""},
      {"   ", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"http:/x", ""},
      {"mailto:a@b.c", ""},
      {" xhttp://a", ""},
  };
  for (const auto& c : cases) {
    opener.calls.clear();
    const CommandReply reply = call("open_url", {{"url", c.url}});
    if (c.opened.empty()) {
      EXPECT_EQ(reply.kind, Kind::Failed) << c.url;
      EXPECT_EQ(reply.text, "Only http and https links can be opened") << c.url;
      EXPECT_TRUE(opener.calls.empty()) << c.url;
    } else {
      EXPECT_EQ(reply.kind, Kind::Value) << c.url << ": " << reply.text;
      EXPECT_TRUE(reply.value.is_null());
      EXPECT_EQ(opener.calls, std::vector<std::string>{"url " + c.opened});
    }
  }
}

TEST_F(ShellCommandsTest, PathsGoToTheSystemUncheckedAndOpenerFailuresPassThrough) {
  EXPECT_EQ(call("open_path", {{"path", "/missing/file.psd"}}).kind, Kind::Value);
  EXPECT_EQ(call("reveal_path", {{"path", "relative/x.png"}}).kind, Kind::Value);
  EXPECT_EQ(opener.calls, (std::vector<std::string>{"open /missing/file.psd", "reveal relative/x.png"}));

  opener.failure = "no application is registered for this file";
  for (const char* command : {"open_path", "reveal_path"}) {
    const CommandReply reply = call(command, {{"path", "/a"}});
    EXPECT_EQ(reply.kind, Kind::Failed) << command;
    EXPECT_EQ(reply.text, opener.failure) << command;
  }
  const CommandReply reply = call("open_url", {{"url", "https://a"}});
  EXPECT_EQ(reply.text, opener.failure);
}

TEST_F(ShellCommandsTest, AppendDebugLogWritesOnlyWhenSwitchedOn) {
  test::TempDir dir;
  test::ScopedEnv data("QUILLMERE_APP_DATA_DIR", dir.path().string());
  {
    test::ScopedEnv off("QUILLMERE_DEBUG_LOG", std::nullopt);
    EXPECT_EQ(call("append_debug_log", {{"event", "app.start"}, {"payload", nullptr}}).kind, Kind::Value);
    EXPECT_FALSE(std::filesystem::exists(dir / "logs"));
  }
  test::ScopedEnv on("QUILLMERE_DEBUG_LOG", "TRUE");
  EXPECT_EQ(call("append_debug_log", {{"event", "app.start"}, {"payload", nullptr}}).kind, Kind::Value);
  const std::string line = test::read_file(dir / "logs/debug.log");
  EXPECT_EQ(line.rfind(R"({"event":"app.start","payload":null,"timestampMs":)", 0), 0u) << line;
}

TEST_F(ShellCommandsTest, DetectRenderConcurrencyIsAtLeastOne) {
  const CommandReply reply = call("detect_render_concurrency", Json::object());
  ASSERT_EQ(reply.kind, Kind::Value);
  ASSERT_TRUE(reply.value.is_number_integer());
  EXPECT_GE(reply.value.get<int>(), 1);
}

// Waits until the command thread has run everything queued before now.
void settle(TaskRunner& runner) {
  std::promise<void> done;
  runner.post([&] { done.set_value(); });
  done.get_future().wait();
}

TEST_F(ShellCommandsTest, CloseAutomationWindowDestroysItOnTheCommandThread) {
  windows.open = {"main", "automation"};
  const CommandReply reply = call("close_automation_window", Json::object());
  EXPECT_EQ(reply.kind, Kind::Value);
  EXPECT_TRUE(reply.value.is_null());
  settle(command_thread);
  EXPECT_EQ(windows.log, std::vector<std::string>{"destroy automation"});
  EXPECT_FALSE(windows.exists("automation"));
  EXPECT_TRUE(windows.exists("main"));
}

TEST_F(ShellCommandsTest, ResizeAutomationWindowSetsItsHeightOnTheCommandThreadOrRefusesBadHeights) {
  struct Case {
    Json height;
    std::string refusal;  // empty: resized
  };
  const std::string bounds = "The window height must be a whole number of pixels from 1 to 100000";
  const Case cases[] = {
      {640, ""}, {1, ""}, {100000, ""}, {0, bounds}, {-360, bounds}, {100001, bounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height.dump());
    windows.log.clear();
    const CommandReply reply = call("resize_automation_window", {{"height", c.height}});
    settle(command_thread);
    if (c.refusal.empty()) {
      EXPECT_EQ(reply.kind, Kind::Value);
      EXPECT_TRUE(reply.value.is_null());
      EXPECT_EQ(windows.log, std::vector<std::string>{"set-height automation " + c.height.dump()});
    } else {
      EXPECT_EQ(reply.text, c.refusal);
      EXPECT_TRUE(windows.log.empty());
    }
  }
  EXPECT_NE(call("resize_automation_window", {{"height", 360.5}}).kind, Kind::Value);
}

TEST_F(ShellCommandsTest, OpenMainWindowFromPopupRecreatesMainThenTellsOnlyMain) {
  auto automation = events.subscribe("automation");
  EXPECT_EQ(call("open_main_window_from_popup", Json::object()).kind, Kind::Value);
  settle(command_thread);
  EXPECT_EQ(windows.log, std::vector<std::string>{"ensure main"});
  // The recreated window connects after the event was sent and still gets it.
  auto main = events.subscribe("main");
  auto message = main->next(std::chrono::seconds(1));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->json, R"({"event":"automation-open-settings","payload":null})");
  EXPECT_FALSE(automation->next(std::chrono::milliseconds(50)));
}

TEST_F(ShellCommandsTest, OpenMainWindowFromPopupIgnoresACreationFailure) {
  windows.failing = {"main"};
  EXPECT_EQ(call("open_main_window_from_popup", Json::object()).kind, Kind::Value);
  settle(command_thread);
  EXPECT_TRUE(events.subscribe("main")->next(std::chrono::seconds(1)));
}

TEST_F(ShellCommandsTest, WindowCommandsReportAStoppedUserInterfaceThread) {
  command_thread.stop();
  EXPECT_EQ(call("close_automation_window", Json::object()).text,
            "Failed to close the processing window: the user-interface thread has stopped");
  EXPECT_EQ(call("open_main_window_from_popup", Json::object()).text,
            "Failed to open the Quillmere settings: the user-interface thread has stopped");
  EXPECT_EQ(call("resize_automation_window", {{"height", 480}}).text,
            "Failed to resize the processing window: the user-interface thread has stopped");
}

}  // namespace
}  // namespace quillmere::shell
