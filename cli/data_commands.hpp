#pragma once

#include "cli/command_line.hpp"

namespace quillmere::cli {

// The commands that read the data folder (QUILLMERE_APP_DATA_DIR or the
// per-user default) directly and never start the application. Each prints
// its answer (a JSON object with --json) and returns the exit status.

// "library list": the library root, its template sets with their PSD counts,
// its design sets and its mockup-image sets.
int run_library_list(const CommandLine& line);

// "collections list": id, name and PSD count of each collection of the
// current library; an unreadable collections file is "collections-unreadable".
int run_collections_list(const CommandLine& line);

// "formats list": the export formats in effect (the built-in ones when none
// are stored), the settings' default marked.
int run_formats_list(const CommandLine& line);

}  // namespace quillmere::cli
