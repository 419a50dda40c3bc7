#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_manager/action_layout.hpp"
#include "core/file_manager/menu_collections.hpp"
#include "core/json_document.hpp"
#include "core/outcome.hpp"

// The right-click actions as the settings switch sees them: whether the
// installed set is current, installing it and removing it. On macOS they are
// Finder Quick Actions in ~/Library/Services; elsewhere the Linux file
// managers' scripts, service menus and launcher entry.
namespace quillmere::file_manager {

struct ExplorerIntegrationStatus {
  bool installed = false;
  std::string appExePath;
  std::string cliExePath;
  std::vector<std::string> registryRoots;  // the expected entries, in action order
  std::size_t collectionCount = 0;
};

// Keys in declared order.
Json to_json(const ExplorerIntegrationStatus& status);

// This system's layout for the executable and collections. Fails without a
// home folder: "Cannot resolve the user home directory (HOME is unset).".
Outcome<ActionLayout> platform_layout(const std::string& executable,
                                      const std::vector<CollectionMenuEntry>& collections);

// The status for the collections, with the running executable and the
// command-line tool beside it.
Outcome<ExplorerIntegrationStatus> integration_status(const std::vector<CollectionMenuEntry>& collections);

// Writes the actions for the running executable, removes stale ones and asks
// the system to refresh its menus. Refuses when the executable or the
// command-line tool is missing.
Outcome<void> install_integration(const std::vector<CollectionMenuEntry>& collections);

// Removes every action of ours and refreshes the menus.
Outcome<void> uninstall_integration();

// The three commands: the collections of the current library, then the
// operation, then the status.
Outcome<ExplorerIntegrationStatus> explorer_integration_status(const std::filesystem::path& app_data);
Outcome<ExplorerIntegrationStatus> install_explorer_integration(const std::filesystem::path& app_data);
Outcome<ExplorerIntegrationStatus> uninstall_explorer_integration(const std::filesystem::path& app_data);

}  // namespace quillmere::file_manager
