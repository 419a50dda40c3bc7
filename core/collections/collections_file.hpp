#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.hpp"

// The model of a library's "collections.json": named lists of mockup PSDs.
// Everything here is pure; reading and writing the file is the collections
// store's job (core/collections_store.hpp).
namespace quillmere::collections {

struct Collection {
  std::string id;    // 1 to 64 of A-Z a-z 0-9 "_" "-"
  std::string name;  // trimmed, not blank, unique ignoring case
  // Paths relative to the library's Mockups folder, "/"-separated, unique
  // ignoring case, in the order they were added.
  std::vector<std::string> psds;
};

struct CollectionsFile {
  int version = 1;
  std::vector<Collection> collections;
};

// Reads the file's text and normalises it. No text or blank text is an empty
// file. Text that is not JSON fails with "collections.json is not valid JSON
// (<parser's message>)". Whatever else does not fit is dropped, never
// refused: a document that is not an object or has no list of collections
// reads as empty; an entry is dropped when it is not an object, has no valid
// id, has no string name or a blank one, or repeats an earlier id or name
// (names compared trimmed and lower-cased). Names are kept trimmed. A name
// longer than 120 characters is kept: the limit is enforced where names are
// entered, and dropping a collection while reading would lose the user's work.
// A collection whose "psds" is not a list has none; a PSD entry stays when it
// is a string that normalises to a path (normalise_psd_path) not yet in that
// collection ignoring case. The version read is always 1.
Outcome<CollectionsFile> parse_collections(std::string_view text);

// The file as JSON with two-space indentation and a final line break; keys in
// the order version, collections and, per collection, id, name, psds.
std::string serialize_collections(const CollectionsFile& file);

}  // namespace quillmere::collections
