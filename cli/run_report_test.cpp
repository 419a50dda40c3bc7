/*
 * Compares whole outputs, not single fields, for the text and the JSON form of a finished job. One
 * mixed result serves both forms, and a job without any result covers the defaults.
 */
#include "cli/run_report.hpp"

#include <gtest/gtest.h>

namespace quillmere::cli {
namespace {

TEST(RunReport, SummarisesTheResultForPeopleAndForScripts) {
  // Has an entry in each list, so every kind of closing line appears once at least. The second
  // failure names no templatePath and must therefore print without an arrow.
  const Json mixed = Json::parse(R"({"type":"result","ok":false,"total":3,"succeeded":1,"failed":2,
    "files":[{"inputPath":"/d/a.png","templatePath":"/m/t.psd","ok":true}],
    "failures":[{"inputPath":"/d/b.png","templatePath":"/m/t.psd","message":"Smart object not found"},
                {"inputPath":"/d/c.png","message":"Cannot decode image"}],
    "missing":["Shirts/old.psd"],"ignored":[{"inputPath":"/d/notes.txt","message":"Not an image"}]})");
  struct Case {
    const char* kind;
    Json result;
    std::string summary;
  };
  const Case cases[] = {
      {"render", Json::parse(R"({"type":"result","ok":true,"total":12,"succeeded":12,"failed":0})"),
       "Rendered 12 of 12 images\n"},
      {"import", Json::parse(R"({"type":"result","ok":true,"total":4,"succeeded":3,"failed":0})"),
       "Imported 3 of 4 files\n"},
      {"render", mixed,
       "Rendered 1 of 3 images\n"
       "Failed: /d/b.png → /m/t.psd: Smart object not found\n"
       "Failed: /d/c.png: Cannot decode image\n"
       "Missing from the library: Shirts/old.psd\n"
       "Ignored: /d/notes.txt: Not an image\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(human_summary(c.kind, c.result), c.summary);

  // No error is given, so the report must have neither code nor message. The result has no
  // cancelled field either, and exit code 1 makes it false.
  const Json failed = job_report("cli-1-2", FollowedJob{1, std::nullopt, mixed});
  // Comparing dumps checks the order of the members as well as their values.
  EXPECT_EQ(failed.dump(), Json({{"ok", false},
                                 {"exitCode", 1},
                                 {"jobId", "cli-1-2"},
                                 {"total", 3},
                                 {"succeeded", 1},
                                 {"failed", 2},
                                 {"cancelled", false},
                                 {"files", mixed["files"]},
                                 {"failures", mixed["failures"]},
                                 {"missing", mixed["missing"]},
                                 {"ignored", mixed["ignored"]}})
                               .dump());
  // With a null result the counts fall back to 0 and the lists to empty arrays, while exit code
  // 130 turns cancelled to true.
  const Json interrupted = job_report("cli-1-2", FollowedJob{130, CliError{"interrupted", "No answer"}, nullptr});
  EXPECT_EQ(interrupted.dump(),
            R"({"ok":false,"exitCode":130,"code":"interrupted","message":"No answer","jobId":"cli-1-2","total":0,)"
            R"("succeeded":0,"failed":0,"cancelled":true,"files":[],"failures":[],"missing":[],"ignored":[]})");
}

}  // namespace
}  // namespace quillmere::cli
