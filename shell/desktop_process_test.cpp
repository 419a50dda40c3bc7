// The real quillmere-desktop program without windows, driven over its socket
// and by signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "core/json_document.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/testing/desktop_process.hpp"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using shell::testing::exit_within;
using shell::testing::Process;
using shell::testing::serving_line;
using shell::testing::ServingDesktop;
using shell::testing::start;

// Drives one process through a good call, a call without the token, a refused argument and a log
// write, then stops it. The single-instance check is off so that a desktop already running on the
// machine cannot take over the launch.
TEST(DesktopProcess, ServesCommandsUntilTerminated) {
  test::TempDir data;
  Process desktop;
  start(desktop, {"--serve"},
        {"QUILLMERE_APP_DATA_DIR=" + data.path().string(), "QUILLMERE_DEBUG_LOG=TRUE",
         "QUILLMERE_DISABLE_SINGLE_INSTANCE=1"});
  // The serving line is the only source of the port (group 1) and the token (group 2). The match
  // keeps iterators into this string, so it has to stay alive and unchanged for as long as the
  // match is read, which is up to the last check.
  const std::string line = desktop.read_line(10);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, serving_line())) << "first line: " << line;
  const int port = std::stoi(match[1]);
  const httplib::Headers token{{"X-Quillmere-Token", match[2]}};
  httplib::Client client("127.0.0.1", port);

  auto res = client.Post("/api/detect_render_concurrency", token, "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_GE(std::stoi(res->body), 1);

  // The same request without the token header has to stop at 401, so the 200 above is owed to the
  // token.
  res = client.Post("/api/detect_render_concurrency", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);

  // The command's failure text is the response body as it stands, not a quoted JSON string.
  res = client.Post("/api/open_url", token, R"({"url":"ftp://x"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "Only http and https links can be opened");

  res = client.Post("/api/append_debug_log", token, R"({"event":"test.hello","payload":{"b":1,"a":2}})",
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string log = test::read_file(data / "logs/debug.log");
  // Finding the text at position 0 makes this a starts-with check. It ends at the timestamp key
  // because the value differs on each run, and it also shows that the payload keeps its key order,
  // b before a.
  EXPECT_EQ(log.rfind(R"({"event":"test.hello","payload":{"b":1,"a":2},"timestampMs":)", 0), 0u) << log;

  ::kill(desktop.pid, SIGTERM);
  EXPECT_EQ(desktop.wait_exit(), 0);
  // Exactly one line on standard output, and the token nowhere else.
  EXPECT_EQ(desktop.read_rest(desktop.out), "");
  EXPECT_EQ(desktop.read_rest(desktop.err).find(match[2].str()), std::string::npos);
}

// Every way into serve mode: the serving line, nothing more on standard
// output, and exit status 0 on either stop signal.
TEST(DesktopProcess, EveryServeEntryPrintsItsLineAndEndsOnAStopSignal) {
  struct Case {
    std::vector<std::string> args;  // never with a display
    int stop_signal;
  };
  // --serve with SIGTERM is left to the test above. The empty argument list reaches serve mode
  // only because no display is given.
  const Case cases[] = {
      {{"--serve"}, SIGINT},
      {{"--headless"}, SIGTERM},
      {{"--headless"}, SIGINT},
      {{}, SIGTERM},
  };
  for (const auto& c : cases) {
    const std::string name = (c.args.empty() ? "no switch" : c.args[0]) + ", " + strsignal(c.stop_signal);
    test::TempDir data;
    Process desktop;
    start(desktop, c.args, {"QUILLMERE_APP_DATA_DIR=" + data.path().string(), "QUILLMERE_DISABLE_SINGLE_INSTANCE=1"});
    const std::string line = desktop.read_line(10);
    // A soft expectation, unlike the assertion above: a wrong first line must not leave the loop
    // before the process has been signalled and waited for, and the remaining cases still run.
    EXPECT_TRUE(std::regex_match(line, serving_line())) << name << ": first line: " << line;
    ::kill(desktop.pid, c.stop_signal);
    EXPECT_EQ(desktop.wait_exit(), 0) << name << ": " << desktop.read_rest(desktop.err);
    EXPECT_EQ(desktop.read_rest(desktop.out), "") << name;
  }
}

// The launches share one environment, and the common TMPDIR is where they find each other's
// socket. The value "0" keeps the single-instance step on, since just "1" skips it. The test goes
// through a forwarded launch, then a restart over the socket file left behind.
TEST(DesktopProcess, ASecondLaunchHandsItsCommandLineToTheRunningInstance) {
  test::TempDir data, tmp;
  const std::vector<std::string> env = {"QUILLMERE_APP_DATA_DIR=" + data.path().string(),
                                        "TMPDIR=" + tmp.path().string(), "QUILLMERE_DISABLE_SINGLE_INSTANCE=0",
                                        "QUILLMERE_DEBUG_LOG=1"};
  Process first;
  start(first, {"--serve"}, env);
  const std::string line = first.read_line(10);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, serving_line())) << "first line: " << line;
  // The socket has to exist by the time the serving line is out; otherwise the second launch could
  // miss the first and start serving on its own.
  ASSERT_TRUE(fs::exists(tmp / "app.quillmere.desktop-si.sock"));
  const httplib::Headers token{{"X-Quillmere-Token", match[2]}};
  httplib::Client client("127.0.0.1", std::stoi(match[1]));

  Process second;
  // One command line carries two requests, a path to open and a library import, and the checks
  // below follow each to its own queue.
  start(second, {"--open", "/x/a.psd", "--add-to-library", "mockup-psds", "/in/b.psd"}, env);
  EXPECT_EQ(exit_within(second, std::chrono::seconds(10)), 0);
  EXPECT_EQ(second.read_rest(second.out), "") << "the second launch serves nothing itself";

  Json open_paths = Json::array();
  // The second process may end before the first has handled what it was handed, so an empty answer
  // is asked for again: 100 tries with 50 ms between them, about 5 seconds at most.
  for (int tries = 0; tries < 100 && open_paths.empty(); ++tries) {
    auto res = client.Post("/api/take_pending_open_paths", token, "{}", "application/json");
    ASSERT_TRUE(res);
    open_paths = Json::parse(res->body);
    if (open_paths.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(open_paths, Json::array({"/x/a.psd"}));
  // The automation runner has taken the forwarded job.
  auto res = client.Post("/api/get_automation_jobs", token, "{}", "application/json");
  ASSERT_TRUE(res);
  const Json jobs = Json::parse(res->body)["jobs"];
  ASSERT_EQ(jobs.size(), 1u) << res->body;
  EXPECT_EQ(jobs[0]["kind"], "import");
  EXPECT_EQ(jobs[0]["source"], "explorer");
  EXPECT_EQ(jobs[0]["paths"], Json::array({"/in/b.psd"}));
  EXPECT_EQ(jobs[0]["libraryTarget"], "mockup-psds");
  EXPECT_NE(test::read_file(data / "logs/debug.log").find(R"("event":"single-instance.forwarded")"), std::string::npos);

  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(exit_within(first, std::chrono::seconds(20)), 0);

  // The socket file stays behind; the next start finds it stale and is primary.
  EXPECT_TRUE(fs::exists(tmp / "app.quillmere.desktop-si.sock"));
  Process next;
  start(next, {"--serve"}, env);
  // A temporary string is fine here because no match results are kept; the form that fills a match
  // does not accept one.
  EXPECT_TRUE(std::regex_match(next.read_line(10), serving_line()));
  ::kill(next.pid, SIGTERM);
  EXPECT_EQ(exit_within(next, std::chrono::seconds(20)), 0);
}

// A display with no switch asks for windowed mode, and the test counts on no display server
// answering at :4242. The reason after the prefix is left open, as it depends on the system.
TEST(DesktopProcess, AFailedStartSaysWhy) {
  test::TempDir data;
  Process desktop;
  start(desktop, {},
        {"QUILLMERE_APP_DATA_DIR=" + data.path().string(), "DISPLAY=:4242", "QUILLMERE_DISABLE_SINGLE_INSTANCE=1"});
  EXPECT_EQ(desktop.wait_exit(), 1);
  EXPECT_EQ(desktop.read_rest(desktop.err).rfind("error while running Quillmere: ", 0), 0u);
}

// JSON nested far deeper than any real value is refused before it is
// parsed; the process goes on answering.
TEST(DesktopProcess, DeeplyNestedJsonIsRefusedAndTheProcessLives) {
  test::TempDir data;
  ServingDesktop desktop(data.path());
  // The brackets balance, so the value is well-formed JSON and its depth of 100,000 is the one
  // ground for refusing it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  httplib::Client client("127.0.0.1", desktop.port());
  // Event posts and commands are separate ways in for JSON text, so each gets the deep value once.
  auto emitted = client.Post("/events/emit", {{"X-Quillmere-Token", desktop.token()}},
                             R"({"event":"x","payload":)" + deep + "}", "application/json");
  ASSERT_TRUE(emitted);
  EXPECT_EQ(emitted->status, 400);
  EXPECT_NE(emitted->body.find("nested deeper than 512 levels"), std::string::npos) << emitted->body;
  auto logged = client.Post("/api/write_library_scan_cache", {{"X-Quillmere-Token", desktop.token()}},
                            R"({"cache":)" + deep + "}", "application/json");
  ASSERT_TRUE(logged);
  EXPECT_EQ(logged->status, 400) << logged->body;
  auto alive = desktop.call("detect_render_concurrency", Json::object());
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->status, 200);
}

TEST(DesktopProcess, LibraryAndFileCommandsThroughTheBridge) {
  test::TempDir data, scratch;
  ServingDesktop desktop(data.path());
  // The root is resolved first, so the paths in the replies compare equal as text even where the
  // temp folder is reached through a link. The out folder does not exist yet, which is why its
  // parent is the part resolved.
  const fs::path out = fs::canonical(scratch.path()) / "out";

  // Three writes of one name never overwrite.
  for (const char* want : {"mockup.png", "mockup-2.png", "mockup-3.png"}) {
    auto res =
        desktop.call("write_rendered_file",
                     {{"outputRoot", out.string()}, {"relativePath", "mockup.png"}, {"bytes", {137, 80, 78, 71}}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(Json::parse(res->body), (out / want).string());
  }
  // Four zero bytes are a length prefix announcing an empty header, with nothing behind it.
  auto res = desktop.call_raw("write_rendered_file_raw", std::string(4, '\0'));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.rfind("Rendered file frame header is invalid: ", 0), 0u) << res->body;
  res = desktop.call("write_rendered_file",
                     {{"outputRoot", out.string()}, {"relativePath", "../x.png"}, {"bytes", Json::array()}});
  EXPECT_EQ(res->body, "Rendered file path contains unsafe components");
  const std::string header = Json{{"outputRoot", out.string()}, {"relativePath", "raw/a.psd"}}.dump();
  std::string frame(4, '\0');
  // The prefix is four bytes, lowest first. Setting one byte is enough while the header stays
  // under 256 bytes: with the root /tmp/q/out it is 54 bytes long and the frame starts 54, 0, 0,
  // 0.
  frame[0] = static_cast<char>(header.size());
  res = desktop.call_raw("write_rendered_file_raw", frame + header + "8BPS");
  EXPECT_EQ(Json::parse(res->body), (out / "raw/a.psd").string());

  // A version-1 settings file is migrated on read.
  std::ofstream(data / "settings.json")
      << R"({"libraryRoot":"/old","settingsVersion":1,"outputRoot":"",)"
      << R"("defaultExportFormatId":"x","renderConcurrency":"auto","previewQuality":"fast"})";
  res = desktop.call("read_settings", Json::object());
  const Json settings = Json::parse(res->body);
  EXPECT_EQ(settings["settingsVersion"], 2);
  // The stored root /old is not carried over; the migrated settings point at the Library folder
  // inside the data folder.
  EXPECT_EQ(settings["libraryRoot"], (data / "Library").string());

  // Sets: loose files first, then byte order.
  const fs::path mockups = data / "Library/Mockups";
  // Folders a and A must be able to exist side by side, so this needs a file system that tells
  // case apart.
  for (const char* file : {"B/x.psd", "a/x.psd", "A/x.psd"}) {
    fs::create_directories((mockups / file).parent_path());
    std::ofstream(mockups / file) << "8BPS";
  }
  std::ofstream(mockups / "loose.psd") << "8BPS";
  res = desktop.call("list_template_sets", {{"libraryRoot", mockups.string()}});
  std::vector<std::string> names;
  for (const auto& set : Json::parse(res->body)) names.push_back(set["name"]);
  // The loose file is listed as a set named after the folder itself. In byte order capitals come
  // before small letters, so a follows B.
  EXPECT_EQ(names, (std::vector<std::string>{"Mockups", "A", "B", "a"}));

  // One-shot file server: one GET, then the port is closed.
  res = desktop.call("serve_file_once", {{"path", (mockups / "loose.psd").string()}});
  const Json served = Json::parse(res->body);
  EXPECT_EQ(served["expiresInSeconds"], 120);
  std::smatch match;
  const std::string url = served["url"];
  // Group 1 is the port and group 2 the path with its 64 hex digits. The URL is copied into a
  // named string first because the match points into it.
  ASSERT_TRUE(std::regex_match(url, match, std::regex(R"(http://127\.0\.0\.1:(\d+)(/f/[0-9a-f]{64}))")));
  httplib::Client editor("127.0.0.1", std::stoi(match[1]));
  auto file = editor.Get(match[2].str().c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body, "8BPS");
  // Leaves the server a moment to close its port after the first answer. The second request must
  // then get no response at all, not an error status.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(editor.Get(match[2].str().c_str()));
}

}  // namespace
}  // namespace quillmere
