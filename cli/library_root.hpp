#pragma once

#include <filesystem>

#include "cli/cli_error.hpp"

namespace quillmere::cli {

// The current library root from the data folder's settings (the default
// library when there are none). "library-root-missing" when it is blank or
// not an existing folder, or when the settings cannot be read.
CliOutcome<std::filesystem::path> current_library_root(const std::filesystem::path& data_dir);

}  // namespace quillmere::cli
