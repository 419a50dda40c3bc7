#pragma once

#include <filesystem>
#include <string_view>

#include "core/json_document.hpp"
#include "core/outcome.hpp"

namespace quillmere {

// True when QUILLMERE_DEBUG_LOG is "1" or "true" in any letter case. Read anew
// for every line.
bool debug_log_enabled();

// "debug.log" in the folder "logs" of the application data folder.
Outcome<std::filesystem::path> debug_log_path();

// Appends one line {"event", "payload", "timestampMs"} when the log is on;
// succeeds without touching the disk when it is off. The file is opened,
// appended with a single write and closed per line, so lines from several
// threads never interleave. Callers inside the shell ignore the failure.
Outcome<void> append_debug_log(std::string_view event, const Json& payload);

}  // namespace quillmere
