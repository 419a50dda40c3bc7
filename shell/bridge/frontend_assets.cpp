/*
 * Finds the folder of the built front end and maps request paths to files and content types in it.
 * A folder counts only if it holds an index.html. The folder found serves as the root for
 * frontend_file(), which resolves a path first and tests where it ended up afterwards.
 */
#include "shell/bridge/frontend_assets.hpp"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/environment.hpp"
#include "core/fs_paths.hpp"
#include "core/text.hpp"

namespace quillmere::shell {
namespace {

std::optional<std::filesystem::path> executable_dir() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

bool has_index(const std::filesystem::path& dir) {
  std::error_code error;
  return std::filesystem::is_regular_file(dir / "index.html", error);
}

}  // namespace

std::optional<std::filesystem::path> find_frontend_assets() {
  // A configured folder without an index.html gives nothing instead of falling back to the places
  // near the executable. An empty value counts as unset.
  if (auto configured = env_value("QUILLMERE_FRONTEND_DIR"); configured && !configured->empty())
    return has_index(*configured) ? std::optional<std::filesystem::path>(*configured) : std::nullopt;
  const auto exe_dir = executable_dir();
  if (!exe_dir) return std::nullopt;
  for (const auto& candidate : {*exe_dir / ".." / "frontend", *exe_dir / ".." / "share" / "quillmere" / "frontend"}) {
    if (has_index(candidate)) return std::filesystem::weakly_canonical(candidate);
  }
  return std::nullopt;
}

bool has_control_character(std::string_view request_path) {
  // char may be signed: without the cast, UTF-8 bytes such as 0xC3 would be negative and pass for
  // control characters.
  return std::any_of(request_path.begin(), request_path.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::optional<std::filesystem::path> frontend_file(const std::filesystem::path& root, std::string_view request_path) {
  if (has_control_character(request_path)) return std::nullopt;
  while (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
  // The leading slashes had to go first, since joining an absolute path to root would discard
  // root. "/docs/" becomes "docs/index.html" and "/" becomes "index.html".
  std::string relative(request_path);
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  std::error_code error;
  // Fails for a path that does not exist, so a missing file gives nothing too. The inside test
  // needs this resolved form, because ".." and links can still lead elsewhere before it.
  const auto resolved = std::filesystem::canonical(root / relative, error);
  if (error || !path_inside(resolved, root) || !std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
  return resolved;
}

std::string_view frontend_content_type(const std::filesystem::path& file) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
  };
  const auto extension = extension_of(file.filename().native());
  if (extension) {
    for (const auto& [known, type] : kTypes)
      if (equals_ignoring_ascii_case(*extension, known)) return type;
  }
  return "application/octet-stream";
}

}  // namespace quillmere::shell
