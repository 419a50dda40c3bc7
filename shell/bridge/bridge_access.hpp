#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::shell {

// The rules that keep the bridge to this machine's own windows and to
// holders of the launch token.
//
// - Host must name the loopback address the server listens on, with its port
//   (127.0.0.1:<port> or localhost:<port>): a page on another site that
//   rebinds its DNS name to 127.0.0.1 still sends its own name and is refused.
// - An Origin header, when present, must be this server's own origin.
// - Every route but the launch link requires the session cookie or the
//   X-Quillmere-Token header, compared in constant time.
class BridgeAccess {
 public:
  BridgeAccess(std::string token, int port);

  bool host_allowed(std::string_view host) const;
  bool origin_allowed(std::string_view origin) const;  // empty: no Origin header
  bool token_matches(std::string_view candidate) const;
  // True when the Cookie header carries the session cookie with the token.
  bool cookie_matches(std::string_view cookie_header) const;

  // The cookie name includes the port: cookies are shared across ports, and
  // two launches must not overwrite each other's session.
  std::string cookie_name() const;
  std::string session_cookie() const;  // the Set-Cookie value

 private:
  std::string token_;
  int port_;
};

// The value of cookie `name` in a Cookie header, if present.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name);

}  // namespace quillmere::shell
