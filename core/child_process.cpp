#include "core/child_process.hpp"

#include "core/text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

extern char** environ;

namespace quillmere {
namespace {

// Reads what the pipe holds now, without blocking. Keeps only the start of a
// long error stream: it becomes a message. False once the pipe is closed.
bool drain(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      if (text.size() < 8192) text.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0;  // EAGAIN: still open; 0: closed
  }
}

// Drains the child's error stream while waiting for it to exit. A program
// that hands the stream on to something long-lived (a browser started by an
// opener) does not keep this waiting once the program itself has ended.
ChildExit watch(pid_t pid, int fd) {
  ChildExit exit;
  exit.finished = true;
  bool open = true;
  for (;;) {
    if (open) {
      pollfd wanted{fd, POLLIN, 0};
      ::poll(&wanted, 1, 20);
      open = drain(fd, exit.stderr_text);
    } else {
      ::usleep(20000);
    }
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (open) drain(fd, exit.stderr_text);
      exit.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit;
    }
    if (done < 0 && errno != EINTR) return exit;
  }
}

}  // namespace

Outcome<ChildExit> run_child(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
  if (argv.empty()) return Failure{"Failed to start a program: no program named"};
  const std::string& program = argv.front();

  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return Failure{"Failed to start '" + program + "': " + std::strerror(errno)};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err_pipe[1]);
  if (spawn_error != 0) {
    ::close(err_pipe[0]);
    return Failure{"Failed to start '" + program + "': " + std::strerror(spawn_error)};
  }

  // A watcher owns the child to its end, so a program that outlives the wait
  // is still reaped and never left as a zombie.
  auto promise = std::make_shared<std::promise<ChildExit>>();
  auto ended = promise->get_future();
  ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  std::thread([pid, fd = err_pipe[0], promise] {
    ChildExit exit = watch(pid, fd);
    ::close(fd);
    exit.stderr_text = trim_white_space(exit.stderr_text);
    promise->set_value(std::move(exit));
  }).detach();

  if (ended.wait_for(wait) == std::future_status::ready) return ended.get();
  return ChildExit{};
}

}  // namespace quillmere
