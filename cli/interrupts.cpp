#include "cli/interrupts.hpp"

#include <signal.h>
#include <unistd.h>

namespace quillmere::cli {
namespace {

volatile sig_atomic_t received = 0;

extern "C" void on_interrupt(int) {
  if (received > 0) {
    // Clears a progress bar that may be on the line, then leaves.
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

void install_interrupt_handlers() {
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
