/*
 * Table-driven checks of the tool's rules: how arguments become a CommandLine, which exit status
 * an error code gives, which wait limits are accepted, and how automation settings are read,
 * changed and reset. Most rows pair an input with the expected answer, and a loop runs them
 * through the function under test. Refusals are checked by error code, and for arguments also by a
 * part of the message. The inputs are literals and the tests share no state.
 */
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include "cli/settings_command.hpp"
#include "cli/wait_limits.hpp"

namespace quillmere::cli {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ReadsEachCommandAndItsOptions) {
  auto render = [] {
    CommandLine line;
    line.command = "render";
    line.inputs = {"a.png", "designs"};
    line.collection = "Shirts";
    line.sets = {"Mugs", "/tmp/psds"};
    line.format = "etsy-jpg-300";
    line.output = "out";
    line.json = true;
    line.progress_json = true;
    return line;
  }();
  // Builds an expected line from the defaults plus the given change. CommandLine's defaulted ==
  // compares every field, so a row also fails when the parser fills in something the row does not
  // mention.
  auto with = [](std::string command, auto change) {
    CommandLine line;
    line.command = std::move(command);
    change(line);
    return line;
  };
  auto nothing = [](CommandLine&) {};
  struct Case {
    Args args;
    CommandLine expected;
  };
  // In the first row 'designs' after --json is still an input, because --json takes no value, and
  // --set adds up in order whether written with a space or with '='. After '--' even
  // '--odd-name.png' is an input. 'settings --help' is valid without a subcommand and keeps the
  // group name as its topic.
  const Case cases[] = {
      {{"render", "a.png", "--collection", "Shirts", "--set", "Mugs", "--set=/tmp/psds", "--format", "etsy-jpg-300",
        "--output", "out", "--json", "designs", "--progress-json"},
       render},
      {{"render", "--set", "Mugs", "--", "--odd-name.png"},
       with("render",
            [](CommandLine& l) {
              l.inputs = {"--odd-name.png"};
              l.sets = {"Mugs"};
            })},
      {{"import", "a.psd", "b"},
       with("import",
            [](CommandLine& l) {
              l.inputs = {"a.psd", "b"};
            })},
      {{"library", "add", "x.png", "--to", "design-images"},
       with("library add",
            [](CommandLine& l) {
              l.inputs = {"x.png"};
              l.target = "design-images";
            })},
      {{"library", "list", "--json"}, with("library list", [](CommandLine& l) { l.json = true; })},
      {{"collections", "list"}, with("collections list", nothing)},
      {{"formats", "list"}, with("formats list", nothing)},
      {{"settings", "list"}, with("settings list", nothing)},
      {{"settings", "get", "version"}, with("settings get", [](CommandLine& l) { l.key = "version"; })},
      {{"settings", "set", "explorer.autoClose", "false"},
       with("settings set",
            [](CommandLine& l) {
              l.key = "explorer.autoClose";
              l.value = "false";
            })},
      {{"settings", "unset", "syncedAt"}, with("settings unset", [](CommandLine& l) { l.key = "syncedAt"; })},
      {{"settings", "reset"}, with("settings reset", nothing)},
      {{"docs"}, with("docs", nothing)},
      {{"--version"}, with("version", nothing)},
      {{"--help"}, with("help", nothing)},
      {{"render", "--help"}, with("help", [](CommandLine& l) { l.help_topic = "render"; })},
      {{"library", "add", "--help"}, with("help", [](CommandLine& l) { l.help_topic = "library add"; })},
      {{"settings", "--help"}, with("help", [](CommandLine& l) { l.help_topic = "settings"; })},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.args);
    // Ends the whole test, not just this row, because value() below needs a parsed line. The label
    // reads args[0], so a row here needs at least one argument.
    ASSERT_TRUE(parsed) << c.args[0] << ": " << parsed.error().message;
    EXPECT_EQ(parsed.value(), c.expected) << c.args[0];
  }
}

