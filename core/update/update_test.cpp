/*
 * Exercises the update steps from signature to installed tree without a network or stored key
 * files. Keys and signatures are made with OpenSSL at run time, manifests are inline JSON, and
 * archives are packed with the system tar in a temporary folder. In the tables that mix both
 * outcomes, an empty failure text means that the case must succeed. The install test runs its bad
 * archives before the good one on the same prefix, so it can show that they left the old program
 * in place.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/path_text.hpp"
#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"
#include "core/update/minisign.hpp"
#include "core/update/update_install.hpp"
#include "core/update/update_manifest.hpp"
#include "core/update/update_source.hpp"

namespace quillmere::update {
namespace {

namespace fs = std::filesystem;

// EVP_EncodeBlock writes four characters for each started group of three bytes, then a terminating
// NUL. Four bytes need 4 * 2 + 1 = 9 characters of room; the returned size, 8, leaves out the NUL,
// and the resize drops it.
std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// Signs like the release tool: a key pair, its public-key file, and signature
// files over the BLAKE2b-512 digest of the data.
class Signer {
 public:
  // Makes a fresh Ed25519 key pair for each signer. The id is copied as it stands into the key and
  // signature files, so two signers differ in both id and key. `key_` takes ownership of the
  // generated key.
  explicit Signer(std::string key_id) : key_id_(std::move(key_id)) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    EVP_PKEY_keygen_init(context.get());
    EVP_PKEY_keygen(context.get(), &made);
    key_.reset(made);
  }

  // The encoded part is the two-letter tag, the id and the 32 raw key bytes: with an
  // eight-character id that is 42 bytes, or 56 base64 characters.
  std::string public_key_file() const {
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
    return "untrusted comment: minisign public key\n" +
           base64("Ed" + key_id_ + std::string(reinterpret_cast<char*>(raw), 32)) + "\n";
  }

  // Holds two signatures: one over the digest of the data, and one over the first signature
  // followed by the trusted comment, which ties that comment to the download. `algorithm` changes
  // only the two-letter tag; the data is signed through its digest whatever the tag says.
  std::string signature_file(std::string_view data, std::string_view algorithm = "ED",
                             std::string_view trusted = "timestamp:1 file:update.tar.gz") const {
    DownloadDigest digest;
    digest.add(data);
    const std::string signature = sign(digest.finish());
    return "untrusted comment: signature\n" + base64(std::string(algorithm) + key_id_ + signature) +
           "\ntrusted comment: " + std::string(trusted) + "\n" + base64(sign(signature + std::string(trusted))) + "\n";
  }

 private:
  // Ed25519 signs the whole message in one call and does its own hashing, so the digest type
  // passed to EVP_DigestSignInit must be null. The signature is 64 bytes long.
  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    unsigned char out[64];
    std::size_t size = sizeof out;
    EVP_DigestSign(context.get(), out, &size, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return std::string(reinterpret_cast<char*>(out), size);
  }

  std::string key_id_;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

// verify_signature takes this digest rather than the data, so the test has to compute it for each
// case.
std::string digest_of(std::string_view data) {
  DownloadDigest digest;
  digest.add(data);
  return digest.finish();
}

// `from` must occur in `text`: otherwise find gives npos and replace throws std::out_of_range,
// which fails the test instead of leaving the text unedited.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(Updates, SignaturesVerifyOnlyTheSignedDownloadWithTheKey) {
  const Signer signer("KEYID-01");
  const Signer stranger("KEYID-02");
  const auto key = parse_public_key(base64(signer.public_key_file()));  // as configuration carries it
  ASSERT_TRUE(key) << key.error();
  const std::string data = "the update archive";
  const std::string good = signer.signature_file(data);

  struct Case {
    std::string name;
    std::string signature;
    std::string data;
    std::string failure;  // empty: verifies
  };
  // The edited comment leaves the signature over the data intact, so only the second signature can
  // reveal it. The stranger's file is correctly signed for this data but has another id and key,
  // and must be reported as such rather than as a mismatch. The legacy row differs from a good
  // file in its tag, "Ed" instead of "ED".
  const Case cases[] = {
      {"the signed file", good, data, ""},
      {"the signature as base64 text", base64(good), data, ""},
      {"another download", good, "the update archivE", "The update signature does not match the download."},
      {"an edited trusted comment", replaced(good, "file:update", "file:other"), data,
       "The update signature does not match the download."},
      {"another key", stranger.signature_file(data), data, "The update was signed with another key."},
      {"not a signature", "hello", data, "The update signature is malformed."},
      {"a legacy signature", signer.signature_file(data, "Ed"), data, "The update signature is malformed."},
  };
  for (const auto& c : cases) {
    const auto verified = verify_signature(key.value(), c.signature, digest_of(c.data));
    if (c.failure.empty()) {
      EXPECT_TRUE(verified) << c.name << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified) << c.name;
      EXPECT_EQ(verified.error(), c.failure) << c.name;
    }
  }
  // Passed as plain text this time, with a payload that decodes to three bytes, far fewer than the
  // 42 of a real key.
  EXPECT_EQ(parse_public_key("untrusted comment: x\nAAAA\n").error(), "The update public key is malformed.");
}

TEST(Updates, VersionsAndManifests) {
  struct Order {
    std::string a, b;
    int sign;
  };
  // The first row fails if parts are compared as text, where "10" sorts before "9".
  for (const auto& [a, b, sign] : std::vector<Order>{{"1.10.0", "1.9.2", 1},
                                                     {"v0.2", "0.2.0", 0},
                                                     {"1.2.0-beta", "1.2.0", -1},
                                                     {"1.2.0-beta", "1.2.0-alpha", 1},
                                                     {"0.1.86", "0.1.87", -1}}) {
    const int compared = compare_versions(a, b);
    // Reduces the result to -1, 0 or 1, because compare_versions promises only a sign.
    EXPECT_EQ((compared > 0) - (compared < 0), sign) << a << " vs " << b;
  }

  const std::string manifest = R"({"version":"v0.3.0","notes":"Faster","pub_date":"2026-12-01T00:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://example.test/q.tar.gz","signature":"c2ln"}}})";
  const auto newer = newer_release(manifest, "linux-x86_64", "0.2.9");
  // Two layers are checked: the call succeeded, and the optional inside it holds a release.
  ASSERT_TRUE(newer && newer.value()) << (newer ? "" : newer.error());
  EXPECT_EQ(newer.value()->version, "0.3.0");
  EXPECT_EQ(newer.value()->url, "https://example.test/q.tar.gz");
  EXPECT_EQ(newer.value()->date, "2026-12-01T00:00:00Z");
  // An equal version is a success with an empty optional, not a failure.
  EXPECT_FALSE(newer_release(manifest, "linux-x86_64", "0.3.0").value());

  struct Refused {
    std::string manifest, failure;
  };
  // "[1]" is valid JSON but not an object. The last row needs a version above 0.1.0, since
  // otherwise the call returns before it looks at the platforms.
  for (const auto& [text, failure] : std::vector<Refused>{
           {R"({"notes":"x"})", "The update manifest has no version."},
           {"[1]", "The update manifest has no version."},
           {R"({"version":"9.0.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
            "The update manifest has no download for linux-x86_64."},
       }) {
    const auto refused = newer_release(text, "linux-x86_64", "0.1.0");
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), failure);
  }
  // Only the start is compared, because the rest of the message comes from the JSON parser.
  EXPECT_TRUE(
      newer_release("{", "linux-x86_64", "0.1.0").error().starts_with("The update manifest is not valid JSON: "));
}

TEST(Updates, TheSourceMustBeConfiguredAndSafe) {
  struct Case {
    std::optional<std::string> endpoint, key;
    std::string failure;
  };
  // The second row has a good address and a key of one space, which trims to nothing. The third
  // has both parts, so it gets as far as the address check.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Updates are not configured for this build."},
      {"https://updates.example.test/apps/updates/dev/latest.json", " ", "Updates are not configured for this build."},
      {"http://updates.example.test/latest.json", "k",
       "The update address must use https: http://updates.example.test/latest.json"},
      {"http://127.0.0.1:8080/latest.json", "k", ""},
      {"https://updates.example.test/apps/updates/dev/latest.json", "k", ""},
  };
  for (const auto& c : cases) {
    // Named locals, so both overrides last past the call that reads them and end with the
    // iteration.
    test::ScopedEnv endpoint("QUILLMERE_UPDATE_ENDPOINT", c.endpoint);
    test::ScopedEnv key("QUILLMERE_UPDATE_PUBKEY", c.key);
    const auto source = configured_update_source();
    if (c.failure.empty()) {
      EXPECT_TRUE(source) << source.error();
    } else {
      ASSERT_FALSE(source);
      EXPECT_EQ(source.error(), c.failure);
    }
  }
}

TEST(Updates, AnArchiveReplacesTheInstalledTreeOrNothing) {
  test::TempDir folder;
  const fs::path prefix = folder / "prefix";
  test::write_file(prefix / "bin" / "quillmere-desktop", {'o', 'l', 'd'});
  test::write_file(prefix / "share" / "quillmere" / "frontend" / "index.html", {'o'});
  test::write_file(folder / "release" / "bin" / "quillmere-desktop", {'n', 'e', 'w'});
  test::write_file(folder / "release" / "share" / "quillmere" / "frontend" / "index.html", {'n'});
  // Unpacks without error but has no bin folder, so it reaches the check for the application.
  test::write_file(folder / "empty" / "README", {'x'});
  // Packing "." from inside the folder puts bin and share at the top of the archive, where
  // install_archive expects them, rather than below a "release" folder.
  const auto pack = [&](const std::string& name, const std::string& from) {
    const std::string command = "tar -czf '" + path_text(folder / name) + "' -C '" + path_text(folder / from) + "' .";
    // A failed ASSERT in a lambda returns from the lambda only; the test records it and carries
    // on.
    ASSERT_EQ(std::system(command.c_str()), 0);
  };
  pack("release.tar.gz", "release");
  pack("empty.tar.gz", "empty");
  test::write_file(folder / "garbage.tar.gz", {'n', 'o', 'p', 'e'});

  const auto without_app = install_archive(folder / "empty.tar.gz", prefix);
  ASSERT_FALSE(without_app);
  EXPECT_EQ(without_app.error(), "The update does not hold the application.");
  const auto garbage = install_archive(folder / "garbage.tar.gz", prefix);
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().starts_with("Cannot unpack the update: ")) << garbage.error();
  // Both refusals come before the first swap, so the old program must be untouched.
  EXPECT_EQ(test::read_file(prefix / "bin" / "quillmere-desktop"), "old");

  const auto installed = install_archive(folder / "release.tar.gz", prefix);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(test::read_file(prefix / "bin" / "quillmere-desktop"), "new");
  EXPECT_EQ(test::read_file(prefix / "share" / "quillmere" / "frontend" / "index.html"), "n");
  // Lists the names directly under the prefix, hidden ones included, so a leftover ".update-" or
  // ".previous-" entry would show. They are sorted because directory order is unspecified.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(prefix)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bin", "share"}));  // no staging or previous copies
}

}  // namespace
}  // namespace quillmere::update
