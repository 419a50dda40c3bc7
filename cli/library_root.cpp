#include "cli/library_root.hpp"

#include "core/path_text.hpp"
#include "core/settings_store.hpp"

namespace quillmere::cli {

CliOutcome<std::filesystem::path> current_library_root(const std::filesystem::path& data_dir) {
  auto root = resolve_current_library_root(data_dir);
  if (!root) return CliError{"library-root-missing", root.error()};
  if (!root.value())
    return CliError{"library-root-missing", "No library folder is set. Choose one in Settings › Folders."};
  std::error_code error;
  if (!std::filesystem::is_directory(*root.value(), error))
    return CliError{"library-root-missing", "The library folder '" + path_text(*root.value()) + "' does not exist"};
  return *root.value();
}

}  // namespace quillmere::cli