TEST(CommandLine, RefusesBadArgumentsAsInvalidArgs) {
  struct Case {
    Args args;
    std::string message_part;
  };
  // An empty value counts as a missing one: '--collection=' is refused like a trailing
  // '--collection'. Options are checked per command, so --to, which library add needs, is unknown
  // to import.
  const Case cases[] = {
      {{}, "No command given"},
      {{"paint", "a.png"}, "Unknown command 'paint'"},
      {{"library"}, "needs a subcommand"},
      {{"library", "remove"}, "Unknown command 'library remove'"},
      {{"render", "a.png", "--collection"}, "'--collection' needs a value"},
      {{"render", "a.png", "--collection="}, "'--collection' needs a value"},
      {{"render", "a.png", "--colour", "red"}, "Unknown option '--colour'"},
      {{"render", "--collection", "Shirts"}, "needs at least one input"},
      {{"render", "a.png"}, "needs --collection or at least one --set"},
      {{"render", "a.png", "--set", "Mugs", "--json=yes"}, "'--json' takes no value"},
      {{"import"}, "needs at least one input"},
      {{"import", "a.psd", "--to", "mockup-psds"}, "Unknown option '--to'"},
      {{"library", "add", "a.psd"}, "needs --to"},
      {{"library", "add", "a.psd", "--to", "designs"}, "Unknown library target 'designs'"},
      {{"library", "list", "extra"}, "Unexpected argument 'extra'"},
      {{"collections", "list", "--progress-json"}, "Unknown option '--progress-json'"},
      {{"settings", "get"}, "needs 1 argument"},
      {{"settings", "set", "version"}, "needs 2 argument"},
      {{"settings", "reset", "now"}, "Unexpected argument 'now'"},
      {{"--version", "now"}, "takes no arguments"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.args);
    // Labelled with the expected message part, since the first row has no args[0] to show.
    ASSERT_FALSE(parsed) << c.message_part;
    EXPECT_EQ(parsed.error().code, "invalid-args");
    EXPECT_NE(parsed.error().message.find(c.message_part), std::string::npos) << parsed.error().message;
  }
}

