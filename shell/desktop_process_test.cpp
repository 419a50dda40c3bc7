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
#include <regex>
#include <sstream>
#include <thread>

#include "core/json_document.hpp"
#include "core/test_support/temp_dir.hpp"

extern char** environ;

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// The one line serve mode prints: the port, then the launch token.
const std::regex& serving_line() {
  static const std::regex line(R"(Quillmere is serving at http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{64}))");
  return line;
}

std::string desktop_program() {
  const char* bin = std::getenv("QUILLMERE_BIN_DIR");
  return std::string(bin ? bin : QUILLMERE_DEFAULT_BIN_DIR) + "/quillmere-desktop";
}

// A started program with its standard output and error readable.
struct Process {
  pid_t pid = -1;
  int out = -1;
  int err = -1;

  // Reads one line of standard output, waiting at most `seconds`.
  std::string read_line(int seconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd wanted{out, POLLIN, 0};
      if (::poll(&wanted, 1, 100) <= 0) continue;
      char c;
      if (::read(out, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }
  std::string read_rest(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }
  int wait_exit() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~Process() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
  }
};

void start(Process& process, std::vector<std::string> args, std::vector<std::string> env) {
  int out[2], err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& mine : env) replaced |= mine.rfind(name + "=", 0) == 0;
    if (!replaced && name != "DISPLAY" && name != "WAYLAND_DISPLAY") env.push_back(entry);
  }
  args.insert(args.begin(), desktop_program());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  ASSERT_EQ(::posix_spawn(&process.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0) << desktop_program();
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  process.out = out[0];
  process.err = err[0];
}

TEST(DesktopProcess, ServesCommandsUntilTerminated) {
  test::TempDir data;
  Process desktop;
  start(desktop, {"--serve"},
        {"QUILLMERE_APP_DATA_DIR=" + data.path().string(), "QUILLMERE_DEBUG_LOG=TRUE",
         "QUILLMERE_DISABLE_SINGLE_INSTANCE=1"});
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

  res = client.Post("/api/detect_render_concurrency", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);

  res = client.Post("/api/open_url", token, R"({"url":"ftp://x"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "Only http and https links can be opened");

  res = client.Post("/api/append_debug_log", token, R"({"event":"test.hello","payload":{"b":1,"a":2}})",
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string log = test::read_file(data / "logs/debug.log");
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
    EXPECT_TRUE(std::regex_match(line, serving_line())) << name << ": first line: " << line;
    ::kill(desktop.pid, c.stop_signal);
    EXPECT_EQ(desktop.wait_exit(), 0) << name << ": " << desktop.read_rest(desktop.err);
    EXPECT_EQ(desktop.read_rest(desktop.out), "") << name;
  }
}

TEST(DesktopProcess, AFailedStartSaysWhy) {
  test::TempDir data;
  Process desktop;
  start(desktop, {},
        {"QUILLMERE_APP_DATA_DIR=" + data.path().string(), "DISPLAY=:4242", "QUILLMERE_DISABLE_SINGLE_INSTANCE=1"});
  EXPECT_EQ(desktop.wait_exit(), 1);
  EXPECT_EQ(desktop.read_rest(desktop.err).rfind("error while running Quillmere: ", 0), 0u);
}

// A serve-mode desktop with a throw-away data folder, reached over its bridge.
class ServingDesktop {
 public:
  explicit ServingDesktop(const fs::path& data) {
    start(process_, {"--serve"}, {"QUILLMERE_APP_DATA_DIR=" + data.string(), "QUILLMERE_DISABLE_SINGLE_INSTANCE=1"});
    const std::string line = process_.read_line(10);
    std::smatch match;
    if (!std::regex_match(line, match, serving_line())) throw std::runtime_error("unexpected first line: " + line);
    port_ = std::stoi(match[1]);
    token_ = match[2];
  }
  httplib::Result call(const std::string& command, const Json& args) {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(("/api/" + command).c_str(), {{"X-Quillmere-Token", token_}}, args.dump(), "application/json");
  }
  httplib::Result call_raw(const std::string& command, const std::string& body) {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(("/api/" + command).c_str(), {{"X-Quillmere-Token", token_}}, body, "application/octet-stream");
  }

 private:
  Process process_;
  int port_ = 0;
  std::string token_;
};

TEST(DesktopProcess, LibraryAndFileCommandsThroughTheBridge) {
  test::TempDir data, scratch;
  ServingDesktop desktop(data.path());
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
  auto res = desktop.call_raw("write_rendered_file_raw", std::string(4, '\0'));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.rfind("Rendered file frame header is invalid: ", 0), 0u) << res->body;
  res = desktop.call("write_rendered_file",
                     {{"outputRoot", out.string()}, {"relativePath", "../x.png"}, {"bytes", Json::array()}});
  EXPECT_EQ(res->body, "Rendered file path contains unsafe components");
  const std::string header = Json{{"outputRoot", out.string()}, {"relativePath", "raw/a.psd"}}.dump();
  std::string frame(4, '\0');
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
  EXPECT_EQ(settings["libraryRoot"], (data / "Library").string());

  // Sets: loose files first, then byte order.
  const fs::path mockups = data / "Library/Mockups";
  for (const char* file : {"B/x.psd", "a/x.psd", "A/x.psd"}) {
    fs::create_directories((mockups / file).parent_path());
    std::ofstream(mockups / file) << "8BPS";
  }
  std::ofstream(mockups / "loose.psd") << "8BPS";
  res = desktop.call("list_template_sets", {{"libraryRoot", mockups.string()}});
  std::vector<std::string> names;
  for (const auto& set : Json::parse(res->body)) names.push_back(set["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Mockups", "A", "B", "a"}));

  // One-shot file server: one GET, then the port is closed.
  res = desktop.call("serve_file_once", {{"path", (mockups / "loose.psd").string()}});
  const Json served = Json::parse(res->body);
  EXPECT_EQ(served["expiresInSeconds"], 120);
  std::smatch match;
  const std::string url = served["url"];
  ASSERT_TRUE(std::regex_match(url, match, std::regex(R"(http://127\.0\.0\.1:(\d+)(/f/[0-9a-f]{64}))")));
  httplib::Client editor("127.0.0.1", std::stoi(match[1]));
  auto file = editor.Get(match[2].str().c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body, "8BPS");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(editor.Get(match[2].str().c_str()));
}

}  // namespace
}  // namespace quillmere
