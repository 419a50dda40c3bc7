/*
 * Builds the update address and public key, taking each from its environment variable or else from
 * the value compiled in through a macro. The pair is refused when either part is empty, or when
 * the address is neither https nor plain http to this machine.
 */
#include "core/update/update_source.hpp"

#include "core/environment.hpp"
#include "core/text.hpp"

#ifndef QUILLMERE_UPDATE_ENDPOINT
#define QUILLMERE_UPDATE_ENDPOINT ""
#endif
#ifndef QUILLMERE_UPDATE_PUBKEY
#define QUILLMERE_UPDATE_PUBKEY ""
#endif

namespace quillmere::update {
namespace {

// Trimming comes after the choice, so a variable of only spaces becomes empty instead of falling
// back on the built-in value.
std::string setting(const char* variable, const char* built_in) {
  const auto value = env_value(variable);
  return trim_white_space(value ? *value : std::string(built_in));
}

// Plain http only reaches this machine (a local mirror, the tests).
bool address_allowed(const std::string& address) {
  if (address.starts_with("https://")) return true;
  for (const char* local : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
    if (address.starts_with(local)) return true;
  return false;
}

}  // namespace

Outcome<UpdateSource> configured_update_source() {
  UpdateSource source{setting("QUILLMERE_UPDATE_ENDPOINT", QUILLMERE_UPDATE_ENDPOINT),
                      setting("QUILLMERE_UPDATE_PUBKEY", QUILLMERE_UPDATE_PUBKEY)};
  // Checked before the address, so a missing key is reported as unconfigured even when the address
  // would be refused too.
  if (source.endpoint.empty() || source.public_key.empty())
    return Failure{"Updates are not configured for this build."};
  if (!address_allowed(source.endpoint)) return Failure{"The update address must use https: " + source.endpoint};
  return source;
}

}  // namespace quillmere::update
