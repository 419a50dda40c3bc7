#pragma once

// The real quillmere-desktop program started by a test: its output read
// line by line, its bridge called with the launch token, its events read
// from the window's stream.

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/json_document.hpp"

extern char** environ;

namespace quillmere::shell::testing {

// The one line serve mode prints: the port, then the launch token.
inline const std::regex& serving_line() {
  // Group 1 is the port and group 2 the 64 lowercase hex digits of the token. Static, so the
  // pattern is compiled once, on the first call.
  static const std::regex line(R"(Quillmere is serving at http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{64}))");
  return line;
}

// The environment variable wins over the folder compiled in as QUILLMERE_DEFAULT_BIN_DIR.
inline std::string desktop_program() {
  const char* bin = std::getenv("QUILLMERE_BIN_DIR");
  return std::string(bin ? bin : QUILLMERE_DEFAULT_BIN_DIR) + "/quillmere-desktop";
}

// A started program with its standard output and error readable.
struct Process {
  // -1 means there is no child left to wait for. Code that reaps the child must reset it, or the
  // destructor would signal a process id the system may have given to another process.
  pid_t pid = -1;
  int out = -1;
  int err = -1;

  // Reads one line of standard output, waiting at most `seconds`.
  std::string read_line(int seconds) {
    std::string line;
    // A steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd wanted{out, POLLIN, 0};
      // Waits in slices of 100 ms, so the deadline is checked again while the program stays
      // silent.
      if (::poll(&wanted, 1, 100) <= 0) continue;
      char c;
      // One byte at a time, so nothing after the newline is taken from the pipe and a later
      // read_rest() still finds it.
      if (::read(out, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    // Reached at the deadline or at end of output: the caller gets the unfinished line, possibly
    // empty, without its newline.
    return line;
  }
  // Blocks until end of file, which comes once every copy of the pipe's write end is closed,
  // normally when the program exits.
  std::string read_rest(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }
  // Waits without a limit; exit_within() is the form with one. A death by signal is reported as
  // shells do, so SIGKILL (9) gives 128 + 9 = 137.
  int wait_exit() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~Process() {
    // Still set when nobody has collected the exit status. The wait after the kill reaps the
    // child, so no zombie stays behind in the test run.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
  }
};

// The exit status, or nothing when the program still runs after `limit`
// (it is then killed by the Process).
inline std::optional<int> exit_within(Process& process, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so the loop polls every 20 ms instead of
    // blocking past the limit.
    if (::waitpid(process.pid, &status, WNOHANG) == process.pid) {
      process.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The pid stays set here, which is what lets the destructor kill the program later.
  return std::nullopt;
}

inline void start(Process& process, std::vector<std::string> args, std::vector<std::string> env) {
  int out[2], err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  // Tests start from the library they set up: no sample templates unless
  // the test asks for them.
  if (std::none_of(env.begin(), env.end(),
                   [](const std::string& e) { return e.rfind("QUILLMERE_SAMPLE_TEMPLATES=", 0) == 0; }))
    env.push_back("QUILLMERE_SAMPLE_TEMPLATES=0");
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

// A serve-mode desktop with a throw-away data folder, reached over its bridge.
class ServingDesktop {
 public:
  // `env` adds variables ("NAME=value") to the program's environment.
  explicit ServingDesktop(const std::filesystem::path& data, std::vector<std::string> env = {}) {
    env.push_back("QUILLMERE_APP_DATA_DIR=" + data.string());
    env.push_back("QUILLMERE_DISABLE_SINGLE_INSTANCE=1");
    start(process_, {"--serve"}, std::move(env));
    // Blocks up to 10 seconds, so a constructed object has a server that has announced its
    // address.
    const std::string line = process_.read_line(10);
    std::smatch match;
    // On this throw the already built process_ member is destroyed, which kills and reaps the
    // child.
    if (!std::regex_match(line, match, serving_line())) throw std::runtime_error("unexpected first line: " + line);
    port_ = std::stoi(match[1]);
    token_ = match[2];
  }
  // Sends `args` as the JSON body of a POST to /api/<command>. A transport failure shows up as an
  // empty Result, so test it before reading the status.
  httplib::Result call(const std::string& command, const Json& args) {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(("/api/" + command).c_str(), {{"X-Quillmere-Token", token_}}, args.dump(), "application/json");
  }
  // The same route with the bytes sent unchanged and labelled as binary.
  httplib::Result call_raw(const std::string& command, const std::string& body) {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(("/api/" + command).c_str(), {{"X-Quillmere-Token", token_}}, body, "application/octet-stream");
  }

  // Without the token the header is left out altogether, for checking how a request lacking it is
  // answered.
  httplib::Result get(const std::string& path, bool with_token = true) {
    httplib::Client client("127.0.0.1", port_);
    if (!with_token) return client.Get(path.c_str());
    return client.Get(path.c_str(), {{"X-Quillmere-Token", token_}});
  }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  Process process_;
  int port_ = 0;
  std::string token_;
};

// The events one window receives, read from its stream on a thread of their
// own, each as {"event","payload"}.
class EventTail {
 public:
  EventTail(ServingDesktop& desktop, const std::string& window)
      : client_("127.0.0.1", desktop.port()), reader_([this, window, token = desktop.token()] {
          // The stream may be silent for long stretches, so a read may wait 600 seconds before it
          // counts as failed.
          client_.set_read_timeout(600, 0);
          client_.Get(("/events?window=" + window).c_str(), {{"X-Quillmere-Token", token}},
                      [this](const char* data, std::size_t length) {
                        std::lock_guard guard(lock_);
                        // Chunks need not end where events end. A partial block stays in pending_
                        // until a later chunk brings the blank line that closes it.
                        pending_.append(data, length);
                        for (std::size_t end; (end = pending_.find("\n\n")) != std::string::npos;) {
                          const std::string block = pending_.substr(0, end);
                          pending_.erase(0, end + 2);
                          // A block without a data field adds no event. Otherwise the JSON starts
                          // 6 characters on, after "data: ", and runs to the block's end.
                          const auto data_at = block.find("data: ");
                          if (data_at != std::string::npos) events_.push_back(Json::parse(block.substr(data_at + 6)));
                        }
                        arrived_.notify_all();
                        return !stopping_;
                      });
        }) {}
  ~EventTail() {
    {
      // The flag makes the receiver return false at the next chunk, while stop() below breaks off
      // a read that is waiting. The join must come before the members the thread uses are
      // destroyed.
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    client_.stop();
    reader_.join();
  }

  // Waits until `done` holds for the events so far; false after `timeout`.
  bool wait_for(const std::function<bool(const std::vector<Json>&)>& done, std::chrono::seconds timeout) {
    // `done` runs with lock_ held, so it must look at the vector it is given; calling events() or
    // named() from it would deadlock.
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, timeout, [&] { return done(events_); });
  }
  // Returns a copy, since the reader may append to the list at any moment.
  std::vector<Json> events() {
    std::lock_guard guard(lock_);
    return events_;
  }
  // Payloads of the events with this name, in order of arrival. It works on the copy from
  // events(), so the lock is free during the search.
  std::vector<Json> named(const std::string& name) {
    std::vector<Json> found;
    for (const auto& event : events())
      if (event["event"] == name) found.push_back(event["payload"]);
    return found;
  }

 private:
  httplib::Client client_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::string pending_;
  std::vector<Json> events_;
  bool stopping_ = false;
  // Declared last on purpose: members are built in order, and the thread uses all those above as
  // soon as it starts.
  std::thread reader_;
};

}  // namespace quillmere::shell::testing
