#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.hpp"

namespace quillmere {

// Writes the bytes to a temporary file beside `path` ("<name>.partial-<pid>"),
// flushes them to disk and renames the temporary over `path`: a crash leaves
// the old file or the new one, never half of one. Missing parent folders are
// created. The failure is the system's text.
Outcome<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Keeps the file as "<name>.corrupt-<now_ms>" beside it (a free name) and
// returns that path.
Outcome<std::filesystem::path> set_aside_file(const std::filesystem::path& path, std::int64_t now_ms);

// A file the user may have edited by hand is never silently replaced when it
// no longer parses: an existing `path` that is not JSON is kept as
// "<name>.corrupt-<now_ms>" beside it. Returns the kept file's path; none
// when the file is missing or parses.
Outcome<std::optional<std::filesystem::path>> set_aside_unparsable_json(const std::filesystem::path& path,
                                                                        std::int64_t now_ms);

// The sentence a reply carries about a file that was set aside.
std::string set_aside_note(const std::filesystem::path& original, const std::filesystem::path& kept);

}  // namespace quillmere
