#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_error.hpp"

namespace quillmere::cli {

// The application executable to start: QUILLMERE_APP_EXE when set and not
// blank (trimmed), else "quillmere-desktop" beside this tool's own
// executable. It must be an executable file: "app-not-found".
CliOutcome<std::filesystem::path> resolve_app_executable();

// The application started with "--run-job <job file>". It may hand the job to
// a running instance and end at once, or become the application and keep
// running, so it is never waited for: its end is picked up by polling.
// It runs in a process group of its own (a Ctrl+C at the terminal is this
// tool's to handle, by asking the job to cancel), with standard input and
// output on /dev/null and standard error kept in an unlinked temporary file.
class AppProcess {
 public:
  // "app-launch-failed" when the program cannot be started.
  static CliOutcome<std::shared_ptr<AppProcess>> start(const std::filesystem::path& executable,
                                                       const std::filesystem::path& job_file);
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  // The exit status (128 + signal number for a signal) once the program has
  // ended, reaped without blocking; nothing while it runs.
  std::optional<int> poll_exit();

  // The last non-blank line the program wrote to standard error.
  std::string last_error_line() const;

 private:
  AppProcess(pid_t pid, int error_file) : pid_(pid), error_file_(error_file) {}
  pid_t pid_;
  int error_file_;
  std::optional<int> exit_;
};

}  // namespace quillmere::cli
