#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::shell {

// Serves the single-instance socket of the primary instance on a thread of
// its own (an accept loop would hold a background-runtime thread for the
// whole life of the process).
//
// Connections are served one at a time, in arrival order: each is read until
// the peer closes, the read fails or `read_limit` has passed, and what was
// read is decoded as a JSON array of strings; an array goes to
// `on_command_line`, on the listener's thread, anything else is dropped
// without effect. A failing accept ends the listener.
//
// When the socket cannot be bound, "[single-instance] failed to bind <path>:
// <reason>" goes to standard error and nothing is served; the application
// runs on without forwarding. The socket file is left in place when the
// listener stops: the next start finds it stale and replaces it.
class SingleInstanceListener {
 public:
  using CommandLineHandler = std::function<void(std::vector<std::string> args)>;

  SingleInstanceListener(const std::filesystem::path& socket, CommandLineHandler on_command_line,
                         std::chrono::milliseconds read_limit = std::chrono::seconds(3));
  ~SingleInstanceListener();  // stop()
  SingleInstanceListener(const SingleInstanceListener&) = delete;
  SingleInstanceListener& operator=(const SingleInstanceListener&) = delete;

  // True when the socket was bound and the listener serves it.
  bool bound() const { return listen_fd_ >= 0; }

  // Ends the listener, a connection being read included, and waits for its
  // thread; a handler call in progress finishes first. Safe to call again.
  void stop();

  // Stops taking new launches without losing one that has connected: the
  // socket file is removed (a later launch finds nothing and starts on its
  // own), then every connection already made is read and handled, then the
  // listener ends as stop() does.
  void stop_after_pending();

 private:
  void serve();
  // The connection's bytes, read until the peer closes, a failure, the read
  // limit or stop(); nothing when stop() came first.
  bool read_message(int connection, std::string& message);

  // Reads and handles every connection still waiting to be accepted.
  void serve_pending();

  CommandLineHandler on_command_line_;
  std::filesystem::path socket_path_;
  std::atomic<bool> draining_{false};
  std::chrono::milliseconds read_limit_;
  int listen_fd_ = -1;
  int wake_read_ = -1;  // readable once stop() was called
  int wake_write_ = -1;
  std::thread thread_;
};

}  // namespace quillmere::shell
