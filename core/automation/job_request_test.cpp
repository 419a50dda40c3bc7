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

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Resolution as the launch code supplies it, reduced to what the request
// depends on: each named path becomes "<path>/design.png", and a path
// containing "missing" fails the way a path that does not exist would.
Outcome<std::vector<std::string>> expand(const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  for (const auto& path : paths) {
    if (path.find("missing") != std::string::npos) return Failure{"Input path '" + path + "' does not exist"};
    found.push_back(path + "/design.png");
  }
  return found;
}

Outcome<std::vector<std::string>> must_not_resolve(const std::vector<std::string>&) {
  ADD_FAILURE() << "an import's inputs are never resolved";
  return std::vector<std::string>{};
}

TEST(JobRequest, FromValidJobFiles) {
  struct Case {
    const char* name;
    std::string json;
    Json want;  // the request as the front end receives it
  };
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
    const fs::path path = dir / "job.json";
    write_text(path, c.json);
    auto job = read_job_file(path);
    ASSERT_TRUE(job.ok()) << c.name << ": " << job.error();
    const ResolveDesignInputs resolve = job.value().kind == "render" ? expand : must_not_resolve;
    EXPECT_EQ(to_json(request_from_job_file(job.value(), resolve)), c.want) << c.name;
    // The path-level entry point gives the same request for a readable file.
    EXPECT_EQ(to_json(request_for_job_path(path, 5, resolve)), c.want) << c.name;
  }
}

TEST(JobRequest, FailedJobFilesNameTheJobAfterTheFile) {
  struct Case {
    const char* file_name;
    std::string content;  // empty: the file is not created
    std::string want_id;
    std::string error_tail;  // after the quoted path
  };
  const Case cases[] = {
      {"job-7.json", R"({"id":"job-7","kind":"paint"})", "job-7", "unknown kind 'paint'"},
      {"absent_job.json", "", "absent_job", "No such file or directory"},
      {"my job.json", "", "unreadable-1700000000123", "No such file or directory"},
      {"a.b.json", "{", "unreadable-1700000000123", ""},  // stem "a.b" has a dot
      {"noext", R"({"id":"x"})", "noext", "missing field `kind`"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const fs::path path = dir / c.file_name;
    if (!c.content.empty()) write_text(path, c.content);
    const AutomationJobRequest request = request_for_job_path(path, 1700000000123, must_not_resolve);
    EXPECT_EQ(request.id, c.want_id) << c.file_name;
    EXPECT_EQ(request.kind, "render") << c.file_name;
    EXPECT_EQ(request.source, "cli") << c.file_name;
    EXPECT_TRUE(request.inputs.empty()) << c.file_name;
    EXPECT_FALSE(request.collection || request.target || request.sets || request.formatId || request.outputRoot)
        << c.file_name;
    ASSERT_TRUE(request.error) << c.file_name;
    const std::string quoted = "'" + path.string() + "': ";
    EXPECT_NE(request.error->find(quoted + c.error_tail), std::string::npos) << c.file_name << ": " << *request.error;
    EXPECT_EQ(to_json(request).back(), *request.error) << "the error key comes last";
  }
}

}  // namespace
}  // namespace quillmere::automation
