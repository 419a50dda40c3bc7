#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.hpp"

// Ed25519 signatures in the minisign formats: the public key that verifies
// updates, and the signature shipped beside each update.
namespace quillmere::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Standard base64 (with padding); nothing for text that is not.
std::optional<std::string> base64_decode(std::string_view text);

// A public-key file ("untrusted comment: …" then the key line), or the same
// file as base64 text as configuration carries it. Fails with "The update
// public key is malformed.".
Outcome<PublicKey> parse_public_key(std::string_view text);

// The BLAKE2b-512 digest of a download, fed as it arrives.
class DownloadDigest {
 public:
  DownloadDigest();
  ~DownloadDigest();
  DownloadDigest(const DownloadDigest&) = delete;
  DownloadDigest& operator=(const DownloadDigest&) = delete;
  void add(std::string_view bytes);
  std::string finish();  // 64 bytes

 private:
  void* context_;
};

// Checks `signature` (a signature file, or the same as base64 text) against
// the download's digest: a prehashed signature whose key id is the key's,
// whose signature over the digest verifies, and whose global signature over
// the signature and its trusted comment verifies. Failures: "The update
// signature is malformed.", "The update was signed with another key.", "The
// update signature does not match the download.".
Outcome<void> verify_signature(const PublicKey& key, std::string_view signature, std::string_view digest);

}  // namespace quillmere::update
