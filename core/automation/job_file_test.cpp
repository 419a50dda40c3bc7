/*
 * Drives read_job_file with real files in a temporary folder and compares the messages it returns.
 * One table covers the checks on a parsed record, a second test covers defaults and trimming, and
 * the last covers files that cannot be read or parsed. Almost all cases go through the whole route
 * from disk to job, so a change in the order of checks shows up as a different message.
 */
#include "core/automation/job_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/automation/bounded_read.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::automation {
namespace {

namespace fs = std::filesystem;

// Opening the stream empties an existing file, so tests can reuse one path. Binary mode keeps the
// bytes exactly as given, which the size and encoding cases need.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each row that should fail breaks a rule and expects the full message. Where a row breaks two
// rules, as with an empty id and the kind "nope", it fixes which one is reported.
TEST(JobFile, ValidationTable) {
  struct Case {
    const char* name;
    std::string json;
    std::string error;  // after "Invalid job file '<path>': "; empty: accepted
  };
  // The two lengths on either side of the limit: 64 characters are accepted, 65 refused. They are
  // variables because the longer id also appears in its expected message.
  const std::string id64(64, 'a');
  const std::string id65(65, 'a');
  const Case cases[] = {
      {"full render",
       R"({"id":"job-1","kind":"render","inputs":["/a"],"collection":"c1","sets":["S"],)"
       R"("formatId":"png","outputRoot":"/out","source":"explorer","createdAt":{"x":1},"cliPid":42})",
       ""},
      {"smallest job", R"({"id":"j","kind":"import"})", ""},
      {"unknown keys ignored", R"({"id":"j","kind":"render","slots":{"A":1},"extra":[1,2]})", ""},
      {"nulls for the optional fields",
       R"({"id":"j","kind":"render","collection":null,"target":null,"sets":null,"formatId":null,"outputRoot":null})",
       ""},
      {"import with each library target", R"({"id":"j","kind":"import","target":"design-images"})", ""},
      {"64-character id", R"({"id":")" + id64 + R"(","kind":"render"})", ""},
      {"65-character id", R"({"id":")" + id65 + R"(","kind":"render"})",
       "Automation job id '" + id65 + "' is longer than 64 characters"},
      {"empty id", R"({"id":"","kind":"render"})", "Automation job id must not be empty"},
      {"id with a dot", R"({"id":"a.b","kind":"render"})",
       "Automation job id 'a.b' may only contain letters, digits, '-' and '_'"},
      {"id with a separator", R"({"id":"../x","kind":"render"})",
       "Automation job id '../x' may only contain letters, digits, '-' and '_'"},
      {"id with a non-ASCII letter", R"({"id":"caf\u00e9","kind":"render"})",
       "Automation job id 'café' may only contain letters, digits, '-' and '_'"},
      {"empty id checked before length", R"({"id":"","kind":"nope"})", "Automation job id must not be empty"},
      {"unknown kind", R"({"id":"j","kind":"Render"})", "unknown kind 'Render'"},
      {"import target outside the library", R"({"id":"j","kind":"import","target":"designs"})",
       "unknown library target 'designs' for a import job"},
      {"any target on a render", R"({"id":"j","kind":"render","target":"mockup-psds"})",
       "unknown library target 'mockup-psds' for a render job"},
      {"unknown source", R"({"id":"j","kind":"render","source":"shell"})", "unknown source 'shell'"},
      {"missing id", R"({"kind":"render"})", "missing field `id`"},
      {"missing kind", R"({"id":"j"})", "missing field `kind`"},
      {"id of the wrong type", R"({"id":7,"kind":"render"})", "invalid type for field `id`: expected a string"},
      {"inputs not strings", R"({"id":"j","kind":"render","inputs":["a",1]})",
       "invalid type for field `inputs`: expected an array of strings"},
      {"inputs null", R"({"id":"j","kind":"render","inputs":null})",
       "invalid type for field `inputs`: expected an array of strings"},
      {"sets of the wrong type", R"({"id":"j","kind":"render","sets":"A"})",
       "invalid type for field `sets`: expected an array of strings or null"},
      {"collection of the wrong type", R"({"id":"j","kind":"render","collection":3})",
       "invalid type for field `collection`: expected a string or null"},
      {"cliPid not an integer", R"({"id":"j","kind":"render","cliPid":"12"})",
       "invalid type for field `cliPid`: expected an integer"},
      {"not an object", R"(["id"])", "invalid type: expected an object"},
  };
  test::TempDir dir;
  // One path serves all rows, so the message prefix stays the same and only the part after it
  // varies.
  const fs::path path = dir / "job.json";
  for (const auto& c : cases) {
    write_text(path, c.json);
    auto job = read_job_file(path);
    if (c.error.empty()) {
      // A wrongly refused job does not stop the table; the remaining rows still run.
      EXPECT_TRUE(job.ok()) << c.name << ": " << job.error();
    } else {
      // This one does end the test, because the next line needs a failure to take the message
      // from.
      ASSERT_FALSE(job.ok()) << c.name;
      EXPECT_EQ(job.error(), "Invalid job file '" + path.string() + "': " + c.error) << c.name;
    }
  }
}

TEST(JobFile, FieldsDefaultsAndTrimming) {
  test::TempDir dir;
  const fs::path path = dir / "job.json";

  // The collection holds two spaces, an escaped tab and one more space. JSON decoding yields a
  // real tab, and trimming then leaves nothing.
  write_text(path, R"({"id":"j","kind":"render","collection":"  \t "})");
  auto bare = read_job_file(path);
  ASSERT_TRUE(bare.ok()) << bare.error();
  // Only the two required fields are set. The comparison covers every member, so it also proves
  // that the optional fields are absent and the source is the default.
  AutomationJobFile want;
  want.id = "j";
  want.kind = "render";
  EXPECT_EQ(bare.value(), want) << "no inputs, cli source, blank collection absent";

  // All the fields the job keeps are given at once, with values that differ from the defaults, so
  // a field that was not copied would show.
  write_text(path, R"({"id":"A_b-9","kind":"import","inputs":["/x","y"],"collection":"  My set ",)"
                   R"("target":"mockup-images","sets":[],"formatId":"jpg","outputRoot":"/o","source":"explorer"})");
  auto full = read_job_file(path);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full.value().inputs, (std::vector<std::string>{"/x", "y"}));
  EXPECT_EQ(full.value().collection, "My set");
  EXPECT_EQ(full.value().target, "mockup-images");
  // An empty list in the file must arrive as an empty list, not as absent.
  EXPECT_EQ(full.value().sets, std::vector<std::string>{});
  EXPECT_EQ(full.value().formatId, "jpg");
  EXPECT_EQ(full.value().outputRoot, "/o");
  EXPECT_EQ(full.value().source, "explorer");
}

