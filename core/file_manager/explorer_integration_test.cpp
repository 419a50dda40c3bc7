/*
 * Runs install, status and uninstall against real files in temporary folders. For the command
 * tests, environment variables point the home, the data folder and the command-line tool into a
 * temporary tree. The later tests run a generated script through the shell and call the layout
 * functions directly for workflow bundles. Two tests also place files that are not the
 * application's beside its own and require them to survive both stale-file cleanup and removal.
 */
#include "core/file_manager/explorer_integration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/automation/own_executable.hpp"
#include "core/file_manager/desktop_actions.hpp"
#include "core/file_manager/workflow_bundle.hpp"
#include "core/path_text.hpp"
#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::file_manager {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

void write_text(const fs::path& path, const std::string& text) {
  test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A folder that cannot be opened gives an empty list, and sorting makes the result independent of
// directory order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A home with a data folder whose default library holds the collections, and a
// command-line tool the actions can point at.
struct Desktop {
  // Must be declared first: members are built in order, and the paths and variables below derive
  // from it. Destruction runs in reverse, so the ScopedEnv members go before the folder does.
  TempDir home;
  fs::path app_data = home / "data";
  fs::path data_home = home / "share";
  fs::path scripts = data_home / "nautilus" / "scripts";
  fs::path menus = data_home / "kio" / "servicemenus";
  fs::path applications = data_home / "applications";
  ScopedEnv home_env{"HOME", path_text(home.path())};
  ScopedEnv data_env{"XDG_DATA_HOME", path_text(data_home)};
  ScopedEnv cli_env{"QUILLMERE_CLI_EXE", path_text(home / "quillmere")};

  Desktop() { write_text(home / "quillmere", "#!/bin/sh\n"); }

  void collections(const std::string& json) { write_text(app_data / "Library" / "collections.json", json); }
};

// Follows one home through install, rename, delete, hand edit and uninstall, so each stage depends
// on the files left by the one before.
TEST(ExplorerIntegration, InstallKeepsTheActionsCurrentThroughRenamesAndDeletes) {
  Desktop desktop;
  desktop.collections(R"({"collections":[{"id":"c-2","name":"Tees"},{"id":"c-1","name":"Mugs"},)"
                      R"({"id":"bad id","name":"Hats"},{"id":"c-3","name":"MUGS"}]})");
  // The user's own entries sit beside ours and are never touched.
  write_text(desktop.scripts / "Resize photos", "#!/bin/sh\n# my own\n");
  // Neither this file nor the script above contains a mark, so the scan passes over both, although
  // this one has the .desktop suffix.
  write_text(desktop.applications / "editor.desktop", "[Desktop Entry]\nName=Editor\n");

  auto status = explorer_integration_status(desktop.app_data);
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status.value().installed);
  // Four collections are listed but two count: the id with a space is dropped, and "MUGS" is
  // dropped as a repeat of "Mugs" in another case.
  EXPECT_EQ(status.value().collectionCount, 2u);
  const std::string executable = path_text(automation::own_executable_path().value());
  EXPECT_EQ(status.value().appExePath, executable);
  EXPECT_EQ(status.value().cliExePath, path_text(desktop.home / "quillmere"));
  ASSERT_EQ(status.value().registryRoots.size(), 13u);  // six scripts, six service menus, the launcher
  EXPECT_EQ(status.value().registryRoots[0], path_text(desktop.scripts / "Open in Quillmere"));
  EXPECT_EQ(status.value().registryRoots[1], path_text(desktop.scripts / "Quillmere - Render with Mugs"));
  // Scripts take indexes 0 to 5 and menus 6 to 11, each group starting with the open action, so 7
  // is the first collection's menu. Mugs comes before Tees although the file lists Tees first.
  EXPECT_EQ(status.value().registryRoots[7],
            path_text(desktop.menus / "Quillmere - Render with collection c-1.desktop"));
  EXPECT_EQ(status.value().registryRoots[12],
            path_text(desktop.applications / "app.quillmere.desktop.quickaction.launcher.desktop"));

  status = install_explorer_integration(desktop.app_data);
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status.value().installed);
  const auto actions = finder_actions({{"c-1", "Mugs"}, {"c-2", "Tees"}});
  EXPECT_EQ(read_file(desktop.scripts / "Quillmere - Render with Mugs"), action_script(actions[1], executable));
  EXPECT_EQ(read_file(desktop.menus / "Quillmere - Render with collection c-2.desktop"),
            service_menu(actions[2], executable));
  struct stat script {};
  ASSERT_EQ(::stat((desktop.scripts / "Open in Quillmere").c_str(), &script), 0);
  EXPECT_NE(script.st_mode & S_IXUSR, 0u);

  // A rename rewrites the label: the old script goes, the service menu keeps its name.
  desktop.collections(R"({"collections":[{"id":"c-2","name":"Tees"},{"id":"c-1","name":"Cups"}]})");
  // Among other differences, the script named for Cups does not exist yet, and the one named for
  // Mugs is no longer expected.
  EXPECT_FALSE(explorer_integration_status(desktop.app_data).value().installed);
  ASSERT_TRUE(install_explorer_integration(desktop.app_data).value().installed);
  // The Mugs script is gone because it still carries the mark while its path has left the expected
  // set.
  EXPECT_EQ(names_in(desktop.scripts),
            (std::vector<std::string>{"Open in Quillmere", "Quillmere - Add to library - Design images",
                                      "Quillmere - Add to library - Mockup PSDs",
                                      "Quillmere - Add to library - Mockup images", "Quillmere - Render with Cups",
                                      "Quillmere - Render with Tees", "Resize photos"}));

  // A deleted collection's entries stay until the next install; meanwhile the set is not current.
  desktop.collections(R"({"collections":[{"id":"c-2","name":"Tees"}]})");
  // The files for Tees are still right, but the launcher entry still lists Cups and the c-1 files
  // are now unexpected.
  EXPECT_FALSE(explorer_integration_status(desktop.app_data).value().installed);
  EXPECT_TRUE(fs::exists(desktop.menus / "Quillmere - Render with collection c-1.desktop"));
  ASSERT_TRUE(install_explorer_integration(desktop.app_data).value().installed);
  EXPECT_FALSE(fs::exists(desktop.menus / "Quillmere - Render with collection c-1.desktop"));

  // An edited file is not current any more.
  write_text(desktop.scripts / "Open in Quillmere", "#!/bin/sh\n# app.quillmere.desktop.quickaction.open\n");
  // The replaced text still holds the mark line, so the uninstall below recognises and removes the
  // file although its other bytes differ.
  EXPECT_FALSE(explorer_integration_status(desktop.app_data).value().installed);

  status = uninstall_explorer_integration(desktop.app_data);
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status.value().installed);
  EXPECT_EQ(names_in(desktop.scripts), std::vector<std::string>{"Resize photos"});
  EXPECT_TRUE(names_in(desktop.menus).empty());
  EXPECT_EQ(names_in(desktop.applications), std::vector<std::string>{"editor.desktop"});
}

