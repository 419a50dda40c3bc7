#include "shell/file_server.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/secure_token.hpp"
#include "core/text.hpp"

namespace quillmere::shell {
namespace {

using asio::ip::tcp;

constexpr std::size_t kHeadLimit = 8192;
// A request head must arrive within this time of its connection.
constexpr auto kHeadTime = std::chrono::seconds(5);
// Connections answered at once; a new one beyond this closes the oldest.
constexpr std::size_t kOpenConnections = 16;

constexpr const char* kCrossOrigin =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, OPTIONS\r\n"
    "Access-Control-Allow-Private-Network: true\r\n"
    "Access-Control-Max-Age: 60\r\n";

std::string status_response(int code, const char* reason) {
  return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string preflight_response() {
  return std::string("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n") + kCrossOrigin + "Connection: close\r\n\r\n";
}

std::string file_head(std::size_t size) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/vnd.adobe.photoshop\r\nContent-Length: " + std::to_string(size) +
         "\r\n" + kCrossOrigin + "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
}

using Strand = asio::strand<asio::io_context::executor_type>;

// One accepted connection and the time limit on its request head.
struct Connection {
  explicit Connection(Strand strand) : socket(strand), head_deadline(strand) {}

  void close() {
    std::error_code ignored;
    socket.close(ignored);
    head_deadline.cancel();
  }

  tcp::socket socket;
  asio::steady_timer head_deadline;
  bool too_slow = false;  // the head did not arrive in time
};

// One server: its listener, the connections in hand, and the time limit
// that closes them all wherever they stand. Everything lives on one strand,
// so no two of its tasks run at once.
struct Server {
  Server(Strand strand, tcp::acceptor listener, fs::path file, std::string token)
      : strand(strand), acceptor(std::move(listener)), timer(strand), file(std::move(file)), token(std::move(token)) {}

  void stop() {
    std::error_code ignored;
    acceptor.close(ignored);
    for (auto& connection : open) connection->close();
    open.clear();
    timer.cancel();
  }

  Strand strand;
  tcp::acceptor acceptor;
  asio::steady_timer timer;
  fs::path file;
  std::string token;
  std::list<std::shared_ptr<Connection>> open;
  bool served = false;
};

// Reads a request head: until an empty line, 8192 bytes, or the peer's end.
// Nothing when the connection failed or was closed or cancelled first.
asio::awaitable<std::optional<std::string>> read_head(tcp::socket& socket) {
  std::string buffer;
  char chunk[1024];
  for (;;) {
    std::error_code error;
    const std::size_t got =
        co_await socket.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
    buffer.append(chunk, got);
    if (error == asio::error::eof) co_return buffer;
    if (error) co_return std::nullopt;
    if (buffer.find("\r\n\r\n") != std::string::npos || buffer.size() >= kHeadLimit) co_return buffer;
  }
}

asio::awaitable<void> send_and_close(tcp::socket& socket, const std::string& bytes) {
  std::error_code error;
  co_await asio::async_write(socket, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, error));
  socket.shutdown(tcp::socket::shutdown_both, error);
  socket.close(error);
}

// Answers a request head: 400 for a broken one, the CORS preflight, the
// file for a GET of its path (then the server is done), 404 for the rest.
asio::awaitable<void> answer_head(Server& server, tcp::socket& socket, const std::string& head) {
  const std::string line = head.substr(0, head.find("\r\n"));
  if (!is_valid_utf8(head) || line.empty()) {
    co_await send_and_close(socket, status_response(400, "Bad Request"));
    co_return;
  }
  // Method and target: the first two blank-separated parts.
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= line.size();) {
    const auto blank = line.find(' ', start);
    const auto end = blank == std::string::npos ? line.size() : blank;
    if (end > start) parts.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  const bool on_file = parts.size() >= 2 && tokens_equal(parts[1], "/f/" + server.token);
  if (on_file && parts[0] == "OPTIONS") {
    co_await send_and_close(socket, preflight_response());
    co_return;
  }
  if (!on_file || parts[0] != "GET") {
    co_await send_and_close(socket, status_response(404, "Not Found"));
    co_return;
  }
  // One GET, then the server is done: nothing new is accepted from here on.
  server.served = true;
  std::error_code ignored;
  server.acceptor.close(ignored);
  auto bytes = read_whole_file(server.file);
  const std::string reply = bytes ? file_head(bytes.value().size()) + bytes.value() : status_response(404, "Not Found");
  co_await send_and_close(socket, reply);
  server.stop();
}

// Answers one connection. Only a whole GET of the file ends the server: a
// connection that stays silent, sends too slowly or is closed spends nothing.
asio::awaitable<void> answer(std::shared_ptr<Server> server, std::shared_ptr<Connection> connection) {
  connection->head_deadline.expires_after(kHeadTime);
  connection->head_deadline.async_wait([connection](std::error_code waited) {
    if (waited) return;
    connection->too_slow = true;
    std::error_code ignored;
    connection->socket.cancel(ignored);
  });
  const auto head = co_await read_head(connection->socket);
  connection->head_deadline.cancel();
  if (!head) {
    if (connection->too_slow) co_await send_and_close(connection->socket, status_response(408, "Request Timeout"));
  } else if (!server->served) {
    co_await answer_head(*server, connection->socket, *head);
  }
  connection->close();
  server->open.remove(connection);
}

// Accepts connections and answers each on its own, so a slow one never
// holds up the others.
asio::awaitable<void> accept_all(std::shared_ptr<Server> server) {
  for (;;) {
    auto connection = std::make_shared<Connection>(server->strand);
    std::error_code error;
    co_await server->acceptor.async_accept(connection->socket, asio::redirect_error(asio::use_awaitable, error));
    if (error || server->served) break;  // closed by the time limit or by the served GET
    server->open.push_back(connection);
    if (server->open.size() > kOpenConnections) {
      server->open.front()->close();
      server->open.pop_front();
    }
    asio::co_spawn(server->strand, answer(server, connection), asio::detached);
  }
}

}  // namespace

Outcome<ServedFile> serve_file_once(asio::io_context& io, const std::string& path, std::chrono::seconds lifetime) {
  if (is_blank(path)) return Failure{"A file path is required"};
  auto file = canonical_path(path);
  if (!file) return Failure{"File is unavailable: " + file.error()};
  std::error_code error;
  if (!fs::is_regular_file(file.value(), error)) return Failure{"Only a file can be opened in an external editor"};
  const auto extension = extension_of(file.value().filename().native());
  if (!extension || !equals_ignoring_ascii_case(*extension, "psd"))
    return Failure{"Only a .psd file can be opened in an external editor"};

  Strand strand = asio::make_strand(io);
  tcp::acceptor acceptor(strand);
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  acceptor.open(loopback.protocol(), error);
  if (!error) acceptor.bind(loopback, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return Failure{"Could not open a local port: " + error.message()};
  const auto local = acceptor.local_endpoint(error);
  if (error) return Failure{"Could not read the local port: " + error.message()};

  std::string token;
  try {
    token = make_secure_token();
  } catch (const std::exception& failure) {
    return Failure{std::string("Could not generate a secure token: ") + failure.what()};
  }

  auto server = std::make_shared<Server>(strand, std::move(acceptor), file.value(), token);
  server->timer.expires_after(lifetime);
  server->timer.async_wait([server](std::error_code waited) {
    if (!waited) server->stop();
  });
  asio::co_spawn(strand, accept_all(server), asio::detached);
  return ServedFile{"http://127.0.0.1:" + std::to_string(local.port()) + "/f/" + token, 120};
}

}  // namespace quillmere::shell
