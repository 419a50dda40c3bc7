/*
 * Turns the list of collections into an ordered list of menu actions and derives the identifier
 * each action is installed under. label_slug supplies the last part of that identifier,
 * finder_actions stores it in the action, and bundle_identifier joins it to the shared prefix, so
 * changing the slug rule also changes the identifiers.
 */
#include "core/file_manager/finder_actions.hpp"

#include <array>

#include "core/app_identity.hpp"

namespace quillmere::file_manager {

std::string label_slug(std::string_view text) {
  std::string slug;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (letter) {
      slug += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (digit) {
      slug += c;
    } else if (!slug.empty() && slug.back() != '-') {
      // Runs only when the slug is non-empty and does not already end in a dash, so
      // "--Tees__Front--" leaves the loop as "tees-front-" and the check below drops the last
      // dash.
      slug += '-';
    }
  }
  if (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

std::vector<FinderAction> finder_actions(const std::vector<CollectionMenuEntry>& collections) {
  const auto plain = [](std::string label, std::string arguments) {
    std::string slug = label_slug(label);
    return FinderAction{label, label, std::move(slug), std::move(arguments)};
  };
  std::vector<FinderAction> actions;
  actions.push_back(plain("Open in " + std::string(kProductName), "--open"));
  for (const auto& collection : collections) {
    // Only the label uses the collection's name. The other three fields use its id, so a rename
    // changes the menu title but not the identifier.
    actions.push_back({std::string(kProductName) + " - Render with " + collection.name,
                       std::string(kProductName) + " - Render with collection " + collection.id,
                       "render-with-collection-" + label_slug(collection.id), "--run-collection " + collection.id});
  }
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kSections = {{
      {"Mockup images", "mockup-images"},
      {"Mockup PSDs", "mockup-psds"},
      {"Design images", "design-images"},
  }};
  for (const auto& [section, target] : kSections)
    actions.push_back(plain(std::string(kProductName) + " - Add to library - " + std::string(section),
                            "--add-to-library " + std::string(target)));
  return actions;
}

std::string bundle_identifier(const FinderAction& action) {
  return ownership_prefix() + action.slug;
}

std::string ownership_prefix() {
  return std::string(kAppIdentifier) + ".quickaction.";
}

}  // namespace quillmere::file_manager
