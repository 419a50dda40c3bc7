#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/outcome.hpp"
#include "shell/dispatcher.hpp"
#include "shell/event_hub.hpp"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace quillmere::batch {
class PreviewStore;
}

namespace quillmere::shell {

class BridgeAccess;

// Largest request bodies the bridge reads. Byte arguments travel as JSON
// arrays of numbers, about four characters a byte; larger payloads use the
// framed raw body of the commands that take one.
struct BridgeLimits {
  std::size_t json_body = std::size_t{256} << 20;  // 256 MiB
  std::size_t raw_body = std::size_t{1} << 30;     // 1 GiB
};

// The loopback HTTP server between the windows and the shell.
//
//   GET  /?t=<token>[&window=<label>]  launch link: sets the session cookie and
//                                      redirects to the page without the token
//   POST /api/<command>                JSON argument object (or raw body) in;
//                                      JSON or raw bytes out; error text with
//                                      a non-2xx status
//   GET  /events?window=<label>        Server-Sent Events for one window
//   POST /events/emit                  {"event","payload"} relayed to every window
//   GET  /files?path=<absolute path>   an image file of this machine for
//                                      previews (see local_image_route.hpp)
//   GET  /<file>                       the front end's files
//
// Every route checks Host and Origin and, but for the launch link, the
// session (cookie or X-Quillmere-Token header). The token is never logged.
//
// Hostile peers on this machine are bounded before they are checked: a
// request head must arrive within 5 seconds and stay within 100 lines and
// 64 KiB (GuardedHttpServer), and a waiting head holds no server thread.
// Bodies are counted as they are read, chunked or not, against the limit of
// their route; a compressed body (Content-Encoding other than identity) is
// refused with 415, as the windows never send one.
class HttpBridge {
 public:
  HttpBridge(Dispatcher& dispatcher, EventHub& events, std::string token, std::optional<std::filesystem::path> assets,
             BridgeLimits limits = {});
  ~HttpBridge();
  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  // Binds 127.0.0.1 on a port the system chooses. Returns the port, or why
  // it could not listen. Nothing is answered before serve().
  Outcome<int> bind();
  // Answers requests on the bridge's own threads.
  void serve();
  // bind() then serve().
  Outcome<int> start();
  // Ends every event stream, stops serving and waits for the server.
  void stop();

  // Rendered images waiting to be written, answered under /previews/<id>.
  // Before bind().
  void serve_previews(const batch::PreviewStore& previews) { previews_ = &previews; }

  int port() const { return port_; }
  // The page address a window opens, with the launch token.
  std::string window_url(std::string_view label) const;
  std::string launch_url() const;

 private:
  void install_routes();
  // The body limit of a request's route.
  std::size_t body_limit(const httplib::Request& req) const;

  Dispatcher& dispatcher_;
  EventHub& events_;
  std::string token_;
  std::optional<std::filesystem::path> assets_;
  std::optional<std::filesystem::path> assets_root_;  // canonical, from bind()
  BridgeLimits limits_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<BridgeAccess> access_;
  const batch::PreviewStore* previews_ = nullptr;
  std::atomic<int> port_{0};
  std::atomic<bool> listening_ended_{false};
  std::thread listener_;
};

}  // namespace quillmere::shell
