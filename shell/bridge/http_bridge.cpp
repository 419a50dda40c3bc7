/*
 * Serves the windows over loopback HTTP, turning requests into commands, events, previews and
 * front-end files. bind() opens the port, builds the access check from it and installs the routes;
 * serve() then runs the accept loop on its own thread, so it needs a successful bind() first. A
 * request passes the pre-routing checks before a route sees it, and those routes that take a body
 * count it again while reading. Event streams outlive the handler that opened them, which is why
 * stop() closes them before it stops the server and joins the thread.
 */
#include "shell/bridge/http_bridge.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/batch/preview_store.hpp"
#include "core/fs_paths.hpp"
#include "core/text.hpp"
#include "shell/bridge/bridge_access.hpp"
#include "shell/bridge/frontend_assets.hpp"
#include "shell/bridge/guarded_http_server.hpp"
#include "shell/bridge/local_image_route.hpp"

namespace quillmere::shell {
namespace {

// Measured from the last write and looked at only after a poll that brought no message, so a quiet
// stream is written to roughly every 15 to 15.5 seconds.
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
// The longest one call of the stream's provider waits for a message. Between calls httplib regains
// control and can notice that the server is stopping.
constexpr auto kStreamPoll = std::chrono::milliseconds(500);
// Each open event stream holds one server thread; the rest answer requests.
constexpr std::size_t kServerThreads = 32;

// Fills in status and text only. A caller that leaves a body unread must also set "Connection:
// close".
void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

// A body follows the head: the connection cannot carry another request
// once the body is refused unread.
bool announces_body(const httplib::Request& req) {
  // The length is compared as text: only a plain "0" counts as no body. An odd spelling such as
  // "00" counts as one, which costs no more than a closed connection.
  return req.has_header("Transfer-Encoding") ||
         (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

// A body whose size the head does not give: chunked, or read until the peer
// stops sending.
bool body_of_unknown_size(const httplib::Request& req) {
  // A GET with neither header gives false and passes; a PUT with neither gives true and is
  // answered 411 by the pre-routing check.
  static const std::set<std::string> kMethodsWithBody{"POST", "PUT", "PATCH", "PRI"};
  return req.has_header("Transfer-Encoding") ||
         (kMethodsWithBody.count(req.method) > 0 && !req.has_header("Content-Length"));
}

// The two routes that read their body themselves, counting it as it comes.
bool counts_its_body(const httplib::Request& req) {
  // rfind with position 0 matches only at the start of the path. Keep this in step with the routes
  // that take a ContentReader: one not named here has its chunked bodies refused with 411.
  return req.method == "POST" && (req.path.rfind("/api/", 0) == 0 || req.path == "/events/emit");
}

// Reads the body through httplib, which removes any chunked framing, and
// counts it against `limit`. Refuses the request and returns nothing when
// the body is too large or cannot be read.
std::optional<std::string> read_counted_body(const httplib::Request& req, const httplib::ContentReader& read_body,
                                             std::size_t limit, httplib::Response& res) {
  // An announced size reserves the buffer once, but never beyond the limit, whatever the header
  // claims. Text that is no number parses as 0 and reserves nothing; a chunked body grows as it
  // arrives.
  std::string body;
  if (req.has_header("Content-Length"))
    body.reserve(
        std::min<std::size_t>(std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10), limit));
  // read_body returns false both when the callback stops it and when the read fails; this flag
  // tells the two apart.
  bool too_large = false;
  const bool complete = read_body([&](const char* data, std::size_t length) {
    // The body never grows past the limit, so the subtraction cannot wrap, whereas adding the two
    // sizes could. With a limit of 10 and 8 bytes held, a piece of 2 fits and a piece of 3 is
    // refused.
    if (length > limit - body.size()) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (complete && !too_large) return body;
  if (too_large) {
    refuse(res, 413, "Request body too large: the limit is " + std::to_string(limit) + " bytes");
  } else {
    refuse(res, 400, "The request body could not be read");
  }
  // The rest of the body may still be on its way and would be taken for the next request's head if
  // the connection stayed open.
  res.set_header("Connection", "close");
  return std::nullopt;
}

// These characters need no escaping, so a label that passes can go straight into the redirect
// address of the launch link.
bool valid_label(std::string_view label) {
  return !label.empty() && label.size() <= 64 && std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Failed gets 422, which keeps a command that reported an error apart from an exception, answered
// 500 by the exception handler. The final 500 is reached only by a value outside the enumeration.
int status_of(CommandReply::Kind kind) {
  switch (kind) {
    case CommandReply::Kind::Value:
    case CommandReply::Kind::Bytes:
      return 200;
    case CommandReply::Kind::UnknownCommand:
      return 404;
    case CommandReply::Kind::BadRequest:
      return 400;
    case CommandReply::Kind::Failed:
      return 422;
  }
  return 500;
}

}  // namespace

// Opens no socket yet. The dispatcher and the event hub are held by reference and must outlive the
// bridge.
HttpBridge::HttpBridge(Dispatcher& dispatcher, EventHub& events, std::string token,
                       std::optional<std::filesystem::path> assets, BridgeLimits limits)
    : dispatcher_(dispatcher),
      events_(events),
      token_(std::move(token)),
      assets_(std::move(assets)),
      limits_(limits),
      server_(std::make_unique<GuardedHttpServer>(kServerThreads)) {}

// The listening thread must be joined before its member is destroyed, since destroying a joinable
// std::thread ends the process. The event hub must still exist here, because stop() uses it.
HttpBridge::~HttpBridge() {
  stop();
}

Outcome<int> HttpBridge::bind() {
  // Headers and body go out in separate writes: without this, Nagle and
  // delayed acknowledgements add tens of milliseconds to every answer.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(5);
  // One cap for the whole server, so it has to admit the largest route: 1 GiB with the default
  // limits. The smaller JSON limit is applied per request through body_limit().
  server_->set_payload_max_length(std::max(limits_.json_body, limits_.raw_body));
  const int port = server_->bind_to_any_port("127.0.0.1");
  // Leaves before the access check and the routes exist, so serve() must not follow a failed
  // bind().
  if (port <= 0) return Failure{"The interface server could not listen on 127.0.0.1"};
  port_ = port;
  if (assets_) {
    // canonical() fails for a folder that does not exist. That does not fail bind(): the root
    // stays empty, "/" answers 503 and commands still work.
    std::error_code error;
    auto root = std::filesystem::canonical(*assets_, error);
    if (!error) assets_root_ = std::move(root);
  }
  // Needs the real port, known only after binding. The handlers use this object without a null
  // check, so it must exist before serve().
  access_ = std::make_unique<BridgeAccess>(token_, port);
  install_routes();
  return port;
}

// listen_after_bind() blocks until the server stops, hence the thread. The flag set after it lets
// stop() tell a loop that has ended from one that has not begun.
void HttpBridge::serve() {
  listener_ = std::thread([this] {
    server_->listen_after_bind();
    listening_ended_ = true;
  });
}

// A failed bind starts no thread, so a later stop() finds nothing to join.
Outcome<int> HttpBridge::start() {
  auto port = bind();
  if (port) serve();
  return port;
}

// Streams are closed first because each one occupies a server thread until it ends. Calling this
// again, or without serve(), returns at the joinable check.
void HttpBridge::stop() {
  events_.close_all();
  if (!listener_.joinable()) return;
  // The server ignores a stop that comes before its accept loop has begun,
  // so a bridge stopped straight after serve() waits until the loop runs.
  while (!server_->is_running() && !listening_ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
  listener_.join();
}

// For "/api/name" the registry is asked for "name". An unknown command or another path gets the
// JSON limit. The pre-routing check and the command route both ask here, so they agree on the
// limit.
std::size_t HttpBridge::body_limit(const httplib::Request& req) const {
  const CommandSpec* command = nullptr;
  if (req.path.rfind("/api/", 0) == 0) command = dispatcher_.registry().find(req.path.substr(5));
  return command && command->raw_body ? limits_.raw_body : limits_.json_body;
}

// Before bind() the port in this address is still 0.
std::string HttpBridge::launch_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?t=" + token_;
}

// The label is appended unescaped and unchecked. One that valid_label() rejects is dropped by the
// launch link, which then redirects to plain "/".
std::string HttpBridge::window_url(std::string_view label) const {
  return launch_url() + "&window=" + std::string(label);
}

// httplib tries patterns in the order they were added, so the catch-all GET must stay last or it
// would hide the event, preview and file routes. The handlers capture this, so the bridge must
// live as long as its server runs.
void HttpBridge::install_routes() {
  httplib::Server& server = *server_;

  // Checks every request before it is routed, and before its body is read.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    using Handled = httplib::Server::HandlerResponse;
    // Set before the checks so that refusals on this route carry the headers too.
    if (req.path == "/files") add_local_image_headers(res);
    // A refused body stays unread: the connection cannot carry another request.
    const auto deny = [&](int status, const std::string& text) {
      refuse(res, status, text);
      if (announces_body(req)) res.set_header("Connection", "close");
      return Handled::Handled;
    };
    if (!access_->host_allowed(req.get_header_value("Host")))
      return deny(403, "Access refused: the Host header does not name this server");
    if (!access_->origin_allowed(req.get_header_value("Origin")))
      return deny(403, "Access refused: requests from other sites are not accepted");
    // Comes before the session check because a new window has no cookie yet; the token in the link
    // is its only proof.
    if (req.method == "GET" && req.path == "/" && req.has_param("t")) {
      if (!access_->token_matches(req.get_param_value("t")))
        return deny(403, "Access refused: the launch link is not valid");
      const std::string label = req.get_param_value("window");
      res.set_header("Set-Cookie", access_->session_cookie());
      // "/?t=T&window=main" leads to "/?window=main", and a missing or invalid label to "/". The
      // 303 makes the browser fetch the new address with GET, without the token.
      res.set_redirect(valid_label(label) ? "/?window=" + label : "/", 303);
      return Handled::Handled;
    }
    const bool authorised = access_->token_matches(req.get_header_value("X-Quillmere-Token")) ||
                            access_->cookie_matches(req.get_header_value("Cookie"));
    if (!authorised) return deny(401, "Access refused: the request carries no valid session token");
    // "%00" and its kind decode to bytes that cut or bend a file name.
    if (has_control_character(req.path)) return deny(400, "The request path holds a control character");
    // The limits count bytes as they arrive, so a coded body could grow past them once decoded. A
    // missing header and "Identity" in any letter case both pass.
    const std::string coding = trim_white_space(req.get_header_value("Content-Encoding"));
    if (!coding.empty() && !equals_ignoring_ascii_case(coding, "identity"))
      return deny(415, "Unsupported request body encoding '" + coding + "': send the body uncompressed");
    if (body_of_unknown_size(req) && !counts_its_body(req))
      return deny(411, "A request body on this route needs a Content-Length");
    if (req.has_header("Content-Length")) {
      const std::size_t limit = body_limit(req);
      // Refuses on the announced size before a byte of the body is read: 300 MiB for a JSON
      // command is 314572800, over 268435456. A number too big for the type becomes its maximum
      // and is refused as well.
      const auto length = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
      if (length > limit) {
        return deny(413, "Request body too large: " + std::to_string(length) + " bytes (the limit is " +
                             std::to_string(limit) + " bytes)");
      }
    }
    res.set_header("Cache-Control", "no-store");
    return Handled::Unhandled;
  });

  // The body is read straight into one buffer of its announced size and
  // moved to the command: a large raw frame is never copied on the way.
  server.Post(R"(/api/([^/]+))",
              [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read_body) {
                // Counts again because a chunked body announces no size to the pre-routing check.
                // When nothing comes back, the refusal is already in the response.
                auto body = read_counted_body(req, read_body, body_limit(req), res);
                if (!body) return;
                // JSON and text bodies are argument objects; anything else is raw bytes.
                const std::string type = req.get_header_value("Content-Type");
                // Only the start is compared, so "application/json; charset=utf-8" is still JSON.
                // A request without a Content-Type counts as binary.
                const bool binary = type.rfind("application/json", 0) != 0 && type.rfind("text/", 0) != 0;
                // Holds this server thread until the command has replied.
                CommandReply reply = dispatcher_.dispatch_and_wait(req.matches[1].str(), std::move(*body), binary);
                res.status = status_of(reply.kind);
                switch (reply.kind) {
                  case CommandReply::Kind::Value:
                    res.set_content(to_compact_json(reply.value), "application/json");
                    break;
                  case CommandReply::Kind::Bytes:
                    res.set_content(std::move(reply.text), "application/octet-stream");
                    break;
                  // The remaining kinds are errors: their text goes out as it is, under the status
                  // set above.
                  default:
                    res.set_content(std::move(reply.text), "text/plain; charset=utf-8");
                }
              });

  server.Post("/events/emit",
              [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read_body) {
                const auto body = read_counted_body(req, read_body, limits_.json_body, res);
                if (!body) return;
                auto parsed = parse_json(*body);
                if (!parsed) {
                  refuse(res, 400, "The event is not valid JSON: " + parsed.error());
                  return;
                }
                const Json& message = parsed.value();
                // The order matters: the object test guards the lookups and the string test guards
                // get(), which would otherwise throw and be answered 500 instead of 400.
                if (!message.is_object() || !message.contains("event") || !message["event"].is_string() ||
                    !EventHub::valid_event_name(message["event"].get<std::string>())) {
                  refuse(res, 400, "An event needs a name made of letters, digits, '-', '/', ':' and '_'");
                  return;
                }
                events_.emit_all(message["event"].get<std::string>(), message.value("payload", Json(nullptr)));
                res.set_content("null", "application/json");
              });

  server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
    // Without the parameter the stream belongs to "main"; an empty "window=" is refused, as a
    // label cannot be empty.
    const std::string label = req.has_param("window") ? req.get_param_value("window") : "main";
    if (!valid_label(label)) {
      refuse(res, 400, "Unknown window label");
      return;
    }
    auto stream = events_.subscribe(label);
    // Shared because the provider runs repeatedly after this handler has returned. The zero time
    // point means nothing has been written yet.
    auto last_write = std::make_shared<std::chrono::steady_clock::time_point>();
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream, last_write](std::size_t offset, httplib::DataSink& sink) {
          const auto write = [&](const std::string& text) {
            *last_write = std::chrono::steady_clock::now();
            return sink.write(text.data(), text.size());
          };
          // Greets once, on the first call, so the peer receives something at once. A line that
          // starts with a colon is a comment in the event-stream format and raises no event.
          if (offset == 0 && *last_write == std::chrono::steady_clock::time_point{}) return write(": connected\n\n");
          // The blank line ends the event. The JSON has to stay on one line, since a line break
          // would cut the data field short.
          if (auto message = stream->next(kStreamPoll))
            return write("id: " + std::to_string(message->id) + "\ndata: " + message->json + "\n\n");
          // Looked at only when next() had nothing to give, so messages it still hands out are
          // sent before the stream ends.
          if (stream->closed()) {
            sink.done();
            return true;
          }
          if (std::chrono::steady_clock::now() - *last_write > kKeepAliveEvery) return write(": keep-alive\n\n");
          return true;
        },
        [this, label, stream](bool) { events_.unsubscribe(label, stream); });
  });

  server.Get(R"(/previews/([A-Za-z0-9]+))", [this](const httplib::Request& req, httplib::Response& res) {
    // Without serve_previews() there is no store, and each preview is answered 404.
    const auto preview = previews_ ? previews_->get(req.matches[1]) : std::nullopt;
    if (!preview) {
      refuse(res, 404, "This preview is no longer in memory");
      return;
    }
    const auto bytes = preview->bytes;  // kept alive until the answer is sent
    // httplib may call the provider several times, each time with the position reached so far, and
    // a range request can start in the middle.
    res.set_content_provider(bytes->size(), preview->mimeType,
                             [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               return sink.write(reinterpret_cast<const char*>(bytes->data()) + offset, length);
                             });
  });

  server.Get("/files", [](const httplib::Request& req, httplib::Response& res) { answer_local_image(req, res); });

  // The front end's files: only regular files whose resolved path, links
  // followed, lies inside the front-end folder.
  server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    // The root is empty when no folder was given or when bind() could not resolve it. Only the
    // page itself explains this; other paths fall through to 404.
    if (!assets_root_ && req.path == "/") {
      refuse(res, 503, "The interface files are missing: build the front end with scripts/build");
      return;
    }
    // A path outside the folder, a missing file and a failed read end in the same 404, so the
    // answer does not tell them apart.
    if (const auto file = assets_root_ ? frontend_file(*assets_root_, req.path) : std::nullopt) {
      if (auto bytes = read_whole_file(*file)) {
        res.set_content(std::move(bytes.value()), std::string(frontend_content_type(*file)));
        return;
      }
    }
    refuse(res, 404, "Not found: " + req.path);
  });

  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        using Handled = httplib::Server::HandlerResponse;
        // httplib also calls this for error statuses the routes set themselves; their own text
        // must survive. The branches below serve answers without a body, such as a POST to an
        // unknown path.
        if (!res.body.empty()) return Handled::Unhandled;
        if (res.status == 413) {
          refuse(res, 413, "Request body too large");
        } else if (res.status == 404) {
          refuse(res, 404, "Not found: " + req.path);
        } else {
          refuse(res, res.status, "The request could not be handled");
        }
        return Handled::Handled;
      }));

  // An exception_ptr can only be examined by rethrowing it. Anything not derived from
  // std::exception keeps the general text.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
    std::string text = "The request failed";
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    refuse(res, 500, text);
  });
}

}  // namespace quillmere::shell
