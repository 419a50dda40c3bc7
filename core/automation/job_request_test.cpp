/*
 * Checks the conversion from job file to request through the real reader: each row's JSON is
 * written to disk, read with read_job_file, converted, and compared as a whole document. Small
 * replacement resolvers make the expected inputs predictable without any design files.
 */
#include "core/automation/job_request.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/test_support/temp_dir.hpp"

namespace quillmere::automation {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// file is read back.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Resolution as the launch code supplies it, reduced to what the request
// depends on: each named path becomes "<path>/design.png", and a path
// containing "missing" fails the way a path that does not exist would.
Outcome<std::vector<std::string>> expand(const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  for (const auto& path : paths) {
    // The first bad path ends the expansion, and the paths found so far are dropped.
    if (path.find("missing") != std::string::npos) return Failure{"Input path '" + path + "' does not exist"};
    found.push_back(path + "/design.png");
  }
  return found;
}

Outcome<std::vector<std::string>> must_not_resolve(const std::vector<std::string>&) {
  // Records the failure without leaving the function, so a value must still be returned.
  ADD_FAILURE() << "an import's inputs are never resolved";
  return std::vector<std::string>{};
}

TEST(JobRequest, FromValidJobFiles) {
  struct Case {
    const char* name;
    std::string json;
    // Whole documents are compared, so absent values are written out as null and an unexpected
    // extra key fails the row.
    Json want;  // the request as the front end receives it
  };
  // Where a row names no source, "cli" is expected. The collection " c " comes out trimmed, and
  // cliPid is accepted in the file but does not appear in the request.
  const Case cases[] = {
      {"render: inputs resolved, every field copied",
       R"({"id":"r1","kind":"render","inputs":["/d"],"collection":" c ","sets":["S"],"formatId":"png",)"
       R"("outputRoot":"/o","cliPid":3})",
       Json::parse(R"({"id":"r1","kind":"render","source":"cli","inputs":["/d/design.png"],"collection":"c",)"
                   R"("target":null,"sets":["S"],"formatId":"png","outputRoot":"/o"})")},
      {"import: inputs unchanged, target kept",
       R"({"id":"i1","kind":"import","inputs":["/a.psd","/b"],"target":"mockup-psds","source":"explorer"})",
       Json::parse(R"({"id":"i1","kind":"import","source":"explorer","inputs":["/a.psd","/b"],"collection":null,)"
                   R"("target":"mockup-psds","sets":null,"formatId":null,"outputRoot":null})")},
      {"render whose resolution fails: error request without the optional fields",
       R"({"id":"r2","kind":"render","inputs":["/missing"],"collection":"c","sets":["S"],"outputRoot":"/o"})",
       Json::parse(R"({"id":"r2","kind":"render","source":"cli","inputs":[],"collection":null,"target":null,)"
                   R"("sets":null,"formatId":null,"outputRoot":null,"error":"Input path '/missing' does not exist"})")},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    // Rows reuse one file name; opening the stream truncates the file, so nothing of a longer
    // earlier row remains.
    const fs::path path = dir / "job.json";
    write_text(path, c.json);
    auto job = read_job_file(path);
    ASSERT_TRUE(job.ok()) << c.name << ": " << job.error();
    // Picking the resolver by the parsed kind makes an import fail the test if its inputs are
    // resolved at all.
    const ResolveDesignInputs resolve = job.value().kind == "render" ? expand : must_not_resolve;
    EXPECT_EQ(to_json(request_from_job_file(job.value(), resolve)), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::automation
