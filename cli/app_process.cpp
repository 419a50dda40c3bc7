/*
 * Finds the desktop application, starts it as a child process and lets the caller follow it
 * without blocking. The path from resolve_app_executable is meant for AppProcess::start, which
 * spawns the program with its standard error on an unlinked temporary file. The resulting object
 * owns both the process id and that file's descriptor. From then on poll_exit collects the exit
 * status once, and last_error_line reads what the program has written so far.
 */
#include "cli/app_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/automation/own_executable.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

extern char** environ;

namespace quillmere::cli {
namespace fs = std::filesystem;
namespace {

// An unlinked file in the temporary folder, closed on exec.
int anonymous_file() {
  // An empty TMPDIR counts as unset and gives /tmp.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmere-app-stderr-XXXXXX";
  // mkostemp writes the chosen name over the X characters, so the pattern must be a writable
  // string. Once unlinked, the file lasts only while a descriptor to it is open.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

CliOutcome<fs::path> resolve_app_executable() {
  fs::path executable;
  const char* configured = std::getenv("QUILLMERE_APP_EXE");
  if (configured && !is_blank(configured)) {
    executable = trim_white_space(configured);
  } else {
    auto own = automation::own_executable_path();
    if (!own) return CliError{"app-not-found", "Cannot locate the quillmere executable: " + own.error()};
    executable = own.value().parent_path() / "quillmere-desktop";
  }
  std::error_code error;
  if (!fs::is_regular_file(executable, error))
    return CliError{"app-not-found", "The Quillmere application was not found at '" + path_text(executable) + "'"};
  if (::access(executable.c_str(), X_OK) != 0)
    return CliError{"app-not-found", "The Quillmere application at '" + path_text(executable) + "' is not executable"};
  return executable;
}

CliOutcome<std::shared_ptr<AppProcess>> AppProcess::start(const fs::path& executable, const fs::path& job_file) {
  const std::string failed = "Failed to start '" + path_text(executable) + "': ";
  const int error_file = anonymous_file();
  if (error_file < 0) return CliError{"app-launch-failed", failed + std::strerror(errno)};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The duplicate on standard error does not inherit close-on-exec, so it survives into the
  // program while the original descriptor is closed there.
  posix_spawn_file_actions_adddup2(&actions, error_file, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own process id.
  posix_spawnattr_setpgroup(&attributes, 0);

  std::string program = executable.string();
  std::string flag = "--run-job";
  std::string job = job_file.string();
  std::vector<char*> argv = {program.data(), flag.data(), job.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so the message is built from that value and not
  // from errno.
  if (spawned != 0) {
    ::close(error_file);
    return CliError{"app-launch-failed", failed + std::strerror(spawned)};
  }
  return std::shared_ptr<AppProcess>(new AppProcess(pid, error_file));
}

// Reaps the program if it has already ended; one still running is neither stopped nor waited for.
AppProcess::~AppProcess() {
  poll_exit();
  ::close(error_file_);
}

std::optional<int> AppProcess::poll_exit() {
  // A process can be reaped only once, so later calls must answer from the stored status.
  if (exit_) return exit_;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  // A program killed by signal 9 gives 137.
  exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_;
}

std::string AppProcess::last_error_line() const {
  constexpr off_t TAIL = 16384;
  // The program's standard error shares this file offset. Seeking to the end leaves it where the
  // next output belongs, and pread below does not move it.
  const off_t size = ::lseek(error_file_, 0, SEEK_END);
  if (size <= 0) return "";
  // Only the tail is read: with 20000 bytes, reading starts at 3616, possibly in the middle of a
  // line.
  const off_t from = size > TAIL ? size - TAIL : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t got = ::pread(error_file_, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::string last;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Text after the last newline counts as a line too.
    if (end == std::string::npos) end = text.size();
    const std::string line = trim_white_space(std::string_view(text).substr(start, end - start));
    if (!line.empty()) last = line;
    start = end + 1;
  }
  return last;
}

}  // namespace quillmere::cli
