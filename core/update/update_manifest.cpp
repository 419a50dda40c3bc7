/*
 * Decides whether a JSON manifest offers a release newer than the running version and picks the
 * download for one platform. Versions are split into numbers and a prerelease text, and the
 * numbers are compared first. The version is judged before the platforms are looked at, so a
 * manifest that is not newer gives an empty optional even when it has no download for this
 * platform. A field of the wrong type reads as empty, just like a missing one.
 */
#include "core/update/update_manifest.hpp"

#include <charconv>
#include <vector>

#include "core/fs_paths.hpp"
#include "core/json_document.hpp"

namespace quillmere::update {
namespace {

struct VersionParts {
  std::vector<unsigned long long> numbers;
  std::string prerelease;
};

// "v1.2.0-beta" becomes {1, 2, 0} with prerelease "beta". A suffix that starts with '+' is cut off
// and dropped, so it plays no part in the ordering.
VersionParts parts_of(std::string_view version) {
  if (version.starts_with('v') || version.starts_with('V')) version.remove_prefix(1);
  VersionParts parts;
  const auto dash = version.find_first_of("-+");
  if (dash != std::string_view::npos) {
    if (version[dash] == '-') parts.prerelease = std::string(version.substr(dash + 1));
    version = version.substr(0, dash);
  }
  std::size_t at = 0;
  // The `<=` keeps an empty last part: "1." gives {1, 0} and an empty version gives {0}.
  while (at <= version.size()) {
    std::size_t end = version.find('.', at);
    if (end == std::string_view::npos) end = version.size();
    unsigned long long number = 0;
    // from_chars stops at the first non-digit and leaves `number` at 0 when there are no digits or
    // the value overflows, so "3rc" counts as 3 and "x" as 0.
    std::from_chars(version.data() + at, version.data() + end, number);
    parts.numbers.push_back(number);
    at = end + 1;
  }
  return parts;
}

std::string text_field(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
  const auto left = parts_of(a);
  const auto right = parts_of(b);
  for (std::size_t i = 0; i < std::max(left.numbers.size(), right.numbers.size()); ++i) {
    const auto x = i < left.numbers.size() ? left.numbers[i] : 0;
    const auto y = i < right.numbers.size() ? right.numbers[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  // Reached only with equal numbers. A version without prerelease text ranks above one with it,
  // and two prereleases compare as plain text, so "alpha" comes before "beta".
  if (left.prerelease == right.prerelease) return 0;
  if (left.prerelease.empty()) return 1;
  if (right.prerelease.empty()) return -1;
  return left.prerelease < right.prerelease ? -1 : 1;
}

std::string_view current_platform() {
#if defined(__APPLE__)
  constexpr std::string_view os = "darwin";
#elif defined(_WIN32)
  constexpr std::string_view os = "windows";
#else
  constexpr std::string_view os = "linux";
#endif
#if defined(__aarch64__)
  // Static, because the returned view points into this string and must outlive the call.
  static const std::string key = std::string(os) + "-aarch64";
#else
  static const std::string key = std::string(os) + "-x86_64";
#endif
  return key;
}

Outcome<std::optional<UpdateRelease>> newer_release(std::string_view manifest, std::string_view platform,
                                                    std::string_view current) {
  auto parsed = parse_json(manifest);
  if (!parsed) return Failure{"The update manifest is not valid JSON: " + parsed.error()};
  const Json& document = parsed.value();
  if (!document.is_object()) return Failure{"The update manifest has no version."};
  UpdateRelease release;
  release.version = text_field(document, "version");
  if (release.version.starts_with('v')) release.version.erase(0, 1);
  if (release.version.empty()) return Failure{"The update manifest has no version."};
  if (compare_versions(release.version, current) <= 0) return std::optional<UpdateRelease>{};
  release.date = text_field(document, "pub_date");
  release.notes = text_field(document, "notes");

  const auto platforms = document.find("platforms");
  const Json* download = nullptr;
  if (platforms != document.end() && platforms->is_object()) {
    const auto entry = platforms->find(std::string(platform));
    // Points into the parsed document, so it is valid only while `parsed` lives.
    if (entry != platforms->end() && entry->is_object()) download = &*entry;
  }
  if (download != nullptr) {
    release.url = text_field(*download, "url");
    release.signature = text_field(*download, "signature");
  }
  // A download without a signature is refused the same way as no download at all.
  if (release.url.empty() || release.signature.empty())
    return Failure{"The update manifest has no download for " + std::string(platform) + "."};
  return std::optional<UpdateRelease>{std::move(release)};
}

}  // namespace quillmere::update
