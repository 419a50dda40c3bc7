/*
 * Finds mockup and design files in library folders and turns them into sorted records and JSON.
 * The public listing functions check their root, gather paths with the recursive collect_files,
 * and pass these to records_of, which reads each file's status and sorts the result. A set of
 * canonical folder paths travels through the recursion so that links cannot cause loops or
 * repeats. Errors come back as Failure values, and the first one ends a listing without partial
 * results.
 */
#include "core/library_listing.hpp"

#include <algorithm>

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"

namespace quillmere {
namespace {

bool extension_in(std::string_view name, std::initializer_list<std::string_view> wanted) {
  const auto extension = extension_of(name);
  // Only the extension is checked here. A name such as "bad\xff.psd" still passes, so callers must
  // apply is_ignored_entry to the whole name first.
  if (!extension || !is_valid_utf8(*extension)) return false;
  return std::any_of(wanted.begin(), wanted.end(),
                     [&](std::string_view w) { return equals_ignoring_ascii_case(*extension, w); });
}

// A status that cannot be read gives false, and the callers then judge the entry by its name as
// they would a file.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);  // links followed
}

std::vector<PsdFileDto> records_of(const std::vector<fs::path>& paths) {
  std::vector<PsdFileDto> files;
  files.reserve(paths.size());
  for (const auto& path : paths) files.push_back(file_record(path));
  sort_files(files);
  return files;
}

// The listing shared by template sets and design sets.
Outcome<std::vector<FileSetDto>> list_sets(const std::string& folder, FileTest test, const char* missing,
                                           const char* not_folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  // An error while reading the status, such as denied access, is also reported as a missing
  // folder.
  if (error || !fs::exists(status)) return Failure{missing};
  if (!fs::is_directory(status)) return Failure{not_folder};

  // Shared by all sets of this listing and seeded with the root. A link back to the root, or a
  // second link to a folder already walked, therefore still appears as a set but contributes no
  // files from it.
  std::set<fs::path> visited;
  if (auto canonical = canonical_path(folder)) visited.insert(canonical.value());

  fs::directory_iterator entries(folder, error);
  if (error) return Failure{error_text(error)};
  std::vector<FileSetDto> sets;
  std::vector<fs::path> loose;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return Failure{error_text(error)};
    const fs::path path = entries->path();
    const std::string name = path.filename().native();
    if (is_ignored_entry(name)) continue;
    if (is_folder(path)) {
      std::vector<fs::path> found;
      // Set folders are level 1 because the root counts as level 0. One unreadable folder inside a
      // set fails the whole listing.
      if (auto collected = collect_files(path, 1, visited, test, found); !collected) return Failure{collected.error()};
      // Added even when nothing was found, so an empty set folder stays visible.
      sets.push_back({path_text(path), file_name(path), records_of(found)});
    } else if (test(name)) {
      loose.push_back(path);
    }
  }
  // A failed increment turns the iterator into the end iterator and leaves the loop, so the error
  // has to be checked again here. Without this, a listing cut short would pass as complete.
  if (error) return Failure{error_text(error)};
  // Set names compare byte by byte with case kept, so "B" comes before "a", unlike the files
  // inside a set.
  std::stable_sort(sets.begin(), sets.end(), [](const FileSetDto& a, const FileSetDto& b) { return a.name < b.name; });
  // Inserted after the sort so that the loose files, grouped under the root folder's own name,
  // stay first whatever that name is.
  if (!loose.empty()) sets.insert(sets.begin(), {path_text(folder), file_name(folder), records_of(loose)});
  return sets;
}

}  // namespace

Json to_json(const PsdFileDto& file) {
  Json record = Json::object();
  record["path"] = file.path;
  record["name"] = file.name;
  record["sizeBytes"] = file.sizeBytes;
  record["modifiedMs"] = file.modifiedMs;
  return record;
}

Json to_json(const std::vector<PsdFileDto>& files) {
  Json list = Json::array();
  for (const auto& file : files) list.push_back(to_json(file));
  return list;
}

Json to_json(const FileSetDto& set, const char* files_key) {
  Json record = Json::object();
  record["path"] = set.path;
  record["name"] = set.name;
  record[files_key] = to_json(set.files);
  return record;
}

