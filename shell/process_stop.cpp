#include "shell/process_stop.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace quillmere::shell {
namespace {

std::atomic<int> signal_write_end{-1};  // the live ProcessStop's pipe, for the handler

// Writes the status byte (a one-byte write never splits) and keeps errno as
// it was, so that a signal handler can call it.
void write_status(int fd, unsigned char status) {
  const int saved = errno;
  ssize_t written;
  do {
    written = ::write(fd, &status, 1);
  } while (written < 0 && errno == EINTR);
  errno = saved;
}

void on_stop_signal(int) {
  write_status(signal_write_end.load(), 0);
}

}  // namespace

ProcessStop::ProcessStop() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot wait for the process to end");
  read_end_ = ends[0];
  write_end_ = ends[1];
  // A full pipe already wakes wait(); a writer, a signal handler above all,
  // must never block on it.
  fcntl(write_end_, F_SETFL, O_NONBLOCK);
  signal_write_end.store(write_end_);

  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous_interrupt_);
  sigaction(SIGTERM, &action, &previous_terminate_);
}

ProcessStop::~ProcessStop() {
  sigaction(SIGINT, &previous_interrupt_, nullptr);
  sigaction(SIGTERM, &previous_terminate_, nullptr);
  signal_write_end.store(-1);
  ::close(read_end_);
  ::close(write_end_);
}

void ProcessStop::finish(int exit_status) {
  write_status(write_end_, static_cast<unsigned char>(exit_status));
}

int ProcessStop::wait() {
  unsigned char status = 0;
  ssize_t got;
  do {
    got = ::read(read_end_, &status, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1 ? status : 0;
}

}  // namespace quillmere::shell
