#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/outcome.hpp"

namespace quillmere::automation {

// Job files and the automation settings are written by another program, so
// a read never takes more than this many bytes into memory: 16 MiB, room for
// a job naming some hundred thousand paths.
inline constexpr std::uintmax_t MAX_AUTOMATION_FILE_BYTES = 16u * 1024u * 1024u;

// The whole file when it is at most MAX_AUTOMATION_FILE_BYTES long. The
// failure is the system's text, or "the file is larger than 16 MiB"; a
// folder fails with the system's text for reading a folder.
Outcome<std::string> read_bounded_file(const std::filesystem::path& path);

}  // namespace quillmere::automation
