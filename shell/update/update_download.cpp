/*
 * Splits the address into origin and path, then streams the body to the sink while counting bytes
 * against the limit. Chunks reach the sink before the outcome is known, so a caller must discard
 * them on failure.
 */
#include "shell/update/update_download.hpp"

#include <httplib.h>

#include <system_error>

namespace quillmere::shell {
namespace {

constexpr const char* kSystemCertificates = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

Outcome<void> fetch_address(const std::string& address, std::size_t limit,
                            const std::function<void(std::string_view)>& sink) {
  const auto scheme_end = address.find("://");
  const auto path_start = scheme_end == std::string::npos ? std::string::npos : address.find('/', scheme_end + 3);
  const std::string origin = address.substr(0, path_start);
  const std::string path = path_start == std::string::npos ? "/" : address.substr(path_start);

  httplib::Client client(origin);
  if (!client.is_valid()) return Failure{"Cannot reach the update server: " + origin + " is not an address"};
  client.set_connection_timeout(10);
  // Limits each wait for data, not the whole download.
  client.set_read_timeout(60);
  client.set_follow_location(true);
  client.enable_server_certificate_verification(true);
  std::error_code error;
  // Without this file the library's own default certificates apply.
  if (std::filesystem::exists(kSystemCertificates, error)) client.set_ca_cert_path(kSystemCertificates);

  std::size_t received = 0;
  bool too_large = false;
  const auto response = client.Get(path, [&](const char* data, std::size_t size) {
    received += size;
    // Checked before the sink is called, so it never gets more than `limit` bytes; exactly `limit`
    // is accepted.
    if (received > limit) {
      too_large = true;
      return false;
    }
    sink(std::string_view(data, size));
    return true;
  });
  // Must come first: stopping the transfer also makes the response an error, which would read as
  // an unreachable server. A limit of 52428800 is shown as 50 MB.
  if (too_large) return Failure{"The update is larger than " + std::to_string(limit >> 20) + " MB."};
  if (!response) return Failure{"Cannot reach the update server: " + httplib::to_string(response.error())};
  if (response->status != 200) return Failure{"The update server answered " + std::to_string(response->status) + "."};
  return {};
}

}  // namespace quillmere::shell
