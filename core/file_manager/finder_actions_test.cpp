/*
 * Checks the slug rule, the exact list of actions with their order, and how a collections text
 * becomes menu entries. The menu tests work on text held in the cases, so no file is read. The
 * actions are compared as whole structs through their defaulted equality, so a change to any field
 * or to the order fails the test.
 */
#include "core/file_manager/finder_actions.hpp"

#include <gtest/gtest.h>

#include "core/file_manager/menu_collections.hpp"

namespace quillmere::file_manager {
namespace {

TEST(FinderActions, LabelSlug) {
  struct Case {
    std::string text;
    std::string slug;
  };
  const Case cases[] = {
      {"Open in Quillmere", "open-in-quillmere"},
      {"Quillmere - Add to library - Mockup PSDs", "quillmere-add-to-library-mockup-psds"},
      {"--Tees__Front--", "tees-front"},
      {"Café Über 2", "caf-ber-2"},  // every byte of a non-ASCII character is one run of "-"
      {"c-ABC_9", "c-abc-9"},
      {"", ""},
      {"***", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(label_slug(c.text), c.slug) << c.text;
}

TEST(FinderActions, OpenThenOnePerCollectionThenTheThreeSections) {
  // The id "c_A" shows the two uses of an id: its slug is lower-cased with a dash, "c-a", while
  // the arguments keep "c_A" exactly as given.
  const auto actions = finder_actions({{"c-b", "Mugs"}, {"c_A", "Tees front"}});
  const std::vector<FinderAction> expected = {
      {"Open in Quillmere", "Open in Quillmere", "open-in-quillmere", "--open"},
      {"Quillmere - Render with Mugs", "Quillmere - Render with collection c-b", "render-with-collection-c-b",
       "--run-collection c-b"},
      {"Quillmere - Render with Tees front", "Quillmere - Render with collection c_A", "render-with-collection-c-a",
       "--run-collection c_A"},
      {"Quillmere - Add to library - Mockup images", "Quillmere - Add to library - Mockup images",
       "quillmere-add-to-library-mockup-images", "--add-to-library mockup-images"},
      {"Quillmere - Add to library - Mockup PSDs", "Quillmere - Add to library - Mockup PSDs",
       "quillmere-add-to-library-mockup-psds", "--add-to-library mockup-psds"},
      {"Quillmere - Add to library - Design images", "Quillmere - Add to library - Design images",
       "quillmere-add-to-library-design-images", "--add-to-library design-images"},
  };
  EXPECT_EQ(actions, expected);
  EXPECT_EQ(bundle_identifier(actions[1]), "app.quillmere.desktop.quickaction.render-with-collection-c-b");
  // Without collections the list still holds one "Open in" action and three "Add to library"
  // actions, 1 + 3 = 4.
  EXPECT_EQ(finder_actions({}).size(), 4u);
}

TEST(MenuCollections, ReadsValidEntriesInNameOrder) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<CollectionMenuEntry> entries;
  };
  // In the fourth case only the first "c-3" entry survives. The bare number 1, the ids "bad id"
  // and "", the blank name and the numeric name 7 are dropped, the second "c-3" repeats an id, and
  // "TEES " equals "Tees" once trimmed and lower-cased.
  const Case cases[] = {
      {"blank text", " \n\t", {}},
      {"no collections list", R"({"version":1})", {}},
      {"sorted by lower-cased name, then id",
       R"({"collections":[{"id":"c-2","name":"mugs"},{"id":"c-1","name":"  Aprons "},{"id":"c-3","name":"Bags"}]})",
       {{"c-1", "Aprons"}, {"c-3", "Bags"}, {"c-2", "mugs"}}},
      {"invalid ids, blank names and repeats are left out",
       R"({"collections":[1,{"id":"bad id","name":"A"},{"id":"","name":"B"},{"id":"c-1","name":" "},)"
       R"({"id":"c-2","name":7},{"id":"c-3","name":"Tees"},{"id":"c-3","name":"Other"},{"id":"c-4","name":"TEES "}]})",
       {{"c-3", "Tees"}}},
      {"an id of 65 characters is refused",
       R"({"collections":[{"id":")" + std::string(65, 'a') + R"(","name":"Long"}]})",
       {}},
  };
  for (const auto& c : cases) {
    const auto entries = menu_collections_from_text(c.text, "/lib/collections.json");
    // Asserts rather than expects, because the next line reads the value, which is there only on
    // success.
    ASSERT_TRUE(entries) << c.name << ": " << entries.error();
    EXPECT_EQ(entries.value(), c.entries) << c.name;
  }
  const auto broken = menu_collections_from_text("{nope", "/lib/collections.json");
  ASSERT_FALSE(broken);
  // Only the start and end of the message are fixed, so the parser's own wording in between may
  // change.
  EXPECT_TRUE(broken.error().starts_with("collections.json is not valid JSON: ")) << broken.error();
  EXPECT_TRUE(broken.error().ends_with(" (/lib/collections.json)")) << broken.error();
}

}  // namespace
}  // namespace quillmere::file_manager
