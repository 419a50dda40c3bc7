#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillmere::shell {

// The folder with the built front end ("index.html" and its assets): beside
// the executable's folder in the build tree (build/bin -> build/frontend), or
// in an installed copy (<prefix>/bin -> <prefix>/share/quillmere/frontend).
// QUILLMERE_FRONTEND_DIR names another folder for development.
std::optional<std::filesystem::path> find_frontend_assets();

// True when a decoded request path holds a control character (NUL, line
// breaks, DEL and the rest below a space): such a path never names a file.
bool has_control_character(std::string_view request_path);

// The file a decoded request path names inside the front-end folder `root`
// (itself canonical): "/" and paths ending in "/" name their "index.html".
// The path is resolved with every link followed, and nothing is returned
// unless the result is a regular file inside `root`, so neither ".." nor a
// link inside the folder reaches a file outside it.
std::optional<std::filesystem::path> frontend_file(const std::filesystem::path& root, std::string_view request_path);

// The Content-Type a front-end file is sent with, from its extension.
std::string_view frontend_content_type(const std::filesystem::path& file);

}  // namespace quillmere::shell