TEST(ExitCodes, FollowTheCodeGroups) {
  struct Case {
    const char* code;
    int exit;
  };
  // 2 is for bad arguments, 3 for things that are missing or empty, 5 for the application, and 130
  // for a stopped run, the shell's 128 plus SIGINT (2). The other codes give 1, and so do an
  // unknown and an empty one, so a new code needs its own mapping to get a different status.
  const Case cases[] = {
      {"invalid-args", 2},         {"collection-not-found", 3},
      {"collection-empty", 3},     {"set-not-found", 3},
      {"format-not-found", 3},     {"output-root-missing", 3},
      {"library-root-missing", 3}, {"input-not-found", 3},
      {"no-design-images", 3},     {"no-inputs", 3},
      {"app-not-found", 5},        {"app-launch-failed", 5},
      {"app-timeout", 5},          {"cancelled", 130},
      {"interrupted", 130},        {"render-failed", 1},
      {"job-unreadable", 1},       {"collections-unreadable", 1},
      {"something-new", 1},        {"", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_code_for(c.code), c.exit) << c.code;
}

TEST(WaitLimits, AcceptOnlyTheAllowedRanges) {
  using Text = std::optional<std::string>;
  struct Case {
    Text wait;
    Text idle;
    std::optional<WaitLimits> expected;  // nothing: invalid-args
  };
  // The rows sit on the edges: a wait of 499 is refused and 500 accepted, 600000 accepted and
  // 600001 refused, and idle starts at 1. Unset or blank text gives the default. '1e3' must be
  // refused, not read as 1, and the twenty-digit number does not fit in 64 bits.
  const Case cases[] = {
      {std::nullopt, std::nullopt, WaitLimits{30000, 600000}},
      {"  ", "", WaitLimits{30000, 600000}},
      {"499", std::nullopt, std::nullopt},
      {"500", std::nullopt, WaitLimits{500, 600000}},
      {"600000", std::nullopt, WaitLimits{600000, 600000}},
      {"600001", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"-500", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {std::nullopt, "1", WaitLimits{30000, 1}},
      {std::nullopt, "0", std::nullopt},
      {std::nullopt, "soon", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto limits = parse_wait_limits(c.wait, c.idle);
    const std::string label = c.wait.value_or("-") + "/" + c.idle.value_or("-");
    if (c.expected) {
      ASSERT_TRUE(limits) << label;
      EXPECT_EQ(limits.value(), *c.expected) << label;
    } else {
      ASSERT_FALSE(limits) << label;
      EXPECT_EQ(limits.error().code, "invalid-args") << label;
    }
  }
}

TEST(AutomationSettings, ChangesKeepUnknownKeysAndRefuseWhatTheToolMayNotChange) {
  // Each row starts from this same constant, so no change builds on an earlier one. 'slots' is a
  // key the tool does not know and must come through every accepted change untouched.
  const Json stored = Json::parse(R"({"version": 1, "explorer": {"enabled": true}, "slots": {"a": 1}})");
  struct Case {
    std::string key;
    std::optional<std::string> value;  // nothing: unset
    const char* expected;              // nothing: invalid-args
  };
  // Text is converted by key: 'false' becomes a JSON boolean and '2' a number, while 'no' and
  // 'two' are refused. explorer.enabled can be neither set nor unset, and 'slots' is refused
  // although it is stored.
  const Case cases[] = {
      {"explorer.autoClose", "false", R"({"version":1,"explorer":{"enabled":true,"autoClose":false},"slots":{"a":1}})"},
      {"explorer.autoClose", "no", nullptr},
      {"version", "2", R"({"version":2,"explorer":{"enabled":true},"slots":{"a":1}})"},
      {"version", "two", nullptr},
      {"syncedAt", "2026-01-02T03:04:05Z",
       R"({"version":1,"explorer":{"enabled":true},"slots":{"a":1},"syncedAt":"2026-01-02T03:04:05Z"})"},
      {"version", std::nullopt, R"({"explorer":{"enabled":true},"slots":{"a":1}})"},
      {"explorer.enabled", "false", nullptr},
      {"explorer.enabled", std::nullopt, nullptr},
      {"slots", "x", nullptr},
  };
  for (const auto& c : cases) {
    const auto changed = change_setting(stored, c.key, c.value);
    if (c.expected) {
      ASSERT_TRUE(changed) << c.key << ": " << changed.error().message;
      // Compares dumped text, so key order counts too: autoClose is expected after enabled, and
      // syncedAt at the end.
      EXPECT_EQ(changed.value().dump(), c.expected) << c.key;
    } else {
      ASSERT_FALSE(changed) << c.key;
      EXPECT_EQ(changed.error().code, "invalid-args");
    }
  }

  // Stored values of the wrong type read as defaults: version 'one' gives 1, and autoClose 0 gives
  // true, not false. With no record at all, enabled is false. syncedAt has no default, so reading
  // it succeeds but holds nothing.
  const Json odd = Json::parse(R"({"version": "one", "explorer": {"autoClose": 0}})");
  EXPECT_EQ(*setting_value(odd, "version").value(), Json(1));
  EXPECT_EQ(*setting_value(odd, "explorer.autoClose").value(), Json(true));
  EXPECT_EQ(*setting_value(nullptr, "explorer.enabled").value(), Json(false));
  EXPECT_FALSE(setting_value(odd, "syncedAt").value());
  // Reset removes version and autoClose instead of writing their defaults out. enabled and the
  // unknown x stay as they were.
  EXPECT_EQ(reset_settings(Json::parse(R"({"version":3,"explorer":{"enabled":true,"autoClose":false},"x":1})")).dump(),
            R"({"explorer":{"enabled":true},"x":1})");
}

}  // namespace
}  // namespace quillmere::cli