// Each refusal must come before the first write; that the data home does not exist afterwards
// shows that neither attempt made a folder.
TEST(ExplorerIntegration, RefusalsWriteNothing) {
  Desktop desktop;
  {
    // Points at a tool that does not exist, for this block only. No collections.json has been
    // written yet, and the error is still about the tool, so a missing list is no failure by
    // itself.
    ScopedEnv missing_cli{"QUILLMERE_CLI_EXE", path_text(desktop.home / "gone" / "quillmere")};
    const auto refused = install_explorer_integration(desktop.app_data);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot enable file-manager integration because the companion CLI was not found at '" +
                                   path_text(desktop.home / "gone" / "quillmere") +
                                   "'. Reinstall Quillmere so the CLI ships inside the app bundle.");
  }
  desktop.collections("{not json");
  const auto unreadable = install_explorer_integration(desktop.app_data);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("collections.json is not valid JSON: ")) << unreadable.error();
  EXPECT_FALSE(fs::exists(desktop.data_home));

  // Removing works without readable collections: the status then has none.
  const auto removed = uninstall_explorer_integration(desktop.app_data);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed.value().collectionCount, 0u);

  // With XDG_DATA_HOME gone the layout falls back to HOME, so both must be unset to reach this
  // error.
  ScopedEnv no_data_home{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv no_home{"HOME", std::nullopt};
  const auto homeless = integration_status({});
  ASSERT_FALSE(homeless);
  EXPECT_EQ(homeless.error(), "Cannot resolve the user home directory (HOME is unset).");
}

