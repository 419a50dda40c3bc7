/*
 * Puts a gate between httplib's accept loop and its request handling, so that a pool thread is
 * used only once a complete request head has arrived. Accepted sockets pass through Queue to the
 * Gate, whose single poll thread collects heads under size, line and time limits. A complete head
 * goes to the pool, where httplib answers it through a ConnectionStream that replays the bytes
 * already read. The connection then returns to the poll thread, either to wait for its next
 * request or to linger until it is closed. Pool and poll threads share only the arrival list and
 * the end flag, both under the Gate's lock.
 */
#include "shell/bridge/guarded_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace quillmere::shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::size_t kReadChunk = 16384;

void set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags >= 0) ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Waits until `fd` is ready for `events`; false on a time-out or an error.
bool wait_ready(int fd, short events, std::chrono::microseconds limit) {
  pollfd wanted{fd, events, 0};
  // Rounds down to whole milliseconds, so a limit of 1500 microseconds waits 1 ms and one below 1
  // ms does not wait at all.
  const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
  int ready;
  do {
    ready = ::poll(&wanted, 1, ms);
  } while (ready < 0 && errno == EINTR);
  // A hang-up or socket error also counts as ready; the recv or send that follows reports it.
  return ready > 0;
}

std::chrono::microseconds as_duration(time_t sec, time_t usec) {
  return std::chrono::seconds(sec) + std::chrono::microseconds(usec);
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The body length a head announces, or nothing when its end cannot be known
// from the head alone (chunked or other transfer codings, an unreadable or
// repeated Content-Length). A head without either has no body.
std::optional<std::uint64_t> announced_body(std::string_view head) {
  std::optional<std::uint64_t> length;
  bool seen_length = false;
  // Starts at the end of the request line, so that line is never read as a header. For "GET /
  // HTTP/1.1", "Content-Length: 5" and the blank line, the first pass reads the length, the second
  // sees an empty line without a colon, and the loop stops with 5.
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const std::size_t start = at + 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
    at = end;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (iequals(name, "Transfer-Encoding")) return std::nullopt;
    if (!iequals(name, "Content-Length")) continue;
    // Nineteen digits at most keep the conversion below from overflowing: 9999999999999999999
    // still fits in 64 bits, while some 20-digit numbers do not.
    if (seen_length || value.empty() || value.size() > 19 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    seen_length = true;
    length = std::stoull(std::string(value));
  }
  return seen_length ? length : std::optional<std::uint64_t>(0);
}

std::string plain_answer(int status, std::string_view reason, std::string_view text) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(text);
}

}  // namespace

