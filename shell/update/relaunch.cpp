/*
 * Restarts the program in place: a detached thread sleeps, works out the executable and arguments
 * from /proc, marks the open files and calls execv. The process id stays the same, and on success
 * nothing after execv runs.
 */
#include "shell/update/relaunch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_log.hpp"

namespace quillmere::shell {
namespace {

// The executable's path; after an update swapped it, the link names the
// replaced file with " (deleted)" appended, and the path itself holds the new one.
std::string installed_executable() {
  std::error_code error;
  // If the link cannot be read the path is empty, execv fails and the failure is logged.
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.erase(path.size() - kDeleted.size());
  return path;
}

// Arguments are separated by zero bytes: "app\0--serve\0" gives "app" and "--serve". Empty
// arguments are kept.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\0', at);
    arguments.push_back(text.substr(at, end - at));
    // Last piece without a closing zero byte. Going on would wrap `at` round to 0 and start over.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return arguments;
}

// Marks descriptors above 2 to close at execv, so sockets and locks do not leak into the new
// start. The numbers are collected first because walking the folder opens a descriptor of its own.
void close_on_exec() {
  std::error_code error;
  std::vector<int> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    descriptors.push_back(std::atoi(entry.path().filename().c_str()));
  for (const int fd : descriptors)
    if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

void relaunch_after(std::chrono::milliseconds delay) {
  std::thread([delay] {
    std::this_thread::sleep_for(delay);
    // Looked up after the wait, so a swap made during the delay is seen.
    const std::string executable = installed_executable();
    std::vector<std::string> arguments = own_arguments();
    if (arguments.empty()) arguments.push_back(executable);
    // These point into `arguments`, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    close_on_exec();
    ::execv(executable.c_str(), argv.data());
    (void)append_debug_log("updater.relaunch.failed", Json{{"executable", executable}});
  }).detach();
}

}  // namespace quillmere::shell
