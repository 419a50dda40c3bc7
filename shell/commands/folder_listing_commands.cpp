#include "shell/commands/folder_listing_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/app_data_dir.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"

namespace quillmere::shell {
namespace {

using namespace results;

// "/a/b/" and "/a/./b" name "/a/b"; the root stays "/".
fs::path tidy(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

std::int64_t modified_ms(const struct stat& info) {
  const auto& mtime = info.st_mtim;
  if (mtime.tv_sec < 0) return 0;  // before the epoch counts as unknown
  return static_cast<std::int64_t>(mtime.tv_sec) * 1000 + mtime.tv_nsec / 1000000;
}

// The entry as its link target shows it; none for broken links and for
// anything that is neither a folder nor a regular file.
std::optional<FolderEntry> entry_at(const fs::path& path, std::string name) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const bool folder = S_ISDIR(info.st_mode);
  if (!folder && !S_ISREG(info.st_mode)) return std::nullopt;
  FolderEntry entry;
  entry.name = std::move(name);
  entry.path = path_text(path);
  entry.folder = folder;
  entry.size = folder ? 0 : static_cast<std::uint64_t>(info.st_size);
  entry.modified = modified_ms(info);
  return entry;
}

void sort_entries(std::vector<FolderEntry>& entries) {
  struct Keyed {
    bool file;
    std::string lower;
    std::size_t index;
  };
  std::vector<Keyed> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    keys.push_back({!entries[i].folder, unicode_lower(entries[i].name), i});
  std::sort(keys.begin(), keys.end(), [&entries](const Keyed& a, const Keyed& b) {
    if (a.file != b.file) return !a.file;
    if (a.lower != b.lower) return a.lower < b.lower;
    return entries[a.index].name < entries[b.index].name;
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(entries.size());
  for (const Keyed& key : keys) sorted.push_back(std::move(entries[key.index]));
  entries = std::move(sorted);
}

}  // namespace

Outcome<FolderListing> list_folder(const std::string& path, std::size_t limit) {
  fs::path folder;
  if (path.empty()) {
    auto home = home_folder();
    if (!home) return Failure{home.error()};
    folder = home.value();
  } else {
    folder = fs::path(path);
  }
  if (!folder.is_absolute()) return Failure{"Folder paths must be absolute: " + path};
  folder = tidy(folder);
  const std::string shown = path.empty() ? path_text(folder) : path;

  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (status.type() == fs::file_type::not_found) return Failure{"Folder not found: " + shown};
  if (error) return Failure{"Cannot read the folder " + shown + ": " + error_text(error)};
  if (!fs::is_directory(status)) return Failure{"Not a folder: " + shown};

  FolderListing listing;
  listing.path = path_text(folder);
  if (folder.has_relative_path()) listing.parent = path_text(folder.parent_path());

  fs::directory_iterator it(folder, error);
  if (error) return Failure{"Cannot read the folder " + shown + ": " + error_text(error)};
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return Failure{"Cannot read the folder " + shown + ": " + error_text(error)};
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::string shown_name = path_text(fs::path(name));
    if (auto entry = entry_at(it->path(), std::move(shown_name))) listing.entries.push_back(std::move(*entry));
  }
  if (error) return Failure{"Cannot read the folder " + shown + ": " + error_text(error)};

  sort_entries(listing.entries);
  if (listing.entries.size() > limit) {
    listing.entries.resize(limit);
    listing.truncated = true;
  }
  return listing;
}

Json to_json(const FolderListing& listing) {
  Json entries = Json::array();
  for (const FolderEntry& entry : listing.entries) {
    Json item = {{"name", entry.name},
                 {"path", entry.path},
                 {"kind", entry.folder ? "folder" : "file"},
                 {"modified", entry.modified}};
    if (!entry.folder) item["size"] = entry.size;
    entries.push_back(std::move(item));
  }
  return {{"path", listing.path},
          {"parent", listing.parent ? Json(*listing.parent) : Json(nullptr)},
          {"entries", std::move(entries)},
          {"truncated", listing.truncated}};
}

void register_folder_listing_commands(CommandRegistry& registry) {
  registry.add({"list_folder", {{"path", ArgType::Text}}, RunOn::Background, [](const CommandArgs& args) -> Result {
                  auto listing = list_folder(args.text("path"));
                  if (!listing) return Failure{listing.error()};
                  return json(to_json(listing.value()));
                }});
}

}  // namespace quillmere::shell
