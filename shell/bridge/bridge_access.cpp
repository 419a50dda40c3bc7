/*
 * Checks a request's Host, Origin, token and cookie text against the launch token and port. The
 * checks change no state, so their order does not matter. cookie_matches() pulls the session value
 * out with cookie_value() and puts it through the same comparison as a token sent directly.
 */
#include "shell/bridge/bridge_access.hpp"

#include "core/secure_token.hpp"

namespace quillmere::shell {
namespace {

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

BridgeAccess::BridgeAccess(std::string token, int port) : token_(std::move(token)), port_(port) {}

bool BridgeAccess::host_allowed(std::string_view host) const {
  const std::string port = ":" + std::to_string(port_);
  // The whole text must match: with port 8080, "localhost:8080" passes, but "localhost" and
  // "LOCALHOST:8080" do not.
  return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool BridgeAccess::origin_allowed(std::string_view origin) const {
  if (origin.empty()) return true;
  const std::string port = ":" + std::to_string(port_);
  return origin == "http://127.0.0.1" + port || origin == "http://localhost" + port;
}

bool BridgeAccess::token_matches(std::string_view candidate) const {
  return tokens_equal(candidate, token_);
}

bool BridgeAccess::cookie_matches(std::string_view cookie_header) const {
  const auto value = cookie_value(cookie_header, cookie_name());
  return value && token_matches(*value);
}

std::string BridgeAccess::cookie_name() const {
  return "quillmere_session_" + std::to_string(port_);
}

std::string BridgeAccess::session_cookie() const {
  return cookie_name() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto end = header.find(';');
    std::string_view pair = trim_spaces(header.substr(0, end));
    // Without a ';' this was the last pair, and emptying the header ends the loop.
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    // The first match wins, and only the first '=' splits: "a=1; b=x=y" gives "x=y" for b.
    if (trim_spaces(pair.substr(0, equals)) == name) return std::string(trim_spaces(pair.substr(equals + 1)));
  }
  return std::nullopt;
}

}  // namespace quillmere::shell
