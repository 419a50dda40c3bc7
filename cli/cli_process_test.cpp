// The real quillmere program run as a process, each run with its own data
// folder and temporary folder and without a display.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "cli/testing/tool_process.hpp"
#include "core/automation/automation_paths.hpp"
#include "core/automation/cli_docs.hpp"
#include "core/json_document.hpp"
#include "core/settings_store.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::cli {
namespace {
namespace fs = std::filesystem;

using testing::Env;
using testing::run_tool;
using testing::ToolRun;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A data folder, a temporary folder and a few inputs for one run.
struct Sandbox {
  test::TempDir dir;
  fs::path data = dir / "data";
  fs::path tmp = dir / "tmp";
  fs::path design = dir / "design.png";
  fs::path empty_folder = dir / "no-images";

  Sandbox() {
    fs::create_directories(tmp);
    fs::create_directories(empty_folder);
    std::ofstream(empty_folder / "notes.txt") << "no images here";
    std::ofstream(design, std::ios::binary) << "\x89PNG";
  }
  Env env(Env extra = {}) const {
    extra.emplace("QUILLMERE_APP_DATA_DIR", data.string());
    extra.emplace("TMPDIR", tmp.string());
    return extra;
  }
  std::size_t job_files() const {
    const fs::path jobs = automation::jobs_folder(data);
    if (!fs::exists(jobs)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(jobs), fs::directory_iterator()));
  }
};

TEST(CliProcess, AnswersOrRefusesWithoutTouchingTheDataFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "{design}" and "{empty}" stand for the sandbox's inputs
    Env env;
    int exit;
    std::string out_part;
    std::string err_part;
  };
  const std::string version = "quillmere 0.1.86\n";
  const Case cases[] = {
      {"version", {"--version"}, {}, 0, version, ""},
      {"help", {"--help"}, {}, 0, "Usage: quillmere <command>", ""},
      {"command help", {"library", "add", "--help"}, {}, 0, "Example:\n  quillmere library add", ""},
      {"no collection or set", {"render", "{design}"}, {}, 2, "", "quillmere: invalid-args: "},
      {"bad target", {"library", "add", "{design}", "--to", "designs"}, {}, 2, "", "quillmere: invalid-args: "},
      {"missing input",
       {"render", "/no/such/design.png", "--set", "Mugs"},
       {},
       3,
       "",
       "quillmere: input-not-found: Input path '/no/such/design.png' does not exist"},
      {"no designs", {"render", "{empty}", "--collection", "Shirts"}, {}, 3, "", "quillmere: no-design-images: "},
      {"missing output",
       {"render", "{design}", "--set", "Mugs", "--output", "/no/such/folder"},
       {},
       3,
       "",
       "quillmere: output-root-missing: "},
      {"bad wait",
       {"import", "{design}"},
       {{"QUILLMERE_APP_WAIT_MS", "499"}},
       2,
       "",
       "quillmere: invalid-args: QUILLMERE_APP_WAIT_MS"},
      {"no application",
       {"import", "{design}"},
       {{"QUILLMERE_APP_EXE", "/nonexistent"}},
       5,
       "",
       "quillmere: app-not-found: The Quillmere application was not found at '/nonexistent'"},
      {"unknown setting", {"settings", "get", "colour"}, {}, 2, "", "quillmere: invalid-args: Unknown setting"},
  };
  for (const auto& c : cases) {
    Sandbox sandbox;
    std::vector<std::string> args;
    for (const auto& arg : c.args)
      args.push_back(arg == "{design}"  ? sandbox.design.string()
                     : arg == "{empty}" ? sandbox.empty_folder.string()
                                        : arg);
    const ToolRun run = run_tool(args, sandbox.env(c.env));
    EXPECT_EQ(run.exit, c.exit) << c.name << "\n" << run.err;
    EXPECT_TRUE(contains(run.out, c.out_part)) << c.name << "\n" << run.out;
    EXPECT_TRUE(contains(run.err, c.err_part)) << c.name << "\n" << run.err;
    EXPECT_FALSE(fs::exists(sandbox.data)) << c.name;
  }

  Sandbox sandbox;
  EXPECT_EQ(run_tool({"--version"}, sandbox.env()).out, version);
  EXPECT_EQ(run_tool({"docs"}, sandbox.env()).out, automation::cli_docs_text());
}

