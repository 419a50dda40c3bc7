/*
 * Connects the library's collections and the running executable to the action files on disk, and
 * answers with a status. The collections become actions, the actions and the executable's path
 * become this system's layout, and the layout functions check, write or remove it. Status is
 * worked out from the disk on each call and nothing is stored here, so install and uninstall both
 * end by running the same check.
 */
#include "core/file_manager/explorer_integration.hpp"

#include <chrono>
#include <system_error>

#include "core/automation/file_locations.hpp"
#include "core/automation/own_executable.hpp"
#include "core/child_process.hpp"
#include "core/environment.hpp"
#include "core/file_manager/finder_actions.hpp"
#include "core/file_manager/workflow_bundle.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere::file_manager {
namespace fs = std::filesystem;
namespace {

#ifdef __APPLE__
constexpr std::string_view kIntegrationName = "Finder";
#else
constexpr std::string_view kIntegrationName = "file-manager";
#endif

// An empty HOME is refused like an unset one, since joining onto it would give a relative path
// below the current folder.
Outcome<fs::path> home_folder() {
  const auto home = env_value("HOME");
  if (!home || home->empty()) return Failure{"Cannot resolve the user home directory (HOME is unset)."};
  return fs::path(*home);
}

Outcome<std::string> executable_text() {
  auto executable = automation::own_executable_path();
  if (!executable) return Failure{"Failed to resolve the Quillmere executable: " + executable.error()};
  return path_text(executable.value());
}

std::string cli_text(const std::string& executable) {
  return path_text(automation::cli_executable_path(executable, env_value("QUILLMERE_CLI_EXE")));
}

// Shows each action in every Finder presentation; the outcome is not checked.
void enable_services([[maybe_unused]] const std::vector<FinderAction>& actions) {
#ifdef __APPLE__
  // The -dict-add option merges this action's key into the existing dictionary, so the settings of
  // other services stay as they are.
  for (const auto& action : actions) {
    (void)run_child(
        {"defaults", "write", "pbs", "NSServicesStatus", "-dict-add", services_status_key(action),
         "{ presentation_modes = { ContextMenu = 1; ServicesMenu = 1; FinderPreview = 1; TouchBar = 0; }; }"},
        std::chrono::seconds(10));
  }
#endif
}

// Asks the system to read the services again; Linux file managers watch their folders.
void refresh_menus() {
#ifdef __APPLE__
  for (const char* step : {"-flush", "-update"})
    (void)run_child({"/System/Library/CoreServices/pbs", step}, std::chrono::seconds(10));
#endif
}

// A lookup error counts as not existing, as the error_code overload returns false instead of
// throwing.
bool exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

Json to_json(const ExplorerIntegrationStatus& status) {
  Json record = Json::object();
  record["installed"] = status.installed;
  record["appExePath"] = status.appExePath;
  record["cliExePath"] = status.cliExePath;
  record["registryRoots"] = status.registryRoots;
  record["collectionCount"] = status.collectionCount;
  return record;
}

Outcome<ActionLayout> platform_layout(const std::string& executable,
                                      const std::vector<CollectionMenuEntry>& collections) {
  const auto actions = finder_actions(collections);
#ifdef __APPLE__
  auto home = home_folder();
  if (!home) return Failure{home.error()};
  return workflow_layout(home.value() / "Library" / "Services", actions, executable);
#else
  // The data home of the desktop's base directories: XDG_DATA_HOME when absolute.
  const auto data_home = env_value("XDG_DATA_HOME");
  // A relative or empty value is ignored: XDG_DATA_HOME=share leads to .local/share under the home
  // folder. With an absolute value HOME is not needed at all.
  if (data_home && fs::path(*data_home).is_absolute()) return desktop_layout(*data_home, actions, executable);
  auto home = home_folder();
  if (!home) return Failure{home.error()};
  return desktop_layout(home.value() / ".local" / "share", actions, executable);
#endif
}

Outcome<ExplorerIntegrationStatus> integration_status(const std::vector<CollectionMenuEntry>& collections) {
  auto executable = executable_text();
  if (!executable) return Failure{executable.error()};
  auto layout = platform_layout(executable.value(), collections);
  if (!layout) return Failure{layout.error()};
  ExplorerIntegrationStatus status;
  // This is false also when a stale entry of ours remains, even if each expected file is right.
  status.installed = layout_is_current(layout.value());
  status.appExePath = executable.value();
  status.cliExePath = cli_text(executable.value());
  for (const auto& entry : layout.value().entries) status.registryRoots.push_back(path_text(entry.root));
  status.collectionCount = collections.size();
  return status;
}

Outcome<void> install_integration(const std::vector<CollectionMenuEntry>& collections) {
  auto executable = executable_text();
  if (!executable) return Failure{executable.error()};
  const std::string cli = cli_text(executable.value());
  // Both existence checks come before the first write, so a refusal leaves the installed actions
  // as they were. The action files name the executable by path and would start nothing if it were
  // missing.
  if (!exists(executable.value()))
    return Failure{"Cannot enable " + std::string(kIntegrationName) +
                   " integration because the Quillmere binary was not found at '" + executable.value() + "'."};
  if (!exists(cli))
    return Failure{"Cannot enable " + std::string(kIntegrationName) +
                   " integration because the companion CLI was not found at '" + cli +
                   "'. Reinstall Quillmere so the CLI ships inside the app bundle."};
  auto layout = platform_layout(executable.value(), collections);
  if (!layout) return Failure{layout.error()};
  // These are the same actions the layout was built from, as both come from the same collections;
  // enable_services needs them for their status keys.
  const auto actions = finder_actions(collections);
  // The files must be in place before the system is told to show them and read them again.
  if (auto written = write_layout(layout.value()); !written) return written;
  enable_services(actions);
  refresh_menus();
  return {};
}

Outcome<void> uninstall_integration() {
  // Removal uses only the layout's folders and marks, so an empty executable and no collections
  // are enough, and the library need not be readable.
  auto layout = platform_layout("", {});
  if (!layout) return Failure{layout.error()};
  if (auto removed = remove_owned_entries(layout.value()); !removed) return removed;
  refresh_menus();
  return {};
}

Outcome<ExplorerIntegrationStatus> explorer_integration_status(const fs::path& app_data) {
  auto collections = read_menu_collections(app_data);
  if (!collections) return Failure{collections.error()};
  return integration_status(collections.value());
}

Outcome<ExplorerIntegrationStatus> install_explorer_integration(const fs::path& app_data) {
  auto collections = read_menu_collections(app_data);
  if (!collections) return Failure{collections.error()};
  if (auto installed = install_integration(collections.value()); !installed) return Failure{installed.error()};
  // The check runs again on the files just written, so the installed flag reflects the disk and
  // not merely the success of the install.
  return integration_status(collections.value());
}

Outcome<ExplorerIntegrationStatus> uninstall_explorer_integration(const fs::path& app_data) {
  if (auto removed = uninstall_integration(); !removed) return Failure{removed.error()};
  auto collections = read_menu_collections(app_data);
  // Unreadable collections do not fail the command, as the removal is already done by now; the
  // status is then built as if there were none.
  return integration_status(collections ? collections.value() : std::vector<CollectionMenuEntry>{});
}

}  // namespace quillmere::file_manager
