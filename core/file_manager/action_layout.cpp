/*
 * Compares the action files that should exist with those on disk, and writes or deletes to bring
 * the two together. A layout pairs entries, which are root paths with the exact bytes of their
 * files, with folders that say how an owned file there is recognised. The two builders only
 * compute that data; the check, write and remove functions work on the disk. Those three share one
 * scan for marked entries outside the expected set, so unmarked files of the user in the same
 * folders stay in place.
 */
#include "core/file_manager/action_layout.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "core/file_manager/desktop_actions.hpp"
#include "core/file_manager/workflow_bundle.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"

namespace quillmere::file_manager {
namespace fs = std::filesystem;
namespace {

// Files of ours are small; anything larger is the user's and is not read.
constexpr std::uintmax_t kLargestMarkedFile = 1 << 20;

// Answers false when the file is missing, not regular, too large or unreadable, so such an entry
// is taken for the user's and is not deleted.
bool carries_mark(const fs::path& file, const std::string& mark) {
  std::error_code error;
  if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kLargestMarkedFile || error) return false;
  const auto text = read_whole_file(file);
  return text && text.value().find(mark) != std::string::npos;
}

// The entries of ours in the layout's folders that are not expected.
std::vector<fs::path> unexpected_owned(const ActionLayout& layout) {
  // Paths match by spelling, which works because expected roots and listed paths are both built
  // from the same folder path.
  std::set<fs::path> expected;
  for (const auto& entry : layout.entries) expected.insert(entry.root);
  std::vector<fs::path> found;
  for (const auto& place : layout.folders) {
    std::error_code error;
    fs::directory_iterator it(place.folder, error);
    if (error) continue;  // an unreadable folder holds nothing of ours
    std::vector<fs::path> names;
    for (const auto end = fs::directory_iterator(); it != end; it.increment(error)) {
      if (error) break;
      names.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the result, and so the order of removal,
    // repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& path : names) {
      const std::string name = path.filename().string();
      if (name.size() < place.suffix.size() || !name.ends_with(place.suffix)) continue;
      if (expected.count(path) != 0) continue;
      // For a bundle the mark is looked for in a file inside it, but the path reported is the
      // bundle folder, so removal takes the whole bundle.
      if (carries_mark(place.marked_file.empty() ? path : path / place.marked_file, place.mark)) found.push_back(path);
    }
  }
  return found;
}

// The bytes must match exactly; the owner's execute bit is tested only for files that need it.
bool file_is_current(const ActionFile& file) {
  struct stat status {};
  if (::stat(file.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (file.executable && (status.st_mode & S_IXUSR) == 0) return false;
  const auto text = read_whole_file(file.path);
  return text && text.value() == file.bytes;
}

Outcome<void> remove_entries(const std::vector<fs::path>& entries) {
  for (const auto& entry : entries) {
    std::error_code error;
    fs::remove_all(entry, error);
    // An entry that has already gone counts as removed; another error stops the loop, leaving
    // later entries in place.
    if (error && error != std::errc::no_such_file_or_directory)
      return Failure{"Failed to remove '" + path_text(entry) + "': " + error_text(error)};
  }
  return {};
}

}  // namespace

ActionLayout workflow_layout(const fs::path& services, const std::vector<FinderAction>& actions,
                             const std::string& executable) {
  ActionLayout layout;
  for (const auto& action : actions) {
    const fs::path root = services / (action.bundle_name + ".workflow");
    layout.entries.push_back({root,
                              {{root / "Contents" / "Info.plist", workflow_info_plist(action), false,
                                "Failed to write workflow Info.plist: "},
                               {root / "Contents" / "document.wflow", workflow_document(action, executable), false,
                                "Failed to write workflow document: "}}});
  }
  layout.folders.push_back(
      {services, ".workflow", fs::path("Contents") / "Info.plist", "<string>" + ownership_prefix()});
  return layout;
}

ActionLayout desktop_layout(const fs::path& data_home, const std::vector<FinderAction>& actions,
                            const std::string& executable) {
  const fs::path scripts = data_home / "nautilus" / "scripts";
  const fs::path menus = data_home / "kio" / "servicemenus";
  const fs::path applications = data_home / "applications";
  const auto file_entry = [](fs::path path, std::string bytes, bool executable) {
    std::string failure = "Failed to write '" + path_text(path) + "': ";
    return ActionEntry{path, {{path, std::move(bytes), executable, std::move(failure)}}};
  };

  ActionLayout layout;
  std::set<std::string> script_names;
  for (const auto& action : actions) {
    // Two labels may come to the same file name once "/" is replaced.
    std::string name = script_file_name(action);
    // Takes the first free number from 2. Labels ending in "A/B" and "A-B" both come to "A-B", so
    // the second script gets " (2)" added; otherwise it would overwrite the first.
    for (int n = 2; script_names.count(name) != 0; ++n)
      name = script_file_name(action) + " (" + std::to_string(n) + ")";
    script_names.insert(name);
    layout.entries.push_back(file_entry(scripts / name, action_script(action, executable), true));
  }
  for (const auto& action : actions)
    layout.entries.push_back(
        file_entry(menus / (action.bundle_name + ".desktop"), service_menu(action, executable), true));
  layout.entries.push_back(
      file_entry(applications / (launcher_identifier() + ".desktop"), launcher_entry(actions, executable), false));

  // Script names have no extension, so the empty suffix lets each name through and the mark alone
  // decides.
  layout.folders.push_back({scripts, "", {}, script_mark()});
  layout.folders.push_back({menus, ".desktop", {}, desktop_entry_mark()});
  layout.folders.push_back({applications, ".desktop", {}, desktop_entry_mark()});
  return layout;
}

bool layout_is_current(const ActionLayout& layout) {
  for (const auto& entry : layout.entries)
    if (!std::all_of(entry.files.begin(), entry.files.end(), file_is_current)) return false;
  return unexpected_owned(layout).empty();
}

Outcome<void> write_layout(const ActionLayout& layout) {
  for (const auto& entry : layout.entries) {
    for (const auto& file : entry.files) {
      const fs::path folder = file.path.parent_path();
      if (auto made = create_folders(folder); !made)
        return Failure{"Failed to create '" + path_text(folder) + "': " + made.error()};
      if (auto written = write_whole_file(file.path, file.bytes); !written)
        return Failure{file.write_failure + written.error()};
      if (file.executable) {
        std::error_code error;
        // Replaces the mode with 0755. Without the owner's execute bit, file_is_current would keep
        // reporting the layout as out of date.
        fs::permissions(file.path,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec,
                        error);
        if (error) return Failure{file.write_failure + error_text(error)};
      }
    }
  }
  // Stale entries go only after every write has succeeded, so a failed write leaves the old ones
  // in place.
  return remove_entries(unexpected_owned(layout));
}

Outcome<void> remove_owned_entries(const ActionLayout& layout) {
  // With no expected entries, each marked entry in the folders counts as unexpected, whatever
  // collection it was made for.
  ActionLayout nothing_expected{{}, layout.folders};
  return remove_entries(unexpected_owned(nothing_expected));
}

}  // namespace quillmere::file_manager