TEST(CliProcess, AnApplicationThatNeverAnswersTimesOutAndKeepsTheJobFile) {
  Sandbox sandbox;
  fs::create_directories(sandbox.dir / "Mugs");
  const ToolRun run = run_tool({"render", fs::relative(sandbox.design).string(), "--set", "Mugs", "--set",
                                (sandbox.dir / "Mugs").string(), "--json"},
                               sandbox.env({{"QUILLMERE_APP_EXE", "/bin/true"}, {"QUILLMERE_APP_WAIT_MS", "500"}}));
  EXPECT_EQ(run.exit, 5) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["exitCode"], 5);
  EXPECT_EQ(report["code"], "app-timeout");
  EXPECT_EQ(report["total"], 0);
  EXPECT_EQ(report["files"], Json::array());
  const std::string id = report["jobId"];
  EXPECT_EQ(id.rfind("cli-", 0), 0u);

  // The job file stays, with a cancel marker: an application that finds the
  // job later does not run it with nobody following.
  ASSERT_EQ(sandbox.job_files(), 2u);
  EXPECT_TRUE(fs::exists(automation::cancel_marker_path(sandbox.data, id)));
  const Json job = Json::parse(test::read_file(automation::job_file_path(sandbox.data, id)));
  EXPECT_EQ(job["id"], id);
  EXPECT_EQ(job["kind"], "render");
  EXPECT_EQ(job["inputs"], Json::array({sandbox.design.string()}));
  EXPECT_EQ(job["collection"], nullptr);
  EXPECT_EQ(job["sets"], Json::array({"Mugs", (sandbox.dir / "Mugs").string()}));
  EXPECT_EQ(job["source"], "cli");
  EXPECT_TRUE(job["cliPid"].is_number_integer());
  EXPECT_TRUE(job["createdAt"].is_number_integer());
}

TEST(CliProcess, SettingsRoundTrip) {
  Sandbox sandbox;
  const fs::path file = sandbox.data / "automation-settings.json";
  fs::create_directories(sandbox.data);
  std::ofstream(file) << R"({"version": 1, "explorer": {"enabled": true}, "slots": {}})";
  const std::string out = (sandbox.dir / "renders").string();
  auto app_lines = [&](const std::string& output, const std::string& format, const std::string& dpi) {
    return "app.libraryRoot = " + (sandbox.data / "Library").string() + "\napp.outputRoot = " + output +
           "\napp.defaultExportFormatId = " + format + "\napp.exportDpi = " + dpi + "\napp.sampleTemplates = true\n";
  };
  struct Step {
    std::vector<std::string> args;
    int exit;
    std::string out;
  };
  const Step steps[] = {
      {{"settings", "get", "explorer.autoClose"}, 0, "true\n"},
      {{"settings", "set", "explorer.autoClose", "false"}, 0, ""},
      {{"settings", "get", "explorer.autoClose"}, 0, "false\n"},
      {{"settings", "set", "explorer.enabled", "false"}, 2, ""},
      {{"settings", "set", "explorer.autoClose", "maybe"}, 2, ""},
      {{"settings", "list"},
       0,
       "version = 1\nexplorer.enabled = true\nexplorer.autoClose = false\n" + app_lines("", "etsy-jpg-300", "72")},
      // The application's own settings, in its settings file.
      {{"settings", "set", "app.outputRoot", out}, 0, ""},
      {{"settings", "set", "app.exportDpi", "2401"}, 2, ""},
      {{"settings", "set", "app.exportDpi", "300"}, 0, ""},
      {{"settings", "set", "app.defaultExportFormatId", "no such format"}, 2, ""},
      {{"settings", "set", "app.defaultExportFormatId", "preset 2"}, 0, ""},
      {{"settings", "get", "app.defaultExportFormatId"}, 0, "amazon-png-300\n"},
      {{"settings", "set", "syncedAt", "2026-12-14T10:00:00Z"}, 0, ""},
      {{"settings", "get", "syncedAt"}, 0, "2026-12-14T10:00:00Z\n"},
      {{"settings", "unset", "explorer.autoClose"}, 0, ""},
      {{"settings", "get", "explorer.autoClose"}, 0, "true\n"},
      {{"settings", "set", "version", "3"}, 0, ""},
      {{"settings", "reset"}, 0, ""},
      {{"settings", "list"},
       0,
       "version = 1\nexplorer.enabled = true\nexplorer.autoClose = true\n" + app_lines(out, "amazon-png-300", "300")},
  };
  for (const auto& step : steps) {
    const std::string before = test::read_file(file);
    const ToolRun run = run_tool(step.args, sandbox.env());
    const std::string label = step.args[1] + " " + (step.args.size() > 2 ? step.args[2] : "");
    EXPECT_EQ(run.exit, step.exit) << label << "\n" << run.err;
    EXPECT_EQ(run.out, step.out) << label;
    if (step.exit != 0) {
      EXPECT_EQ(test::read_file(file), before) << label;
    }
  }
  EXPECT_EQ(test::read_file(file), "{\n  \"explorer\": {\n    \"enabled\": true\n  },\n  \"slots\": {}\n}\n");
}

