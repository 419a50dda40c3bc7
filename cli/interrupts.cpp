#include "cli/interrupts.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace quillmere::cli {
namespace {

volatile sig_atomic_t received = 0;
// The job's cancel marker, written by the handler itself when a second
// signal ends the tool before the follow loop could write it.
char cancel_marker[4096] = {};

extern "C" void on_interrupt(int) {
  if (received > 0) {
    // Clears a progress bar that may be on the line, then leaves.
    if (cancel_marker[0] != '\0') {
      const int fd = ::open(cancel_marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (fd >= 0) ::close(fd);
    }
    static const char clear[] = "\r\033[K";
    if (::isatty(STDERR_FILENO)) {
      const ssize_t written = ::write(STDERR_FILENO, clear, sizeof clear - 1);
      (void)written;
    }
    ::_exit(130);
  }
  received = received + 1;
}

}  // namespace

void install_interrupt_handlers(const std::string& cancel_marker_path) {
  if (cancel_marker_path.size() < sizeof cancel_marker) {
    cancel_marker_path.copy(cancel_marker, cancel_marker_path.size());
    cancel_marker[cancel_marker_path.size()] = '\0';
  }
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int interrupt_count() {
  return received;
}

}  // namespace quillmere::cli
