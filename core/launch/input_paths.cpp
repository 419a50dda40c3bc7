/*
 * Expands named files and folders into one list of image paths. Expansion carries the two flags
 * and a shared list through every named path: files pass the extension check in take_file, folders
 * are walked by expand_folder, which calls itself for sub-folders. A failure travels straight back
 * to the caller and the paths gathered so far are dropped. Sorting waits until all paths are
 * expanded.
 */
#include "core/launch/input_paths.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere::launch {
namespace {

constexpr std::array<std::string_view, 5> kDesignExtensions = {"png", "jpg", "jpeg", "webp", "svg"};

bool is_wanted_file(const fs::path& path, bool library) {
  const auto extension = extension_of(path.filename().string());
  if (!extension) return false;
  if (library && equals_ignoring_ascii_case(*extension, "psd")) return true;
  return std::any_of(kDesignExtensions.begin(), kDesignExtensions.end(),
                     [&](std::string_view wanted) { return equals_ignoring_ascii_case(*extension, wanted); });
}

// Used in two stages: expand_named once per path, then sorted_result once, since it moves the list
// out.
class Expansion {
 public:
  Expansion(bool recursive, bool library) : recursive_(recursive), library_(library) {}

  Outcome<void> expand_named(const fs::path& path) {
    std::error_code error;
    // The error code overload does not throw, and a path whose status cannot be read ends in the
    // "does not exist" failure below.
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status)) {
      take_file(path);
      return {};
    }
    if (fs::is_directory(status)) return expand_folder(path);
    return Failure{"Input path '" + path_text(path) + "' does not exist"};
  }

  std::vector<std::string> sorted_result() && {
    std::sort(found_.begin(), found_.end());
    // std::unique drops only neighbouring equals, so the sort has to come first.
    found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
    return std::move(found_);
  }

 private:
  void take_file(const fs::path& path) {
    if (is_wanted_file(path, library_)) found_.push_back(path_text(path));
  }

  Outcome<void> expand_folder(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return Failure{"Failed to read directory '" + path_text(folder) + "': " + error_text(error)};
    const auto entry_failure = [&folder](const std::error_code& why) {
      return Failure{"Failed to read '" + path_text(folder) + "': " + error_text(why)};
    };
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      if (error) return entry_failure(error);
      const fs::path entry = entries->path();
      const fs::file_status status = entries->status(error);
      // An entry may vanish after it was listed, or be a link to nothing; its status is then
      // neither file nor folder and it is passed over.
      if (error && error != std::errc::no_such_file_or_directory) return entry_failure(error);
      error.clear();
      if (fs::is_regular_file(status)) {
        take_file(entry);
      } else if (fs::is_directory(status) && recursive_) {
        // The failure is returned as it stands, so it names the sub-folder and not the folder the
        // user gave.
        if (auto expanded = expand_folder(entry); !expanded) return expanded;
      }
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop; without
    // this check a partly read folder would pass as complete.
    if (error) return entry_failure(error);
    return {};
  }

  bool recursive_;
  bool library_;
  std::vector<std::string> found_;
};

}  // namespace

Outcome<std::vector<std::string>> resolve_input_paths(const std::vector<std::string>& paths, bool recursive,
                                                      bool library) {
  Expansion expansion(recursive, library);
  for (const std::string& path : paths)
    if (auto expanded = expansion.expand_named(fs::path(path)); !expanded) return Failure{expanded.error()};
  return std::move(expansion).sorted_result();
}

}  // namespace quillmere::launch