TEST(CliProcess, ListsFormatsCollectionsAndTheLibrary) {
  Sandbox sandbox;
  // Formats need no settings and no library: the built-in ones, nothing written.
  const ToolRun formats = run_tool({"formats", "list", "--json"}, sandbox.env());
  ASSERT_EQ(formats.exit, 0) << formats.err;
  const Json listed = Json::parse(formats.out);
  EXPECT_EQ(listed["defaultFormatId"], "etsy-jpg-300");
  ASSERT_EQ(listed["formats"].size(), 3u);
  EXPECT_EQ(listed["formats"][0]["default"], true);
  EXPECT_FALSE(fs::exists(sandbox.data));

  // A fresh data folder gets the default library, as the application's first
  // start would make it.
  const ToolRun fresh = run_tool({"library", "list", "--json"}, sandbox.env());
  ASSERT_EQ(fresh.exit, 0) << fresh.err;
  EXPECT_EQ(Json::parse(fresh.out)["templateSets"], Json::array());
  EXPECT_TRUE(fs::is_directory(sandbox.data / "Library/Mockups"));

  // A library folder that is gone leaves nothing to list.
  QuillmereSettings gone;
  gone.libraryRoot = (sandbox.dir / "nowhere").string();
  gone.settingsVersion = kCurrentSettingsVersion;
  ASSERT_TRUE(write_settings_file(sandbox.data, gone));
  EXPECT_EQ(run_tool({"collections", "list"}, sandbox.env()).exit, 3);
  const ToolRun no_library = run_tool({"library", "list", "--json"}, sandbox.env());
  EXPECT_EQ(no_library.exit, 3);
  EXPECT_EQ(Json::parse(no_library.out)["code"], "library-root-missing");

  const fs::path library = sandbox.dir / "Library";
  fs::create_directories(library / "Mockups/Shirts");
  fs::create_directories(library / "Designs/Summer");
  std::ofstream(library / "Mockups/Shirts/front.psd") << "8BPS";
  std::ofstream(library / "Mockups/Shirts/back.psd") << "8BPS";
  std::ofstream(library / "Designs/Summer/sun.png") << "png";
  QuillmereSettings settings;
  settings.libraryRoot = library.string();
  settings.settingsVersion = kCurrentSettingsVersion;
  ASSERT_TRUE(write_settings_file(sandbox.data, settings));
  std::ofstream(library / "collections.json")
      << R"({"version":1,"collections":[{"id":"c1","name":"Shirts","psds":["Shirts/front.psd","Shirts/back.psd"]},)"
         R"({"id":"c2","name":"Empty","psds":[]}]})";

  const ToolRun collections = run_tool({"collections", "list", "--json"}, sandbox.env());
  ASSERT_EQ(collections.exit, 0) << collections.err;
  EXPECT_EQ(Json::parse(collections.out), Json::parse(R"({"collections":[{"id":"c1","name":"Shirts","psdCount":2},)"
                                                      R"({"id":"c2","name":"Empty","psdCount":0}]})"));

  const ToolRun library_run = run_tool({"library", "list", "--json"}, sandbox.env());
  ASSERT_EQ(library_run.exit, 0) << library_run.err;
  const Json sections = Json::parse(library_run.out);
  EXPECT_EQ(sections["libraryRoot"], library.string());
  EXPECT_EQ(sections["templateSets"][0]["name"], "Shirts");
  EXPECT_EQ(sections["templateSets"][0]["psdCount"], 2);
  EXPECT_EQ(sections["designSets"][0]["imageCount"], 1);
  EXPECT_EQ(sections["mockupImageSets"], Json::array());

  std::ofstream(library / "collections.json") << "{not json";
  const ToolRun unreadable = run_tool({"collections", "list"}, sandbox.env());
  EXPECT_EQ(unreadable.exit, 1);
  EXPECT_TRUE(contains(unreadable.err, "quillmere: collections-unreadable: ")) << unreadable.err;
}

}  // namespace
}  // namespace quillmere::cli
