/*
 * Tests the commands that empty the launch queues and the one that resolves automation input
 * paths, by sending each through the dispatcher as JSON text, as a window would. The queue test
 * fills the shared pending object directly and then takes from it twice. The path test works on
 * real files in a temporary folder.
 */
#include "shell/commands/launch_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/test_support/automation_jobs.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

using Kind = CommandReply::Kind;

// The registry, services, dispatcher and pending queues come from the base classes, which are
// built before this constructor body runs, so the commands can be registered here.
class LaunchCommandsTest : public ::testing::Test, protected testing::TestServices<> {
 protected:
  LaunchCommandsTest() { register_launch_commands(registry, services); }
  CommandReply call(std::string_view name, const Json& args) { return dispatcher.dispatch_and_wait(name, args.dump()); }
};

TEST_F(LaunchCommandsTest, TakingAQueueHandsItOverOnce) {
  pending.append_jobs({test::render_job("a"), test::render_job("b")});
  // The same path appears twice on purpose: the reply must hold both, so the queue may not drop
  // duplicates.
  pending.append_open_paths({"/x.psd", "/x.psd"});

  CommandReply reply = call("take_automation_jobs", Json::object());
  ASSERT_EQ(reply.kind, Kind::Value);
  ASSERT_EQ(reply.value.size(), 2u);
  EXPECT_EQ(reply.value[0], to_json(test::render_job("a")));
  EXPECT_EQ(reply.value[1]["id"], "b");
  // A second take answers with an empty array, not null and not an error.
  EXPECT_EQ(call("take_automation_jobs", Json::object()).value, Json::array());

  EXPECT_EQ(call("take_pending_open_paths", Json::object()).value, Json::array({"/x.psd", "/x.psd"}));
  EXPECT_EQ(call("take_pending_open_paths", Json::object()).value, Json::array());
}

TEST_F(LaunchCommandsTest, InputPathsResolveByKind) {
  test::TempDir dir;
  std::ofstream(dir / "t.psd") << "x";
  std::ofstream(dir / "d.png") << "x";
  const std::string folder = dir.path().string();
  struct Case {
    std::string kind;
    Json want;  // the list, or the failure text
  };
  // Kinds match exactly, so "Designs" with a capital is refused. For designs the PSD is left out;
  // for library both files come back, d.png before t.psd.
  const Case cases[] = {
      {"designs", Json::array({folder + "/d.png"})},
      {"library", Json::array({folder + "/d.png", folder + "/t.psd"})},
      {"Designs", "Unknown input kind 'Designs' (expected 'designs' or 'library')"},
      {"", "Unknown input kind '' (expected 'designs' or 'library')"},
  };
  for (const Case& c : cases) {
    const CommandReply reply =
        call("resolve_automation_input_paths", {{"paths", {folder}}, {"recursive", false}, {"kind", c.kind}});
    if (c.want.is_string()) {
      EXPECT_EQ(reply.text, c.want.get<std::string>()) << c.kind;
    } else {
      ASSERT_EQ(reply.kind, Kind::Value) << c.kind << ": " << reply.text;
      EXPECT_EQ(reply.value, c.want) << c.kind;
    }
  }
  // One existing and one missing path: the call reports the missing one by name and does not skip
  // it.
  const CommandReply missing =
      call("resolve_automation_input_paths",
           {{"paths", {folder + "/d.png", folder + "/gone"}}, {"recursive", true}, {"kind", "designs"}});
  EXPECT_EQ(missing.text, "Input path '" + folder + "/gone' does not exist");
}

}  // namespace
}  // namespace quillmere::shell
