#pragma once

#include <signal.h>

namespace quillmere::shell {

// How a process without windows waits to end: for SIGINT or SIGTERM (the
// exit status is then 0), or for its own work to call finish() from any
// thread. While it lives, those two signals no longer end the process by
// themselves: its handler hands them to wait(). One at a time per process.
//
// A handler rather than blocked signals: libraries loaded with the window
// toolkit start threads before main(), and a signal that reached one of them
// with the default action would end the process with the signal's status.
class ProcessStop {
 public:
  ProcessStop();
  ~ProcessStop();  // puts the previous signal actions back
  ProcessStop(const ProcessStop&) = delete;
  ProcessStop& operator=(const ProcessStop&) = delete;

  // Ends wait() with this exit status (0 to 255); only the first end counts.
  void finish(int exit_status);

  // Returns the exit status once a stop signal arrives or finish() is called.
  int wait();

 private:
  int read_end_ = -1;  // a pipe carrying one status byte per end
  int write_end_ = -1;
  struct sigaction previous_interrupt_ {};
  struct sigaction previous_terminate_ {};
};

}  // namespace quillmere::shell
