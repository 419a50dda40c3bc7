#include "core/collections_store.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere {
Outcome<std::optional<std::string>> read_library_collections(const std::string& library_root) {
  const std::string root = trim_white_space(library_root);
  if (root.empty()) return std::optional<std::string>{};
  const fs::path file = fs::path(root) / "collections.json";
  std::error_code error;
  const auto status = fs::status(file, error);
  if (!fs::exists(status) && (error.value() == ENOENT || !error)) return std::optional<std::string>{};
  auto text = read_whole_file(file);
  if (!text) return Failure{"Failed to read collections '" + path_text(file) + "': " + text.error()};
  return std::optional<std::string>(std::move(text.value()));
}

Outcome<void> write_library_collections(const std::string& library_root, const std::string& json) {
  const std::string root = trim_white_space(library_root);
  if (root.empty()) return Failure{"Choose a library folder before saving collections."};
  std::error_code error;
  if (!fs::is_directory(root, error)) return Failure{"Library folder '" + root + "' does not exist"};
  if (auto parsed = parse_json(json); !parsed) return Failure{"Invalid collections JSON: " + parsed.error()};
  const fs::path file = fs::path(root) / "collections.json";
  if (auto made = create_folders(file.parent_path()); !made)
    return Failure{"Failed to create directory for collections: " + made.error()};
  if (auto written = write_whole_file(file, json); !written)
    return Failure{"Failed to write collections '" + path_text(file) + "': " + written.error()};
  return {};
}

}  // namespace quillmere
