/*
 * Checks parse_launch_args through a table of command lines and the jobs and open paths each
 * should give, then checks the skip count by itself. The cases centre on flags with missing or
 * invalid values and on what is read after them.
 */
#include "core/launch/launch_args.hpp"

#include <gtest/gtest.h>

namespace quillmere::launch {
namespace {

TEST(LaunchArgs, FlagsAreReadOnlyWhenTheirConditionsHold) {
  // Ids of 64 and 65 characters lie on either side of the accepted length.
  const std::string id64(64, 'a');
  const std::string id65(65, 'a');
  struct Case {
    std::string name;
    std::vector<std::string> args;
    LaunchArgs want;
  };
  // In the last case the open pass takes "--run-job" as the path of the first "--open" and finds
  // no value after the final one. The job pass ignores the first "--open", reads "/j.json" as a
  // job file, and then takes the closing "--open" as the second job's file. In the case with the
  // id of 65, flag and id are passed over one at a time, so the "--run-job" after them still
  // counts.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"run-job", {"--run-job", "/j/a.json"}, {{}, {RunJob{"/j/a.json"}}}},
      {"run-job as the last argument", {"x", "--run-job"}, {}},
      {"run-slot upper-cases and skips its third argument",
       {"--run-slot", "b", "--run-job", "/j.json"},
       {{}, {RunSlot{"B"}}}},
      {"run-slot needs two more arguments", {"--run-slot", "a"}, {}},
      {"run-collection", {"--run-collection", "c-1_X", "/in"}, {{}, {RunCollection{"c-1_X", "/in"}}}},
      {"run-collection id of 64", {"--run-collection", id64, "/in"}, {{}, {RunCollection{id64, "/in"}}}},
      {"run-collection id of 65 is ignored, the rest read as ordinary arguments",
       {"--run-collection", id65, "--run-job", "/j.json"},
       {{}, {RunJob{"/j.json"}}}},
      {"run-collection id with a slash is ignored",
       {"--run-collection", "a/b", "--add-to-library", "mockup-psds", "/p"},
       {{}, {AddToLibrary{"mockup-psds", "/p"}}}},
      {"run-collection empty id is ignored", {"--run-collection", "", "/in"}, {}},
      {"add-to-library each target",
       {"--add-to-library", "mockup-psds", "/a", "--add-to-library", "mockup-images", "/b", "--add-to-library",
        "design-images", "/c"},
       {{},
        {AddToLibrary{"mockup-psds", "/a"}, AddToLibrary{"mockup-images", "/b"}, AddToLibrary{"design-images", "/c"}}}},
      {"add-to-library unknown target", {"--add-to-library", "mockups", "/a"}, {}},
      {"add-to-library needs an input", {"--add-to-library", "mockup-psds"}, {}},
      {"flags compare case-sensitively", {"--Run-Job", "/j.json", "--OPEN", "/x"}, {}},
      {"open paths in order, each after an --open",
       {"--open", "/a", "--open", "--open", "/b", "--open"},
       {{"/a", "--open"}, {}}},
      {"the passes are independent",
       {"--open", "--run-job", "/j.json", "--run-job", "--open"},
       {{"--run-job"}, {RunJob{"/j.json"}, RunJob{"--open"}}}},
  };
  for (const Case& c : cases) {
    // A program path goes first, as at start-up, and the skip of 1 drops it.
    std::vector<std::string> args = {"/usr/bin/quillmere-desktop"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(parse_launch_args(args, 1), c.want) << c.name;
  }
}

TEST(LaunchArgs, SkippedArgumentsAreNeverRead) {
  // Only "/a" is left after the skip, and without its flag it means nothing.
  EXPECT_EQ(parse_launch_args({"--open", "/a"}, 1), LaunchArgs{});
  // A skip beyond the end must give an empty result and not read out of range.
  EXPECT_EQ(parse_launch_args({"--open"}, 5), LaunchArgs{});
  // The same arguments with no skip do give a path, so the empty result above comes from the skip.
  EXPECT_EQ(parse_launch_args({"--open", "/a"}, 0).open_paths, std::vector<std::string>{"/a"});
}

}  // namespace
}  // namespace quillmere::launch
