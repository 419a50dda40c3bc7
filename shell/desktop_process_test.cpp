// The real quillmere-desktop program in serve mode, driven over its socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "core/json_document.hpp"
#include "core/test_support/temp_dir.hpp"

extern char** environ;

namespace quillmere {
namespace {

std::string desktop_program() {
  const char* bin = std::getenv("QUILLMERE_BIN_DIR");
  return std::string(bin ? bin : "build/bin") + "/quillmere-desktop";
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
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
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
  ASSERT_EQ(::posix_spawn(&process.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0)
      << desktop_program();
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
  ASSERT_TRUE(std::regex_match(
      line, match,
      std::regex(R"(Quillmere is serving at http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{64}))")))
      << "first line: " << line;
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

  res = client.Post("/api/append_debug_log", token,
                    R"({"event":"test.hello","payload":{"b":1,"a":2}})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string log = test::read_file(data / "logs/debug.log");
  EXPECT_EQ(log.rfind(R"({"event":"test.hello","payload":{"b":1,"a":2},"timestampMs":)", 0), 0u)
      << log;

  ::kill(desktop.pid, SIGTERM);
  EXPECT_EQ(desktop.wait_exit(), 0);
  // Exactly one line on standard output, and the token nowhere else.
  EXPECT_EQ(desktop.read_rest(desktop.out), "");
  EXPECT_EQ(desktop.read_rest(desktop.err).find(match[2].str()), std::string::npos);
}

TEST(DesktopProcess, AFailedStartSaysWhy) {
  test::TempDir data;
  Process desktop;
  start(desktop, {},
        {"QUILLMERE_APP_DATA_DIR=" + data.path().string(), "DISPLAY=:4242",
         "QUILLMERE_DISABLE_SINGLE_INSTANCE=1"});
  EXPECT_EQ(desktop.wait_exit(), 1);
  EXPECT_EQ(desktop.read_rest(desktop.err).rfind("error while running Quillmere: ", 0), 0u);
}

}  // namespace
}  // namespace quillmere