// The socket as httplib's stream: first the bytes the gate already read
// (the head, and whatever followed it), then the socket itself. It counts
// what httplib consumed, so the gate knows whether the body was read to its
// end.
class GuardedHttpServer::ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string buffered, const GuardedHttpServer& server)
      : fd_(fd),
        buffer_(std::move(buffered)),
        read_limit_(as_duration(server.read_timeout_sec_, server.read_timeout_usec_)),
        write_limit_(as_duration(server.write_timeout_sec_, server.write_timeout_usec_)) {}

  bool is_readable() const override { return offset_ < buffer_.size() || wait_ready(fd_, POLLIN, read_limit_); }
  bool is_writable() const override { return wait_ready(fd_, POLLOUT, write_limit_); }

  ssize_t read(char* ptr, size_t size) override {
    // The socket is touched only when the buffer is used up, so the bytes read by the gate come
    // first and in order. A time-out gives -1, and a peer that has closed gives 0.
    if (offset_ == buffer_.size()) {
      if (!wait_ready(fd_, POLLIN, read_limit_)) return -1;
      buffer_.resize(kReadChunk);
      offset_ = 0;
      const ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      if (got <= 0) return got;
    }
    // May give less than asked for; the rest stays buffered for the next call or for unread().
    const std::size_t given = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, given);
    offset_ += given;
    // Counts what was handed out, not what was received. If 150 bytes were buffered and httplib
    // took a 100-byte head and a 20-byte body, this is 120 and unread() holds 30.
    consumed_ += given;
    return static_cast<ssize_t>(given);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(fd_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

  std::uint64_t consumed() const { return consumed_; }
  // Bytes read from the socket that httplib has not taken: the start of the
  // next request on this connection.
  std::string unread() const { return buffer_.substr(offset_); }

 private:
  template <class Query>
  void address(Query query, std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // For a failed query or an address that is not IPv4, the caller's ip and port stay as they
    // were.
    if (query(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
  }

  int fd_;
  std::string buffer_;
  std::size_t offset_ = 0;
  std::uint64_t consumed_ = 0;
  std::chrono::microseconds read_limit_;
  std::chrono::microseconds write_limit_;
};

// The poll thread that reads request heads, and the pool that answers them.
class GuardedHttpServer::Gate {
 public:
  // The thread starts in the body, when all members it uses exist. shutdown() must have run before
  // destruction, because it is what joins that thread. The eventfd does not block, so neither
  // waking nor draining it can stall a thread.
  Gate(GuardedHttpServer& server, std::size_t threads, RequestHeadLimits limits)
      : server_(server), limits_(limits), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), pool_(threads) {
    poller_ = std::thread([this] { run(); });
  }
  ~Gate() { ::close(wake_); }

  // A new connection, or a kept-alive one with the bytes read past its last
  // request. Safe from any thread; after shutdown() the socket is closed.
  void admit(int fd, std::string buffered, bool kept_alive) {
    Waiting waiting{fd, std::move(buffered), Clock::now(), State::Head, false, 0};
    // Bytes left over from the previous request mean the next head has already begun, so it gets
    // the head time at once. A quiet kept-alive connection gets the idle time, and a new one gets
    // the head time even before its first byte.
    waiting.deadline += kept_alive && waiting.bytes.empty() ? limits_.idle_time : limits_.head_time;
    if (kept_alive && waiting.bytes.empty()) waiting.state = State::Idle;
    hand_over(std::move(waiting));
  }
  // A connection whose answer has been sent but whose request was not read
  // to its end: closed once the peer has gone or after the linger time.
  void linger(int fd) {
    ::shutdown(fd, SHUT_WR);
    // Sending is shut down, but the socket stays open for reading: closing it with unread input
    // can make TCP reset the connection, and the peer may then lose the answer.
    hand_over({fd, {}, Clock::now() + limits_.linger_time, State::Lingering, false, 0});
  }

  // Closes every waiting connection, then lets the pool finish what it runs.
  void shutdown() {
    {
      std::lock_guard guard(lock_);
      // Set under the lock, so that each later hand_over() closes its socket instead of queuing it
      // where no thread would look.
      ended_ = true;
    }
    wake();
    // The poll thread goes first because it feeds the pool. Requests still running in the pool end
    // in admit() or linger(), which by now close the socket.
    poller_.join();
    pool_.shutdown();
  }

 private:
  enum class State { Idle, Head, Lingering };
  struct Waiting {
    int fd;
    std::string bytes;
    Clock::time_point deadline;
    State state;
    bool done;            // handed on or closed: dropped from the list
    std::size_t dropped;  // bytes read and dropped while lingering
  };

  // Takes ownership of the socket: it is either queued for the poll thread or closed here.
  void hand_over(Waiting waiting) {
    const int fd = waiting.fd;
    bool taken = false;
    {
      std::lock_guard guard(lock_);
      if (!ended_) {
        // Must come before the poll thread can see the entry, as a blocking recv there would hold
        // up all other connections.
        set_blocking(fd, false);
        arriving_.push_back(std::move(waiting));
        taken = true;
      }
    }
    if (taken) {
      wake();
    } else {
      ::close(fd);
    }
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wake_, &one, sizeof one);
  }

  void run() {
    // Local to the poll thread and so used without the lock; other threads add connections through
    // arriving_.
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    for (;;) {
      {
        std::lock_guard guard(lock_);
        if (ended_) break;
        for (auto& arrived : arriving_) waiting.push_back(std::move(arrived));
        arriving_.clear();
      }
      // Heads already complete in what a kept-alive connection had read.
      for (auto& connection : waiting)
        if (connection.state == State::Head && !connection.done) judge(connection);
      drop_done(waiting);
      // Over the cap, the connections longest in the list are closed without an answer. Idle and
      // lingering ones count too.
      while (waiting.size() > limits_.waiting_connections) {
        ::close(waiting.front().fd);
        waiting.erase(waiting.begin());
      }

      // Slot 0 is the wake-up, and slot i + 1 belongs to waiting[i]. The list must therefore keep
      // its size and order until the results are handled, which is why finished entries are only
      // marked and dropped later.
      polled.assign(1, pollfd{wake_, POLLIN, 0});
      Clock::time_point next = Clock::now() + std::chrono::seconds(60);
      for (const auto& connection : waiting) {
        polled.push_back({connection.fd, POLLIN, 0});
        next = std::min(next, connection.deadline);
      }
      // The cast rounds down, so 1 is added: with 2.7 ms left it waits 3 ms. Without it, the last
      // fraction of a millisecond would be spent in polls that return at once.
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1;
      const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0)));
      if (ready < 0 && errno != EINTR) break;
      if (polled[0].revents) {
        std::uint64_t count;
        // Resets the counter, so several wake-ups cost one round. Left unread, it would make each
        // later poll return immediately.
        [[maybe_unused]] const auto ignored = ::read(wake_, &count, sizeof count);
      }
      const auto now = Clock::now();
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        Waiting& connection = waiting[i];
        if (polled[i + 1].revents) receive(connection, now);
        // Tested after receive(), which may have finished the connection or given it a new
        // deadline in this same round.
        if (!connection.done && now >= connection.deadline) expire(connection);
      }
      drop_done(waiting);
    }
    for (auto& connection : waiting) ::close(connection.fd);
    // ended_ stops further arrivals, but some may have been queued after the last round took the
    // list.
    std::lock_guard guard(lock_);
    for (auto& arrived : arriving_) ::close(arrived.fd);
    arriving_.clear();
  }

  static void drop_done(std::vector<Waiting>& waiting) {
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.done; }),
                  waiting.end());
  }

  void receive(Waiting& connection, Clock::time_point now) {
    char chunk[kReadChunk];
    // One read per round is enough: poll reports the socket again while input remains, and the
    // other connections get their turn.
    const ssize_t got = ::recv(connection.fd, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {
      close(connection);
      return;
    }
    if (connection.state == State::Lingering) {
      // Input is read and thrown away so that the peer can finish sending; the byte limit stops
      // one that keeps going.
      connection.dropped += static_cast<std::size_t>(got);
      if (connection.dropped > limits_.linger_bytes) close(connection);
      return;
    }
    if (connection.state == State::Idle) {
      connection.state = State::Head;
      // Starts with the first byte of the next request and is not extended by later ones, so a
      // head sent in small pieces still has to be complete within the head time.
      connection.deadline = now + limits_.head_time;
    }
    connection.bytes.append(chunk, static_cast<std::size_t>(got));
    judge(connection);
  }

  // Hands a complete head on, refuses one over the limits, or keeps waiting.
  void judge(Waiting& connection) {
    const std::string& bytes = connection.bytes;
    const std::size_t end = bytes.find(kHeadEnd);
    // Until the blank line arrives, all bytes count as head, so a head that never ends is refused
    // as well. Afterwards, body bytes that came along are left out.
    const std::size_t head_size = end == std::string::npos ? bytes.size() : end + kHeadEnd.size();
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + head_size, '\n'));
    // The blank line is not a header line.
    const std::size_t header_lines = end == std::string::npos ? lines : lines - 1;
    if (head_size > limits_.bytes || header_lines > limits_.lines) {
      refuse(connection, plain_answer(431, "Request Header Fields Too Large",
                                      "Request head too large: at most " + std::to_string(limits_.lines) +
                                          " lines and " + std::to_string(limits_.bytes) + " bytes are accepted"));
      return;
    }
    if (end == std::string::npos) return;
    // Worked out before the bytes are moved into the task below, since the view points into them.
    const auto body = announced_body(std::string_view(bytes).substr(0, head_size));
    const int fd = connection.fd;
    // The pool thread owns the socket from here on. The entry is dropped from the list without
    // closing it.
    connection.done = true;
    // The stream sends on this socket, and a non-blocking send could fail or take only part of the
    // data. hand_over() switches it back when the connection returns.
    set_blocking(fd, true);
    pool_.enqueue([this, fd, bytes = std::move(connection.bytes), head_size, body]() mutable {
      answer(fd, std::move(bytes), head_size, body);
    });
  }

  void expire(Waiting& connection) {
    // A 408 goes out only for a head that was begun. Idle and lingering connections, and new ones
    // that sent nothing, are closed silently.
    if (connection.state == State::Head && !connection.bytes.empty()) {
      refuse(connection, plain_answer(408, "Request Timeout",
                                      "Request head not received in time: it must arrive within " +
                                          std::to_string(limits_.head_time.count()) + " ms"));
    } else {
      close(connection);
    }
  }

  void refuse(Waiting& connection, const std::string& answer) {
    // Runs on the poll thread with a non-blocking socket, so a slow peer cannot hold up the
    // others.
    [[maybe_unused]] const auto sent = ::send(connection.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(connection.fd, SHUT_WR);
    connection.bytes.clear();
    connection.bytes.shrink_to_fit();
    // The entry stays in the list and lingers there, with no need for hand_over(). Its buffer is
    // freed first, as later input is discarded.
    connection.state = State::Lingering;
    connection.deadline = Clock::now() + limits_.linger_time;
  }

  static void close(Waiting& connection) {
    ::close(connection.fd);
    connection.done = true;
  }

  // On a pool thread: one request answered by httplib.
  void answer(int fd, std::string bytes, std::size_t head_size, std::optional<std::uint64_t> body) {
    ConnectionStream stream(fd, std::move(bytes), server_);
    bool connection_closed = false;
    bool ending;
    {
      std::lock_guard guard(lock_);
      // Read once, so httplib and the decision below act on the same value even if shutdown()
      // begins meanwhile.
      ending = ended_;
    }
    const bool answered = server_.process_request(stream, ending, connection_closed, nullptr);
    // With a 120-byte head and a 30-byte body, httplib must have taken 150 bytes. Anything less
    // would leave body bytes to be read as the next request, and with an unknown body length the
    // start of that request cannot be found.
    const bool body_read = body && stream.consumed() >= head_size + *body;
    if (answered && !connection_closed && !ending && body_read) {
      // Bytes already received for the next request go back with the socket; dropping them would
      // lose its beginning.
      admit(fd, stream.unread(), true);
    } else {
      linger(fd);
    }
  }

  GuardedHttpServer& server_;
  RequestHeadLimits limits_;
  int wake_;
  // Guards arriving_ and ended_.
  std::mutex lock_;
  std::vector<Waiting> arriving_;
  bool ended_ = false;
  httplib::ThreadPool pool_;
  std::thread poller_;
};

