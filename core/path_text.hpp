#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillmere {

// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD (one
// replacement per maximal invalid prefix, as the common lossy decoders do).
std::string utf8_lossy(std::string_view bytes);

// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The text form of a path that the shell hands to the front end: lossy UTF-8,
// with the Windows verbatim prefix "\\?\" dropped from drive paths and turned
// into "\\" for UNC paths; any other text is left unchanged.
std::string path_text(const std::filesystem::path& path);

// The last component of a path when it is valid UTF-8, else "Untitled" (also
// when there is no last component, as for "/" or "a/..").
std::string file_name(const std::filesystem::path& path);

struct FileStatus {
  std::uint64_t sizeBytes = 0;
  std::int64_t modifiedMs = 0;  // milliseconds since the Unix epoch
};

// Size and modification time; both 0 when the metadata cannot be read.
FileStatus file_status(const std::filesystem::path& path);

}  // namespace quillmere
