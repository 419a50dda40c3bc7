/*
 * Makes each edit on a copy of the given file, so the caller's file stays as it was whether the
 * edit succeeds or fails. An edit that can fail runs its checks first, then changes the copy and
 * passes both files to `edited`, which works out `changed` by comparing them. Names are matched
 * through name_key and paths through psd_path_key, while what gets stored is the given spelling,
 * trimmed or normalised. Path lists are filled through append_new_paths, which keeps out repeats
 * and paths that do not normalise.
 */
#include "core/collections/collection_edits.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/collections/collection_id.hpp"
#include "core/collections/collection_names.hpp"
#include "core/collections/psd_path.hpp"
#include "core/text.hpp"

namespace quillmere::collections {
namespace {

constexpr std::string_view kGone = "That collection no longer exists.";

// Compares order and exact spelling, unlike the key comparisons below, so renaming "Mugs" to
// "MUGS" counts as a change. The four-iterator std::equal also returns false when the numbers of
// collections differ.
bool same_collections(const CollectionsFile& a, const CollectionsFile& b) {
  const auto same = [](const Collection& x, const Collection& y) {
    return x.id == y.id && x.name == y.name && x.psds == y.psds;
  };
  return a.version == b.version &&
         std::equal(a.collections.begin(), a.collections.end(), b.collections.begin(), b.collections.end(), same);
}

CollectionEdit edited(const CollectionsFile& before, CollectionsFile after, std::string message) {
  // Has to be worked out before the next line moves `after` away.
  const bool changed = !same_collections(before, after);
  return CollectionEdit{std::move(after), changed, std::move(message)};
}

// Ids match byte for byte: "A" does not find the collection "a".
std::optional<std::size_t> index_of(const CollectionsFile& file, std::string_view id) {
  for (std::size_t i = 0; i < file.collections.size(); ++i)
    if (file.collections[i].id == id) return i;
  return std::nullopt;
}

// The trimmed name when it may be used, the message when not; the
// collection at `own` does not clash with itself.
Outcome<std::string> checked_name(const CollectionsFile& file, std::string_view name, std::optional<std::size_t> own) {
  std::string trimmed = trim_white_space(name);
  if (trimmed.empty()) return Failure{"Enter a collection name."};
  if (character_count(trimmed) > kMaxNameCharacters) return Failure{"A collection name can be at most 120 characters."};
  const std::string key = name_key(trimmed);
  // With no `own`, as when creating, `i != own` holds for every index, so each collection is
  // compared.
  for (std::size_t i = 0; i < file.collections.size(); ++i)
    if (i != own && name_key(file.collections[i].name) == key)
      return Failure{"A collection named \"" + trimmed + "\" already exists."};
  return trimmed;
}

// Appends the normalised paths that are not there yet; returns how many.
std::size_t append_new_paths(std::vector<std::string>& psds, const std::vector<std::string>& paths) {
  std::set<std::string> present;
  for (const std::string& psd : psds) present.insert(psd_path_key(psd));
  std::size_t added = 0;
  for (const std::string& path : paths) {
    auto normalised = normalise_psd_path(path);
    // A path that fails to normalise has no key, so that test comes first. The insert then catches
    // both a path already listed and a repeat within `paths`: "n.psd" and "N.psd" add one entry,
    // the first.
    if (!normalised || !present.insert(psd_path_key(*normalised)).second) continue;
    psds.push_back(std::move(*normalised));
    ++added;
  }
  return added;
}

// The keys of the paths that normalise.
std::set<std::string> path_keys(const std::vector<std::string>& paths) {
  std::set<std::string> keys;
  for (const std::string& path : paths)
    if (auto normalised = normalise_psd_path(path)) keys.insert(psd_path_key(*normalised));
  return keys;
}

// Removes the paths with these keys; returns how many.
std::size_t erase_paths(std::vector<std::string>& psds, const std::set<std::string>& keys) {
  const auto before = psds.size();
  // Stored paths are keyed as they stand, which relies on the file being normalised. The remaining
  // paths keep their order.
  psds.erase(std::remove_if(psds.begin(), psds.end(),
                            [&keys](const std::string& psd) { return keys.count(psd_path_key(psd)) != 0; }),
             psds.end());
  return before - psds.size();
}

std::string mockup_count(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " mockup" : " mockups");
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

Outcome<CollectionEdit> create_collection(const CollectionsFile& file, std::string_view name,
                                          const std::vector<std::string>& psds, std::string_view id) {
  auto trimmed = checked_name(file, name, std::nullopt);
  if (!trimmed) return Failure{trimmed.error()};
  if (!is_valid_collection_id(id)) return Failure{"'" + std::string(id) + "' is not a valid collection id"};
  if (index_of(file, id)) return Failure{"A collection with the id '" + std::string(id) + "' already exists"};
  Collection collection{std::string(id), trimmed.value(), {}};
  append_new_paths(collection.psds, psds);
  CollectionsFile next = file;
  next.collections.push_back(std::move(collection));
  return edited(file, std::move(next), "Created " + quoted(trimmed.value()) + ". Drag mockups onto it to fill it.");
}

Outcome<CollectionEdit> rename_collection(const CollectionsFile& file, std::string_view id, std::string_view name) {
  // Looked up first so that checked_name can leave this collection out, yet tested after it: a
  // blank name for an unknown id reports the name, not the missing collection.
  const auto index = index_of(file, id);
  auto trimmed = checked_name(file, name, index);
  if (!trimmed) return Failure{trimmed.error()};
  if (!index) return Failure{std::string(kGone)};
  CollectionsFile next = file;
  next.collections[*index].name = trimmed.value();
  return edited(file, std::move(next), "Renamed to " + quoted(trimmed.value()) + ".");
}

Outcome<CollectionEdit> delete_collection(const CollectionsFile& file, std::string_view id) {
  const auto index = index_of(file, id);
  if (!index) return Failure{std::string(kGone)};
  CollectionsFile next = file;
  const std::string name = file.collections[*index].name;
  next.collections.erase(next.collections.begin() + static_cast<std::ptrdiff_t>(*index));
  return edited(file, std::move(next), "Deleted collection " + quoted(name) + ". Its PSDs stay in the library.");
}

Outcome<CollectionEdit> add_psds(const CollectionsFile& file, std::string_view id,
                                 const std::vector<std::string>& psds) {
  const auto index = index_of(file, id);
  if (!index) return Failure{std::string(kGone)};
  CollectionsFile next = file;
  Collection& collection = next.collections[*index];
  const std::size_t added = append_new_paths(collection.psds, psds);
  // `collection` refers into `next`, so the message has to be built before `next` is moved.
  std::string message = added == 0 ? "Already in " + quoted(collection.name) + "."
                                   : "Added " + mockup_count(added) + " to " + quoted(collection.name) + ".";
  return edited(file, std::move(next), std::move(message));
}

Outcome<CollectionEdit> remove_psds(const CollectionsFile& file, std::string_view id,
                                    const std::vector<std::string>& psds) {
  const auto index = index_of(file, id);
  if (!index) return Failure{std::string(kGone)};
  CollectionsFile next = file;
  Collection& collection = next.collections[*index];
  const std::size_t removed = erase_paths(collection.psds, path_keys(psds));
  std::string what = mockup_count(removed);
  // A single requested path is named instead of counted, even when the collection did not hold it.
  // The name comes from the request, so "tees/ONE.psd" gives "ONE.psd" although "Tees/one.psd" was
  // stored; a path that does not normalise is used as given.
  if (psds.size() == 1) {
    const auto normalised = normalise_psd_path(psds.front());
    what = std::string(psd_file_name(normalised ? *normalised : psds.front()));
  }
  std::string message = "Removed " + what + " from " + quoted(collection.name) + ".";
  return edited(file, std::move(next), std::move(message));
}

Outcome<CollectionEdit> replace_psd_path(const CollectionsFile& file, std::string_view old_path,
                                         std::string_view new_path) {
  const auto from = normalise_psd_path(old_path);
  if (!from) return Failure{"Not a mockup path: '" + std::string(old_path) + "'"};
  const auto to = normalise_psd_path(new_path);
  if (!to) return Failure{"Not a mockup path: '" + std::string(new_path) + "'"};
  const std::string from_key = psd_path_key(*from);
  CollectionsFile next = file;
  for (Collection& collection : next.collections) {
    if (std::none_of(collection.psds.begin(), collection.psds.end(),
                     [&](const std::string& psd) { return psd_path_key(psd) == from_key; }))
      continue;
    // Every match is swapped in place, then the list is rebuilt so that the first of several
    // repeats stays. Replacing Tees/old.psd by Tees/new.psd in [Tees/new.psd, y.psd, tees/OLD.psd]
    // gives [Tees/new.psd, y.psd, Tees/new.psd], and the last entry is dropped.
    std::vector<std::string> replaced;
    for (const std::string& psd : collection.psds) replaced.push_back(psd_path_key(psd) == from_key ? *to : psd);
    // Without this the old path would stay listed and the new one would land at the end.
    collection.psds.clear();
    append_new_paths(collection.psds, replaced);
  }
  return edited(file, std::move(next), "");
}

CollectionEdit remove_psd_paths(const CollectionsFile& file, const std::vector<std::string>& psds) {
  // The keys are worked out once and serve every collection; one left without paths stays in the
  // file.
  const auto keys = path_keys(psds);
  CollectionsFile next = file;
  for (Collection& collection : next.collections) erase_paths(collection.psds, keys);
  return edited(file, std::move(next), "");
}

}  // namespace quillmere::collections