// httplib's task queue for accepted sockets: each goes straight to the gate
// on the accepting thread.
class GuardedHttpServer::Queue : public httplib::TaskQueue {
 public:
  explicit Queue(GuardedHttpServer& server) : server_(server), gate_(server, server.threads_, server.limits_) {
    server_.gate_ = &gate_;
  }
  // The task runs at once instead of being queued. It only admits the socket to the gate, so the
  // accept loop is not held up by a request.
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {
    // The gate stays reachable through the server until its threads have finished; sockets that
    // come after the pointer is cleared are closed.
    gate_.shutdown();
    server_.gate_ = nullptr;
  }

 private:
  GuardedHttpServer& server_;
  Gate gate_;
};

GuardedHttpServer::GuardedHttpServer(std::size_t threads, RequestHeadLimits limits)
    : threads_(threads), limits_(limits) {
  // httplib calls this when it starts to listen and owns the queue it gets, so the gate and its
  // threads live as long as that run of the server.
  new_task_queue = [this] { return new Queue(*this); };
}

GuardedHttpServer::~GuardedHttpServer() = default;

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  if (!gate_) {
    ::close(sock);
    return false;
  }
  // Despite the method's name, the socket is still open on return: the gate owns it now and closes
  // it later.
  gate_->admit(sock, {}, false);
  return true;
}

}  // namespace quillmere::shell
