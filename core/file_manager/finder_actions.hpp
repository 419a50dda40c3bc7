#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/file_manager/menu_collections.hpp"

namespace quillmere::file_manager {

// One right-click action: what the menu shows and how it starts the application.
struct FinderAction {
  std::string label;        // the menu title
  std::string bundle_name;  // the installed entry's name, stable across collection renames
  std::string slug;         // the last part of the bundle identifier
  std::string arguments;    // placed before each selected path
  bool operator==(const FinderAction&) const = default;
};

// ASCII letters (lower-cased) and digits stay, every other byte becomes "-",
// never two in a row, and leading and trailing "-" go. May be empty.
std::string label_slug(std::string_view text);

// "Open in Quillmere", one "Render with" action per collection in the given
// order, then the three "Add to library" actions.
std::vector<FinderAction> finder_actions(const std::vector<CollectionMenuEntry>& collections);

// The application identifier + ".quickaction." + the slug.
std::string bundle_identifier(const FinderAction& action);

// What every installed entry carries and nothing else does: the start of its
// bundle identifier.
std::string ownership_prefix();

}  // namespace quillmere::file_manager
