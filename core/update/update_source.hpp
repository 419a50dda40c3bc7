#pragma once

#include <string>

#include "core/outcome.hpp"

namespace quillmere::update {

// Where updates come from: the manifest's address and the public key their
// signatures must verify with.
struct UpdateSource {
  std::string endpoint;
  std::string public_key;
};

// The build's source (set when the release is built), each part overridden
// by QUILLMERE_UPDATE_ENDPOINT and QUILLMERE_UPDATE_PUBKEY when set. Fails
// with "Updates are not configured for this build." without both, and with
// "The update address must use https: <address>" for a plain http address to
// anything but this machine.
Outcome<UpdateSource> configured_update_source();

}  // namespace quillmere::update
