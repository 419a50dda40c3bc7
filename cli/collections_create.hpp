#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_error.hpp"
#include "cli/command_line.hpp"

namespace quillmere::cli {

// The PSDs a collection gets from what the user named: a PSD file or a set
// folder inside the library's Mockups folder, or the name of a set there.
// The result holds the paths relative to the Mockups folder, "/"-separated,
// in the order given (a folder's PSDs in listing order). Anything outside
// the Mockups folder, missing, or a folder without PSDs is "input-not-found"
// with the path named.
CliOutcome<std::vector<std::string>> collection_psds(const std::filesystem::path& mockups_folder,
                                                     const std::vector<std::string>& named,
                                                     const std::filesystem::path& working_folder);

// "collections create <name> <PSDs, set folders or set names...>": adds a
// collection to the library's collections file.
int run_collections_create(const CommandLine& line);

}  // namespace quillmere::cli
