#pragma once

#include <filesystem>

#include "core/outcome.hpp"

namespace quillmere {

// The per-user folder holding every file of the shell (settings, presets,
// caches, registries, automation files, logs).
//
// QUILLMERE_APP_DATA_DIR wins when it is set and not blank after trimming;
// its value is then used untrimmed. Otherwise the platform's per-user data
// folder joined with the application identifier: on Linux $XDG_DATA_HOME
// (when absolute) or ~/.local/share; on macOS ~/Library/Application Support.
//
// Resolving does not create the folder: every writer creates it when it writes.
Outcome<std::filesystem::path> app_data_dir();

// The user's home folder: HOME when set and not empty, else the account's
// entry; "The home folder could not be determined" without either.
Outcome<std::filesystem::path> home_folder();

}  // namespace quillmere
