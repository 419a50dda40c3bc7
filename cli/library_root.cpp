/*
 * Finds the current library folder, or reports one error code whichever step fails. Loading the
 * settings comes first because it may create the default library that the lookup then returns.
 */
#include "cli/library_root.hpp"

#include "core/hardware_threads.hpp"
#include "core/path_text.hpp"
#include "core/settings/settings_loading.hpp"
#include "core/settings_store.hpp"

namespace quillmere::cli {

CliOutcome<std::filesystem::path> current_library_root(const std::filesystem::path& data_dir) {
  // As the application does on its first start: without settings, the
  // default library is made.
  if (auto settings = load_normalized_settings(data_dir, hardware_threads()); !settings)
    return CliError{"library-root-missing", settings.error()};
  auto root = resolve_current_library_root(data_dir);
  if (!root) return CliError{"library-root-missing", root.error()};
  // The outcome holds an optional: a failed outcome was handled above, while an empty optional
  // means no folder is set. Both checks must come before the dereferences below.
  if (!root.value())
    return CliError{"library-root-missing",
                    "No library folder is set. Choose one in Settings › Folders, or run: quillmere settings set "
                    "app.libraryRoot <folder>"};
  std::error_code error;
  if (!std::filesystem::is_directory(*root.value(), error))
    return CliError{"library-root-missing", "The library folder '" + path_text(*root.value()) + "' does not exist"};
  return *root.value();
}

}  // namespace quillmere::cli
