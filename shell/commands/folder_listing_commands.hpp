#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"
#include "shell/command_registry.hpp"

namespace quillmere::shell {

struct FolderEntry {
  std::string name;
  std::string path;
  bool folder = false;
  std::uint64_t size = 0;     // files only
  std::int64_t modified = 0;  // milliseconds since the Unix epoch, 0 when unknown
};

struct FolderListing {
  std::string path;
  std::optional<std::string> parent;  // none at the root
  std::vector<FolderEntry> entries;
  bool truncated = false;
};

inline constexpr std::size_t kMaxFolderEntries = 5000;

// What the in-page file browser shows of one folder. `path` must be absolute;
// an empty path means the user's home folder. Folders come first, then files,
// each by name ignoring case (ties by the exact name). Hidden entries (a
// leading ".") are left out, links count as what they point at and a broken
// link, or anything that is neither a folder nor a regular file, is left out.
// At most `limit` entries are kept, the rest dropped with `truncated` set.
// Fails with "Folder paths must be absolute: <path>", "Folder not found:
// <path>" or "Not a folder: <path>".
Outcome<FolderListing> list_folder(const std::string& path, std::size_t limit = kMaxFolderEntries);

// {path, parent (text or null), entries: [{name, path, kind, size (files), modified}], truncated}
Json to_json(const FolderListing& listing);

// list_folder {path} on the background pool: it only reads.
void register_folder_listing_commands(CommandRegistry& registry);

}  // namespace quillmere::shell
