#pragma once

#include <asio/io_context.hpp>
#include <chrono>
#include <string>

#include "core/outcome.hpp"

namespace quillmere::shell {

struct ServedFile {
  std::string url;  // http://127.0.0.1:<port>/f/<token>
  int expiresInSeconds = 120;
};

// Serves one PSD to a browser page (an outside web editor) over plain HTTP
// on the IPv4 loopback address, at a URL holding a fresh 256-bit token. The
// server answers one GET of the file and stops; wrong paths, methods and
// tokens get 404 without ending it; a CORS preflight is answered; it stops
// by itself after `lifetime`. Request heads are read up to 8192 bytes.
// Connections are answered side by side (at most 16 at once, the oldest
// closed first), and a head must arrive within 5 seconds of its connection
// or the connection gets 408: a silent or slow connection neither holds up
// the GET nor spends the single serve.
Outcome<ServedFile> serve_file_once(asio::io_context& io, const std::string& path,
                                    std::chrono::seconds lifetime = std::chrono::seconds(120));

}  // namespace quillmere::shell
