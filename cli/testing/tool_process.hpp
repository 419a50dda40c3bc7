/*
 * Starts the program with its outputs on two pipes and collects them as it runs. The constructor
 * spawns it, read_until adds whatever arrives to run_, and finish reads the rest and reaps the
 * process. The text in run_ builds up over the calls, so a test can wait for some output, act on
 * pid(), and then call finish for the complete run. The destructor kills a program that was not
 * reaped.
 */
#pragma once

// The real quillmere program run by a test as a process: the caller's
// environment minus the display, TMPDIR and every QUILLMERE_ variable, plus
// the test's own; standard input from /dev/null; both outputs collected.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace quillmere::cli::testing {

// Without the variable the folder comes from a macro that the build has to define.
inline std::string tool_program() {
  const char* bin = std::getenv("QUILLMERE_BIN_DIR");
  return std::string(bin ? bin : QUILLMERE_DEFAULT_BIN_DIR) + "/quillmere";
}

using Env = std::map<std::string, std::string>;

// exit stays -1 until finish() has reaped the process, so -1 also shows a program that never
// started.
struct ToolRun {
  int exit = -1;
  std::string out;
  std::string err;
};

class ToolProcess {
 public:
  ToolProcess(std::vector<std::string> args, const Env& env) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "TMPDIR" || name.rfind("QUILLMERE_", 0) == 0)
        continue;
      entries.push_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    args.insert(args.begin(), tool_program());

    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // Both arrays hold pointers into args and entries, so these strings must not change until
    // posix_spawn returns. Each array ends with the null pointer that marks its end.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn returns its error directly. The pid is unspecified after a failure, so it is set
    // back to -1.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    // The parent's write ends are closed next; while they stayed open, the pipes would never
    // report their end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
  }
  ~ToolProcess() {
    // The check matters because kill(-1) would signal every process it may reach. finish() sets
    // pid_ to -1 after reaping, so a number that may have been reused is not signalled.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  // A copy would kill the same process and close the same descriptors a second time.
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Reads output until `done` holds for what was read, both outputs close,
  // or `limit` passes; true when `done` held.
  bool read_until(const std::function<bool(const ToolRun&)>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Tested before any waiting, so text collected by an earlier call can be enough, even with a
    // limit of zero.
    while (!done(run_)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || (fds_[0] < 0 && fds_[1] < 0)) return false;
      // poll skips a negative descriptor and leaves its revents at 0, so a closed output needs no
      // special case.
      pollfd wanted[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
      // A timeout or an interrupting signal goes round again, where the time left is worked out
      // anew.
      if (::poll(wanted, 2, static_cast<int>(left.count())) <= 0) continue;
      std::string* texts[2] = {&run_.out, &run_.err};
      for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, not just POLLIN: a hang-up shows there as a read of 0 bytes,
        // which closes the descriptor.
        if (fds_[i] < 0 || !wanted[i].revents) continue;
        char buffer[4096];
        const ssize_t got = ::read(fds_[i], buffer, sizeof buffer);
        if (got <= 0) {
          ::close(fds_[i]);
          fds_[i] = -1;
        } else {
          texts[i]->append(buffer, static_cast<std::size_t>(got));
        }
      }
    }
    return true;
  }

  // Both outputs to their end and the exit status (the program is killed
  // after `limit`).
  ToolRun finish(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    // The condition never holds, so this reads until both outputs close or the limit passes.
    read_until([](const ToolRun&) { return false; }, limit);
    if (pid_ > 0) {
      int status = 0;
      // Closed outputs do not mean the program has exited, so it gets up to five more seconds
      // before it is killed.
      const auto reap_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > reap_by) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        ::usleep(10000);
      }
      pid_ = -1;
      // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 128 + 9 = 137.
      run_.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return run_;
  }

 private:
  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  ToolRun run_;
};

inline ToolRun run_tool(std::vector<std::string> args, const Env& env) {
  ToolProcess tool(std::move(args), env);
  return tool.finish();
}

}  // namespace quillmere::cli::testing
