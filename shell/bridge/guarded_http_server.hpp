#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace quillmere::shell {

// How long and how large a request head may be before it is refused.
struct RequestHeadLimits {
  std::size_t bytes = std::size_t{64} << 10;  // request line, header lines and the blank line
  std::size_t lines = 100;                    // request line and header lines
  // From a new connection to the blank line that ends its first head; on a
  // kept-alive connection, from the first byte of the next head.
  std::chrono::milliseconds head_time{5000};
  // A kept-alive connection waiting for the first byte of its next request.
  std::chrono::milliseconds idle_time{5000};
  // After a refusal or an unfinished body: the answer is sent, the write
  // side closed, and what the peer still sends is read and dropped for this
  // long and up to this many bytes, so the peer reads the answer instead of
  // a reset.
  std::chrono::milliseconds linger_time{1000};
  std::size_t linger_bytes = std::size_t{1} << 20;
  // Connections waiting for a head at once; beyond it the oldest is closed.
  std::size_t waiting_connections = 256;
};

// An httplib server whose connections take a server thread only once a
// whole request head has arrived.
//
// httplib reads a head on the thread that answers it, with a time limit per
// read and no limit on the number of header lines, so a few peers that send
// a header line now and then hold every thread, and one endless head grows
// the process without bound. This library is built separately from its
// header, so its compile-time limits cannot be changed here; instead every
// accepted connection goes to one poll thread that reads heads itself:
//
// - a head that outgrows `limits.bytes` or `limits.lines` is answered 431,
//   one that is not complete within `limits.head_time` is answered 408,
//   and the connection is closed;
// - a complete head and the socket go to a thread of the pool, where httplib
//   parses the head from the bytes already read and reads the body;
// - after the answer a kept-alive connection returns to the poll thread,
//   unless its body was not read to the end (a refused or chunked body),
//   in which case it is closed.
class GuardedHttpServer : public httplib::Server {
 public:
  explicit GuardedHttpServer(std::size_t threads, RequestHeadLimits limits = {});
  ~GuardedHttpServer() override;

 private:
  class Gate;
  class ConnectionStream;
  class Queue;

  // Called by httplib for each accepted socket: hands it to the gate.
  bool process_and_close_socket(socket_t sock) override;

  std::size_t threads_;
  RequestHeadLimits limits_;
  Gate* gate_ = nullptr;  // while listening; owned by the task queue httplib holds
};

}  // namespace quillmere::shell
