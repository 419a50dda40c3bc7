/*
 * Decides whether this launch becomes the application or hands its command line to the one already
 * running. A launch that reaches a listener on the Unix socket sends its arguments as JSON and is
 * Forwarded; otherwise it is Primary. Listening on the socket is left to other code.
 */
#include "shell/single_instance.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/app_identity.hpp"
#include "core/environment.hpp"
#include "core/json_document.hpp"
#include "core/text.hpp"

namespace quillmere::shell {
namespace {

// A connected stream client, or -1 when nothing listens at the path.
int connect_to(const std::filesystem::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socket_path.native();
  // The path must fit together with its closing zero, so one exactly as long as the array is
  // refused too.
  if (text.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return -1;
  if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(client);
    return -1;
  }
  return client;
}

bool send_whole(int client, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a listener that has gone away into an error return instead of a SIGPIPE
    // that would end the process.
    const ssize_t sent = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // send may take only a part: 4 of 10 bytes leaves 6 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

std::filesystem::path single_instance_socket_path() {
  const std::string name(kAppIdentifier);
  if (auto tmpdir = env_value("TMPDIR"); tmpdir && !is_blank(*tmpdir))
    return std::filesystem::path(*tmpdir) / (name + "-si.sock");
  // Users share /tmp, so the user id keeps their sockets apart: user 1000 gets a name ending in
  // "-si-1000.sock".
  return std::filesystem::path("/tmp") / (name + "-si-" + std::to_string(::geteuid()) + ".sock");
}

InstanceRole acquire_single_instance(const std::filesystem::path& socket, const std::vector<std::string>& args) {
  const int client = connect_to(socket);
  if (client < 0) {
    std::error_code ignored;
    // A socket file left by a killed process would make a later bind to this path fail. Having no
    // file to remove is no error.
    std::filesystem::remove(socket, ignored);
    return InstanceRole::Primary;
  }
  bool written = false;
  try {
    // No length is sent; closing the socket marks the end of the message.
    written = send_whole(client, to_compact_json(Json(args)));
  } catch (const std::exception&) {
    written = false;  // the message could not be encoded: run as a primary instance
  }
  ::close(client);
  return written ? InstanceRole::Forwarded : InstanceRole::Primary;
}

}  // namespace quillmere::shell
