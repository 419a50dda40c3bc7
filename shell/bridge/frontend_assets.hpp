#pragma once

#include <filesystem>
#include <optional>

namespace quillmere::shell {

// The folder with the built front end ("index.html" and its assets): beside
// the executable's folder in the build tree (build/bin -> build/frontend), or
// in an installed copy (<prefix>/bin -> <prefix>/share/quillmere/frontend).
// QUILLMERE_FRONTEND_DIR names another folder for development.
std::optional<std::filesystem::path> find_frontend_assets();

}  // namespace quillmere::shell
