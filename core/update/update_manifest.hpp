#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.hpp"

// The update manifest: a JSON document naming the latest version and, per
// platform ("linux-x86_64", "darwin-aarch64", …), where to download it and its
// signature.
namespace quillmere::update {

struct UpdateRelease {
  std::string version;  // without a leading "v"
  std::string date;     // "pub_date", may be empty
  std::string notes;    // may be empty
  std::string url;
  std::string signature;
};

// Orders dotted versions ("1.10.0" after "1.9.2"; a leading "v" is ignored;
// missing parts count as 0; "1.2.0-beta" before "1.2.0"): negative, zero or
// positive like a comparison.
int compare_versions(std::string_view a, std::string_view b);

// This build's platform key.
std::string_view current_platform();

// The release the manifest offers for `platform` when it is newer than
// `current`; nothing when it is not. Failures: "The update manifest is not
// valid JSON: <message>", "The update manifest has no version.", "The update
// manifest has no download for <platform>.".
Outcome<std::optional<UpdateRelease>> newer_release(std::string_view manifest, std::string_view platform,
                                                    std::string_view current);

}  // namespace quillmere::update
