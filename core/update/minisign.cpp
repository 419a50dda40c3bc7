/*
 * Checks a downloaded update against a minisign signature. The download is fed piece by piece into
 * a BLAKE2b-512 digest, the public key is parsed from its text, and verify_signature then ties
 * key, signature and digest together. Key and signature texts take the same route: unwrap the
 * file, split it into lines, decode the base64 line, check its exact size and tag, and only then
 * slice it at fixed offsets.
 */
#include "core/update/minisign.hpp"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/text.hpp"

namespace quillmere::update {
namespace {

constexpr std::string_view kMalformedKey = "The update public key is malformed.";
constexpr std::string_view kMalformedSignature = "The update signature is malformed.";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The lines of a text, "\r\n" or "\n" separated, without the last empty one.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Skips the newline. After a final newline this lands on the text's end, so "a\n" gives one
    // line, not two.
    at = end + 1;
  }
  return lines;
}

// The file itself, or the file carried as one base64 text.
std::string file_text(std::string_view text) {
  const std::string trimmed = trim_white_space(text);
  // A plain file cannot be mistaken for base64, since the space and the colon are outside that
  // alphabet.
  if (trimmed.starts_with("untrusted comment:")) return trimmed;
  // Text that does not decode becomes empty, which yields too few lines, so the callers report it
  // as malformed.
  return base64_decode(trimmed).value_or("");
}

// The signature pointer must lead to 64 readable bytes. Both callers' buffers have had their sizes
// checked before they get here.
bool ed25519_verifies(const std::array<std::uint8_t, 32>& key, const std::uint8_t* signature,
                      std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 in OpenSSL takes the message whole, in the single call
  // below.
  if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), signature, 64, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace

DownloadDigest::DownloadDigest() : context_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_blake2b512(), nullptr);
}

DownloadDigest::~DownloadDigest() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void DownloadDigest::add(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size());
}

// Call this once, after the last add: the context is finalised here and is not started again.
std::string DownloadDigest::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &size);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

// Each group of four characters gives 24 bits, cut into three bytes, less one for each padding
// sign. "TWFu" has the values 19, 22, 5, 46 and gives "Man"; "TWE=" gives only "Ma".
std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int values[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Padding counts only in the last two places of the last group; elsewhere "=" falls through
      // and is refused as an unknown character.
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        values[j] = 0;
        ++padding;
        continue;
      }
      // Once padding has begun, no ordinary character may follow, so "TW=u" is refused.
      if (padding != 0 || (values[j] = base64_value(c)) < 0) return std::nullopt;
    }
    const unsigned bits = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    out += static_cast<char>((bits >> 16) & 0xff);
    if (padding < 2) out += static_cast<char>((bits >> 8) & 0xff);
    if (padding < 1) out += static_cast<char>(bits & 0xff);
  }
  return out;
}

Outcome<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = lines_of(file_text(text));
  if (lines.size() < 2) return Failure{std::string(kMalformedKey)};
  const auto raw = base64_decode(trim_white_space(lines[1]));
  // The 42 bytes are a 2-byte tag, the 8-byte key id and the 32-byte key, which the copies below
  // rely on.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return Failure{std::string(kMalformedKey)};
  PublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

Outcome<void> verify_signature(const PublicKey& key, std::string_view signature, std::string_view digest) {
  const auto lines = lines_of(file_text(signature));
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) return Failure{std::string(kMalformedSignature)};
  const auto raw = base64_decode(trim_white_space(lines[1]));
  const auto global = base64_decode(trim_white_space(lines[3]));
  // The first block is a 2-byte tag, an 8-byte key id and a 64-byte signature, 74 in all; the
  // global signature stands alone.
  if (!raw || raw->size() != 74 || !global || global->size() != 64) return Failure{std::string(kMalformedSignature)};
  // Only prehashed signatures: they verify a download of any size from its digest.
  if (raw->substr(0, 2) != "ED") return Failure{std::string(kMalformedSignature)};
  // The cast matters where char is signed: a byte 0x90 would otherwise compare as -112 against 144
  // and never match.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), raw->begin() + 2,
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
    return Failure{"The update was signed with another key."};

  const auto* signature_bytes = reinterpret_cast<const std::uint8_t*>(raw->data() + 10);
  const std::string trusted = lines[2].substr(kTrustedPrefix.size());
  // The first check covers the digest, the second the 64 signature bytes followed directly by the
  // trusted comment without its prefix. That comment is used untrimmed, because a dropped space
  // would change the signed message.
  if (!ed25519_verifies(key.key, signature_bytes, digest) ||
      !ed25519_verifies(key.key, reinterpret_cast<const std::uint8_t*>(global->data()), raw->substr(10) + trusted))
    return Failure{"The update signature does not match the download."};
  return {};
}

}  // namespace quillmere::update