TEST(JobFile, ReadAndParseFailures) {
  test::TempDir dir;
  const fs::path malformed = dir / "malformed.json";
  // The text stops after a comma, so it is readable UTF-8 but incomplete JSON.
  write_text(malformed, R"({"id":"j",)");
  const fs::path not_utf8 = dir / "latin1.json";
  // The byte e9 starts a three-byte sequence in UTF-8, but a quote follows it, so the text is not
  // valid. The JSON around it is otherwise complete, which leaves the encoding as the only reason
  // to refuse it.
  write_text(not_utf8, "{\"id\":\"j\",\"kind\":\"render\",\"inputs\":[\"caf\xe9\"]}");
  const fs::path too_big = dir / "big.json";
  {
    // Valid JSON one byte over the cap: refused before it is parsed.
    const std::string head = R"({"id":"j","kind":"render","pad":")";
    // The padding fills what the opening part and the two closing characters leave, so the total
    // is the cap plus one byte.
    std::string text = head + std::string(MAX_AUTOMATION_FILE_BYTES + 1 - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(text.size(), MAX_AUTOMATION_FILE_BYTES + 1);
    write_text(too_big, text);
  }

  struct Case {
    const char* name;
    fs::path path;
    std::string prefix;  // the message starts with this
  };
  // The first four rows fail while reading and carry the "Failed to read" prefix. The last is read
  // without trouble and fails in the parser, so its prefix is "Invalid job file".
  const Case cases[] = {
      {"missing file", dir / "absent.json",
       "Failed to read job file '" + (dir / "absent.json").string() + "': No such file or directory"},
      {"folder", dir.path(), "Failed to read job file '" + dir.path().string() + "': Is a directory"},
      {"not UTF-8", not_utf8, "Failed to read job file '" + not_utf8.string() + "': the file is not valid UTF-8"},
      {"over the cap", too_big, "Failed to read job file '" + too_big.string() + "': the file is larger than 16 MiB"},
      {"malformed JSON", malformed, "Invalid job file '" + malformed.string() + "': parse error at line 1"},
  };
  for (const auto& c : cases) {
    auto job = read_job_file(c.path);
    ASSERT_FALSE(job.ok()) << c.name;
    // Only the start is compared, since the parser adds its own details after the line number. A
    // message shorter than the prefix simply compares unequal.
    EXPECT_EQ(job.error().substr(0, c.prefix.size()), c.prefix) << c.name << ": " << job.error();
  }
}

}  // namespace
}  // namespace quillmere::automation
