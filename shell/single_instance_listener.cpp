/*
 * Runs the primary instance's accept loop: a bound Unix socket feeds one thread, which reads each
 * connection to its end, decodes the bytes and calls the handler before it accepts the next. A
 * pipe carries the stop signal into the thread's polls, so a wait for a client can be cut short.
 * The atomic draining_ flag chooses what that signal means: drop what is waiting, or serve the
 * backlog first. The descriptors are shared without a lock, so they are set before the thread
 * starts and closed after it has been joined.
 */
#include "shell/single_instance_listener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "core/fs_paths.hpp"

namespace quillmere::shell {
namespace {

using Clock = std::chrono::steady_clock;

std::string system_text(int error) {
  return error_text(std::error_code(error, std::generic_category()));
}

// A bound, listening socket, or the reason it could not be made.
int bind_listener(const std::filesystem::path& socket_path, std::string& reason) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socket_path.native();
  // The terminating null must fit too: with Linux's 108-byte sun_path the longest path accepted is
  // 107 bytes.
  if (text.size() >= sizeof address.sun_path) {
    reason = system_text(ENAMETOOLONG);
    return -1;
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    reason = system_text(errno);
    return -1;
  }
  // bind() creates the socket file and fails when the path already exists, so a stale file must be
  // gone before this runs.
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0) {
    // Taken before close(), which may overwrite errno.
    reason = system_text(errno);
    ::close(listener);
    return -1;
  }
  return listener;
}

// One element of another type rejects the whole message: ["a",1] yields nothing, not {"a"}. An
// empty array is valid and yields an empty list.
std::optional<std::vector<std::string>> decode_command_line(const std::string& message) {
  auto parsed = parse_json(message);
  if (!parsed || !parsed.value().is_array()) return std::nullopt;
  std::vector<std::string> args;
  for (const Json& arg : parsed.value()) {
    if (!arg.is_string()) return std::nullopt;
    args.push_back(arg.get<std::string>());
  }
  return args;
}

}  // namespace

SingleInstanceListener::SingleInstanceListener(const std::filesystem::path& socket, CommandLineHandler on_command_line,
                                               std::chrono::milliseconds read_limit)
    : on_command_line_(std::move(on_command_line)), socket_path_(socket), read_limit_(read_limit) {
  std::string reason;
  listen_fd_ = bind_listener(socket, reason);
  if (listen_fd_ < 0) {
    std::cerr << "[single-instance] failed to bind " << socket.string() << ": " << reason << "\n";
    return;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    std::cerr << "[single-instance] failed to bind " << socket.string() << ": " << system_text(errno) << "\n";
    ::close(listen_fd_);
    // bound() tests this descriptor, so it must not keep the closed number.
    listen_fd_ = -1;
    return;
  }
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  // Started last, because serve() uses all three descriptors at once.
  thread_ = std::thread([this] { serve(); });
}

SingleInstanceListener::~SingleInstanceListener() {
  stop();
}

void SingleInstanceListener::stop() {
  if (wake_write_ >= 0) {
    // The byte is never read back, so the pipe stays readable for every later poll that includes
    // it.
    const char stop_byte = 1;
    (void)!::write(wake_write_, &stop_byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  // Closed only after the join, since the thread polls these numbers. The -1 values make a second
  // call do nothing.
  for (int* fd : {&listen_fd_, &wake_read_, &wake_write_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void SingleInstanceListener::stop_after_pending() {
  // Set before stop() writes its byte, so a thread woken by that byte already sees the flag.
  draining_ = true;
  stop();
}

void SingleInstanceListener::serve_pending() {
  std::error_code ignored;
  // Removing the file stops new connects, while clients already queued stay attached to the
  // listening socket.
  std::filesystem::remove(socket_path_, ignored);
  // Non-blocking mode lets accept4() report an empty backlog instead of waiting for another
  // client.
  const int flags = ::fcntl(listen_fd_, F_GETFL);
  if (flags < 0 || ::fcntl(listen_fd_, F_SETFL, flags | O_NONBLOCK) != 0) return;
  for (;;) {
    const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: nothing is waiting any more
    }
    // Accepted sockets do not inherit the listener's non-blocking mode.
    std::string message;
    // The result can be ignored: with draining_ set, read_message() returns true on every path.
    read_message(connection, message);
    ::close(connection);
    if (auto args = decode_command_line(message)) on_command_line_(std::move(*args));
  }
}

void SingleInstanceListener::serve() {
  for (;;) {
    pollfd wanted[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(wanted, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listening socket, so a plain stop() wins over clients that are still
    // queued.
    if (wanted[1].revents != 0) {
      if (draining_) serve_pending();
      return;
    }
    const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return;
    }
    std::string message;
    const bool read = read_message(connection, message);
    ::close(connection);
    if (read) {
      if (auto args = decode_command_line(message)) on_command_line_(std::move(*args));
    }
    if (!read || draining_) {
      if (draining_) serve_pending();
      return;
    }
  }
}

bool SingleInstanceListener::read_message(int connection, std::string& message) {
  // One deadline covers the whole message, so neither slow bytes nor interrupted calls start the
  // time anew.
  const auto deadline = Clock::now() + read_limit_;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Whole milliseconds only: 0.4 ms left counts as 0 and ends the read. What has arrived is
    // still decoded, and a cut-off array fails to parse.
    if (left.count() <= 0) return true;
    // While draining, a connection is read to its end whatever the wake
    // pipe says.
    pollfd wanted[2] = {{connection, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    const int ready = ::poll(wanted, draining_ ? 1 : 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return true;
    if (!draining_ && wanted[1].revents != 0) return false;
    if (ready == 0) return true;
    const ssize_t got = ::read(connection, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    message.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace quillmere::shell