Json to_json(const std::vector<FileSetDto>& sets, const char* files_key) {
  Json list = Json::array();
  for (const auto& set : sets) list.push_back(to_json(set, files_key));
  return list;
}

bool is_ignored_entry(std::string_view name) {
  // The empty test must come first, because front() on an empty view is undefined.
  return name.empty() || !is_valid_utf8(name) || name.front() == '.' || equals_ignoring_ascii_case(name, "__MACOSX");
}

bool is_mockup_file_name(std::string_view name) {
  return extension_in(name, {"psd"});
}

bool is_design_file_name(std::string_view name) {
  return extension_in(name, {"png", "jpg", "jpeg", "webp", "svg"});
}

// Stops at the first failure and leaves the folders made before it in place.
Outcome<void> create_library_folders(const fs::path& root) {
  for (std::string_view name : {kMockupsFolder, kDesignsFolder, kMockupImagesFolder}) {
    const fs::path folder = root / std::string(name);
    if (auto made = create_folders(folder); !made)
      return Failure{"Cannot create " + path_text(folder) + ": " + made.error()};
  }
  return {};
}

PsdFileDto file_record(const fs::path& path) {
  const FileStatus status = file_status(path);
  return {path_text(path), file_name(path), status.sizeBytes, static_cast<std::uint64_t>(status.modifiedMs)};
}

// Lower-cases each name once and sorts indexes instead of records. "A.psd" and "a.psd" in one
// folder share the key "a.psd", so their paths decide and "A.psd" comes first, 'A' being the
// smaller byte.
void sort_files(std::vector<PsdFileDto>& files) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) keys.emplace_back(unicode_lower(files[i].name), i);
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a].first != keys[b].first) return keys[a].first < keys[b].first;
    return files[a].path < files[b].path;
  });
  std::vector<PsdFileDto> sorted;
  sorted.reserve(files.size());
  // Records may be moved only after the sort, since the comparison reads their paths. Each index
  // occurs once in `order`, so no record is moved twice.
  for (std::size_t i : order) sorted.push_back(std::move(files[i]));
  files = std::move(sorted);
}

Outcome<void> collect_files(const fs::path& folder, int depth, std::set<fs::path>& visited, FileTest test,
                            std::vector<fs::path>& found) {
  // Here `depth` is the level of `folder` itself, so levels up to 12 are read. A deeper folder is
  // skipped and still counts as success.
  if (depth >= 13) return {};
  // If the canonical path cannot be found the folder is walked anyway, and the depth limit is then
  // what ends a loop of links.
  if (auto canonical = canonical_path(folder)) {
    if (!visited.insert(canonical.value()).second) return {};
  }
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return Failure{error_text(error)};
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return Failure{error_text(error)};
    const fs::path path = entries->path();
    const std::string name = path.filename().native();
    if (is_ignored_entry(name)) continue;
    if (is_folder(path)) {
      // The same `visited` and `found` go down the recursion, so files of all levels land in one
      // flat list. After a failure `found` may hold part of them.
      if (auto nested = collect_files(path, depth + 1, visited, test, found); !nested) return nested;
    } else if (test(name)) {
      found.push_back(path);
    }
  }
  if (error) return Failure{error_text(error)};
  return {};
}

Outcome<std::vector<FileSetDto>> list_template_sets(const std::string& folder) {
  return list_sets(folder, is_mockup_file_name, "Library root does not exist", "Library root is not a directory");
}

Outcome<std::vector<FileSetDto>> list_design_sets(const std::string& folder) {
  return list_sets(folder, is_design_file_name, "Design root does not exist", "Design root is not a directory");
}

Outcome<std::vector<PsdFileDto>> list_psd_files(const std::string& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (error || !fs::exists(status)) return Failure{"Template set folder does not exist"};
  if (!fs::is_directory(status)) return Failure{"Template set path is not a directory"};
  std::set<fs::path> visited;
  std::vector<fs::path> found;
  // Starts at level 0, as the given folder is the set itself; files from its subfolders join the
  // same list.
  if (auto collected = collect_files(folder, 0, visited, is_mockup_file_name, found); !collected)
    return Failure{collected.error()};
  return records_of(found);
}

bool file_exists(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace quillmere
