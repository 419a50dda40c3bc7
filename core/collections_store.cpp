#include "core/collections_store.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "core/file_replacement.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere {
namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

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

Outcome<std::optional<std::string>> write_library_collections(const std::string& library_root,
                                                              const std::string& json) {
  const std::string root = trim_white_space(library_root);
  if (root.empty()) return Failure{"Choose a library folder before saving collections."};
  std::error_code error;
  if (!fs::is_directory(root, error)) return Failure{"Library folder '" + root + "' does not exist"};
  if (auto parsed = parse_json(json); !parsed) return Failure{"Invalid collections JSON: " + parsed.error()};
  const fs::path file = fs::path(root) / "collections.json";
  if (auto made = create_folders(file.parent_path()); !made)
    return Failure{"Failed to create directory for collections: " + made.error()};
  // A file that no longer parses was perhaps edited by hand: it is kept.
  auto kept = set_aside_unparsable_json(file, now_ms());
  if (!kept) return Failure{kept.error()};
  if (auto written = replace_file(file, json); !written)
    return Failure{"Failed to write collections '" + path_text(file) + "': " + written.error()};
  if (kept.value()) return std::optional<std::string>(set_aside_note(file, *kept.value()));
  return std::optional<std::string>{};
}

}  // namespace quillmere
