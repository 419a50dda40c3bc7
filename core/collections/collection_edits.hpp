#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/collections/collections_file.hpp"
#include "core/outcome.hpp"

// The edits of the collections shelf and of the library's reference upkeep.
// Each takes the current, normalised file and returns the new one with the
// line the shelf shows, or fails with the text to show; a failure changes
// nothing. `changed` is false when the new file equals the old one, so the
// caller need not write it.
namespace quillmere::collections {

struct CollectionEdit {
  CollectionsFile file;
  bool changed = false;
  std::string message;
};

// Appends a collection with the trimmed name and the given PSD paths
// (normalised, invalid and repeated ones left out). Fails with "Enter a
// collection name.", "A collection name can be at most 120 characters." or
// "A collection named \"<name>\" already exists."; an id that is not valid or
// already used fails too. Success: "Created \"<name>\". Drag mockups onto it
// to fill it."
Outcome<CollectionEdit> create_collection(const CollectionsFile& file, std::string_view name,
                                          const std::vector<std::string>& psds, std::string_view id);

// The same checks as creating (a collection does not clash with itself), and
// "That collection no longer exists." for an unknown id. Success: "Renamed to
// \"<name>\"."
Outcome<CollectionEdit> rename_collection(const CollectionsFile& file, std::string_view id, std::string_view name);

// Success: "Deleted collection \"<name>\". Its PSDs stay in the library."
Outcome<CollectionEdit> delete_collection(const CollectionsFile& file, std::string_view id);

// Appends the paths (normalised; invalid ones and those already there,
// ignoring case, skipped). Success: "Added <n mockups> to \"<name>\"." ("1
// mockup" for one), or "Already in \"<name>\"." when none was new.
Outcome<CollectionEdit> add_psds(const CollectionsFile& file, std::string_view id,
                                 const std::vector<std::string>& psds);

// Removes the paths (compared normalised, ignoring case). Success for one
// path: "Removed <file name> from \"<collection>\".", for several: "Removed
// <n mockups> from \"<collection>\"." counting those that were there.
Outcome<CollectionEdit> remove_psds(const CollectionsFile& file, std::string_view id,
                                    const std::vector<std::string>& psds);

// After a mockup got a new path: every collection holding `old_path`
// (ignoring case) holds `new_path` in its place; a repeat this creates is
// dropped, the earlier entry kept. Both paths must normalise; the failure is
// "Not a mockup path: '<path>'". No message.
Outcome<CollectionEdit> replace_psd_path(const CollectionsFile& file, std::string_view old_path,
                                         std::string_view new_path);

// After mockups were deleted: the paths leave every collection. Paths that do
// not normalise match nothing. No message.
CollectionEdit remove_psd_paths(const CollectionsFile& file, const std::vector<std::string>& psds);

}  // namespace quillmere::collections