// Runs the generated script for real, which checks that the shell turns the escaped path back into
// the exact path on disk.
TEST(ExplorerIntegration, AScriptStartsTheApplicationOncePerItemWithAbsolutePaths) {
  TempDir folder;
  // An executable whose path needs every escape, recording each start on a line.
  const auto program = folder / "Q \"1\" $HOME `x` \\b" / "quillmere-desktop";
  // Each start appends its arguments to a file beside the program; "$*" joins them with spaces,
  // giving lines such as "--open /abs/c.psd".
  write_text(program, "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/starts\"\n");
  fs::permissions(program, fs::perms::owner_all);
  const auto script = folder / "action";
  write_text(script, action_script(finder_actions({})[0], path_text(program)));
  write_text(folder / "work" / "a b.png", "");

  // The cd makes 'a b.png' relative to the work folder, while the second item is already absolute.
  // If the space split the first name, there would be an extra start.
  const std::string command =
      "cd '" + path_text(folder / "work") + "' && sh '" + path_text(script) + "' 'a b.png' /abs/c.psd";
  // The script waits for its background starts, so the file is complete when this returns.
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto starts = read_file(program.parent_path() / "starts");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < starts.size();) {
    const auto end = starts.find('\n', at);
    lines.push_back(starts.substr(at, end - at));
    at = end + 1;
  }
  // The two starts run at the same time and may write in either order.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"--open /abs/c.psd", "--open " + path_text(folder / "work") + "/a b.png"}));
}

// Calls the layout functions directly instead of the commands, so the macOS bundles can be tested
// without macOS.
TEST(ExplorerIntegration, WorkflowBundlesFollowTheSameRules) {
  TempDir services;
  // Not ours: a bundle without the mark, and one of another application.
  write_text(services / "Mine.workflow" / "Contents" / "Info.plist", "<string>com.example.mine</string>");
  const auto stale = services / "Quillmere - Render with collection c-9.workflow";
  // Info.plist alone is enough here, since that is where the scan looks for the mark of a bundle.
  write_text(stale / "Contents" / "Info.plist", "<string>app.quillmere.desktop.quickaction.render-with-collection-c-9");

  const auto layout = workflow_layout(services.path(), finder_actions({}), "/Apps/Quillmere");
  ASSERT_EQ(layout.entries.size(), 4u);
  // Fails on both counts: the expected bundles do not exist yet, and the stale one is present.
  EXPECT_FALSE(layout_is_current(layout));
  ASSERT_TRUE(write_layout(layout));
  EXPECT_TRUE(layout_is_current(layout));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(
      names_in(services.path()),
      (std::vector<std::string>{
          "Mine.workflow", "Open in Quillmere.workflow", "Quillmere - Add to library - Design images.workflow",
          "Quillmere - Add to library - Mockup PSDs.workflow", "Quillmere - Add to library - Mockup images.workflow"}));
  const auto open = services / "Open in Quillmere.workflow" / "Contents";
  EXPECT_EQ(read_file(open / "Info.plist"), workflow_info_plist(finder_actions({})[0]));
  EXPECT_EQ(read_file(open / "document.wflow"), workflow_document(finder_actions({})[0], "/Apps/Quillmere"));

  // The same actions for another executable are not current.
  EXPECT_FALSE(layout_is_current(workflow_layout(services.path(), finder_actions({}), "/Other/Quillmere")));
  // Takes away the four bundles written above; only the folders and marks of the layout matter for
  // this, not its entries.
  ASSERT_TRUE(remove_owned_entries(layout));
  EXPECT_EQ(names_in(services.path()), std::vector<std::string>{"Mine.workflow"});
}

}  // namespace
}  // namespace quillmere::file_manager
