/*
 * Runs the collection edits over tables of cases. Each case holds a function that applies one edit
 * to a shared starting file, and the loop at the end of each test compares the outcome with the
 * expected text. Files are compared as text made by `describe`, which shows a collection as
 * id=name[paths]. One test covers the edits that return a message for the shelf, the other those
 * that follow a path change or deletion and return an empty message.
 */
#include "core/collections/collection_edits.hpp"
#include "core/collections/testing/describe.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quillmere::collections {
namespace {

using testing::describe;

// The file every case starts from.
const CollectionsFile kStart{1,
                             {{"a", "Shirts", {"Tees/one.psd", "Tees/two.psd"}},
                              {"b", "Mugs", {"Mugs/m.psd", "Tees/one.psd"}},
                              {"e", "Empty", {}}}};
// Must match kStart: the cases that expect no change use it as it is, and the creating ones append
// their new collection to it.
const std::string kStartText = "a=Shirts[Tees/one.psd,Tees/two.psd]; b=Mugs[Mugs/m.psd,Tees/one.psd]; e=Empty[]";

TEST(CollectionEdits, ShelfOperations) {
  using Paths = std::vector<std::string>;
  struct Case {
    std::string name;
    std::function<Outcome<CollectionEdit>(const CollectionsFile&)> edit;
    std::string message;  // the success line or the failure text
    std::string want;     // the file afterwards; empty: the edit fails
    // Set to false by the cases whose edit succeeds but leaves the file equal to kStart; not
    // looked at when the edit fails.
    bool changed = true;
  };
  // One character over the limit, and the next one exactly at it.
  const std::string long_name(121, 'x');
  const std::string longest_name(120, 'x');
  // Passes only if the limit counts characters, as the last one takes three bytes.
  const std::string wide_name = std::string(119, 'x') + "\xE4\xB8\xAD";  // 120 characters, 122 bytes
  const Case cases[] = {
      {"create", [](auto& f) { return create_collection(f, "  Posters ", {}, "c-1"); },
       "Created \"Posters\". Drag mockups onto it to fill it.", kStartText + "; c-1=Posters[]"},
      {"create with psds",
       [](auto& f) {
         // The first path is stored as x/a.psd, the second has the same key and the third does not
         // normalise, so one entry is left.
         return create_collection(f, "P", {"x\\a.psd", "X/A.psd", "../b.psd"}, "c-1");
       },
       "Created \"P\". Drag mockups onto it to fill it.", kStartText + "; c-1=P[x/a.psd]"},
      {"create blank", [](auto& f) { return create_collection(f, " \t", {}, "c-1"); }, "Enter a collection name.", ""},
      {"create too long", [&](auto& f) { return create_collection(f, long_name, {}, "c-1"); },
       "A collection name can be at most 120 characters.", ""},
      {"create 120 characters", [&](auto& f) { return create_collection(f, " " + longest_name + " ", {}, "c-1"); },
       "Created \"" + longest_name + "\". Drag mockups onto it to fill it.",
       kStartText + "; c-1=" + longest_name + "[]"},
      {"create 120 characters of more bytes", [&](auto& f) { return create_collection(f, wide_name, {}, "c-1"); },
       "Created \"" + wide_name + "\". Drag mockups onto it to fill it.", kStartText + "; c-1=" + wide_name + "[]"},
      {"create duplicate", [](auto& f) { return create_collection(f, " shirts ", {}, "c-1"); },
       "A collection named \"shirts\" already exists.", ""},
      {"create with a used id", [](auto& f) { return create_collection(f, "New", {}, "a"); },
       "A collection with the id 'a' already exists", ""},
      {"create with a bad id", [](auto& f) { return create_collection(f, "New", {}, "a b"); },
       "'a b' is not a valid collection id", ""},

      {"rename", [](auto& f) { return rename_collection(f, "b", " Cups "); }, "Renamed to \"Cups\".",
       "a=Shirts[Tees/one.psd,Tees/two.psd]; b=Cups[Mugs/m.psd,Tees/one.psd]; e=Empty[]"},
      {"rename to its own name in another case", [](auto& f) { return rename_collection(f, "b", "MUGS"); },
       "Renamed to \"MUGS\".", "a=Shirts[Tees/one.psd,Tees/two.psd]; b=MUGS[Mugs/m.psd,Tees/one.psd]; e=Empty[]"},
      {"rename to the same name", [](auto& f) { return rename_collection(f, "b", "Mugs "); }, "Renamed to \"Mugs\".",
       kStartText, false},
      {"rename to another's name", [](auto& f) { return rename_collection(f, "b", "EMPTY"); },
       "A collection named \"EMPTY\" already exists.", ""},
      {"rename blank", [](auto& f) { return rename_collection(f, "b", ""); }, "Enter a collection name.", ""},
      {"rename too long", [&](auto& f) { return rename_collection(f, "b", long_name); },
       "A collection name can be at most 120 characters.", ""},
      {"rename gone", [](auto& f) { return rename_collection(f, "zz", "New"); }, "That collection no longer exists.",
       ""},

      {"delete", [](auto& f) { return delete_collection(f, "a"); },
       "Deleted collection \"Shirts\". Its PSDs stay in the library.", "b=Mugs[Mugs/m.psd,Tees/one.psd]; e=Empty[]"},
      {"delete gone", [](auto& f) { return delete_collection(f, "A"); }, "That collection no longer exists.", ""},

      {"add one", [](auto& f) { return add_psds(f, "e", Paths{"Tees\\one.psd"}); }, "Added 1 mockup to \"Empty\".",
       "a=Shirts[Tees/one.psd,Tees/two.psd]; b=Mugs[Mugs/m.psd,Tees/one.psd]; e=Empty[Tees/one.psd]"},
      {"add three of which one is there",
       [](auto& f) {
         // TWO.psd is there already in another case; the other two are new, and "./Tees//four.psd"
         // is stored as Tees/four.psd, hence a count of 2.
         return add_psds(f, "a", Paths{"tees/TWO.psd", "Tees/three.psd", "./Tees//four.psd"});
       },
       "Added 2 mockups to \"Shirts\".",
       "a=Shirts[Tees/one.psd,Tees/two.psd,Tees/three.psd,Tees/four.psd]; b=Mugs[Mugs/m.psd,Tees/one.psd]; "
       "e=Empty[]"},
      {"add repeats within the request once",
       [](auto& f) {
         // N.psd repeats n.psd within the same request. The path with ".." is rejected rather than
         // resolved to x.psd, so the count is 1.
         return add_psds(f, "e", Paths{"n.psd", "N.psd", "bad/../x.psd"});
       },
       "Added 1 mockup to \"Empty\".",
       "a=Shirts[Tees/one.psd,Tees/two.psd]; b=Mugs[Mugs/m.psd,Tees/one.psd]; e=Empty[n.psd]"},
      {"add what is there",
       [](auto& f) {
         return add_psds(f, "a", Paths{"TEES/ONE.psd", "Tees/two.psd"});
       },
       "Already in \"Shirts\".", kStartText, false},
      {"add gone", [](auto& f) { return add_psds(f, "zz", Paths{"a.psd"}); }, "That collection no longer exists.", ""},

      {"remove one", [](auto& f) { return remove_psds(f, "b", Paths{"tees/ONE.psd"}); },
       "Removed ONE.psd from \"Mugs\".", "a=Shirts[Tees/one.psd,Tees/two.psd]; b=Mugs[Mugs/m.psd]; e=Empty[]"},
      {"remove several",
       [](auto& f) {
         // x.psd is not in the collection, so three requested paths give a count of 2. The emptied
         // collection stays.
         return remove_psds(f, "a", Paths{"Tees/one.psd", "Tees\\two.psd", "x.psd"});
       },
       "Removed 2 mockups from \"Shirts\".", "a=Shirts[]; b=Mugs[Mugs/m.psd,Tees/one.psd]; e=Empty[]"},
      {"remove what is not there", [](auto& f) { return remove_psds(f, "e", Paths{"Tees/one.psd"}); },
       "Removed one.psd from \"Empty\".", kStartText, false},
      {"remove gone", [](auto& f) { return remove_psds(f, "zz", Paths{"a.psd"}); }, "That collection no longer exists.",
       ""},
  };
  for (const Case& c : cases) {
    // kStart is const and every edit returns its own file, so no case depends on the ones before
    // it.
    const auto edit = c.edit(kStart);
    if (c.want.empty()) {
      // The ASSERT checks come first because error() and value() each suit only one kind of
      // outcome. A failing one ends the whole test, and the remaining cases do not run.
      ASSERT_FALSE(edit.ok()) << c.name;
      EXPECT_EQ(edit.error(), c.message) << c.name;
      continue;
    }
    ASSERT_TRUE(edit.ok()) << c.name << ": " << edit.error();
    EXPECT_EQ(edit.value().message, c.message) << c.name;
    EXPECT_EQ(describe(edit.value().file), c.want) << c.name;
    EXPECT_EQ(edit.value().changed, c.changed) << c.name;
  }
}

TEST(CollectionEdits, ReferenceUpkeep) {
  // B holds both the old path, in another case, and the new one, so replacing the one by the other
  // creates a repeat. C holds neither and shows that other collections stay as they are.
  const CollectionsFile start{1,
                              {{"a", "A", {"Tees/old.psd", "x.psd"}},
                               {"b", "B", {"Tees/new.psd", "y.psd", "tees/OLD.psd"}},
                               {"c", "C", {"z.psd"}}}};
  struct Case {
    std::string name;
    std::function<Outcome<CollectionEdit>(const CollectionsFile&)> edit;
    // Serves both kinds of outcome: the loop compares it with error() when the edit failed and
    // with the described file otherwise, so an outcome of the wrong kind shows up as a mismatch.
    std::string want;  // the file afterwards, or the failure text
    bool changed = true;
  };
  // In the third case B becomes [Tees/new.psd, tees/old.psd, tees/OLD.psd] once y.psd is replaced;
  // the last two share a key and the earlier one stays. A does not hold y.psd, so its own
  // Tees/old.psd keeps its spelling.
  const Case cases[] = {
      {"replace everywhere; a repeat it creates goes",
       [](auto& f) { return replace_psd_path(f, "Tees\\old.psd", "Tees/new.psd"); },
       "a=A[Tees/new.psd,x.psd]; b=B[Tees/new.psd,y.psd]; c=C[z.psd]"},
      {"replace a case change", [](auto& f) { return replace_psd_path(f, "z.psd", "Z.psd"); },
       "a=A[Tees/old.psd,x.psd]; b=B[Tees/new.psd,y.psd,tees/OLD.psd]; c=C[Z.psd]"},
      {"replace keeps the earlier entry of a repeat",
       [](auto& f) { return replace_psd_path(f, "y.psd", "tees/old.psd"); },
       "a=A[Tees/old.psd,x.psd]; b=B[Tees/new.psd,tees/old.psd]; c=C[z.psd]"},
      {"replace a path no collection holds", [](auto& f) { return replace_psd_path(f, "q.psd", "r.psd"); },
       "a=A[Tees/old.psd,x.psd]; b=B[Tees/new.psd,y.psd,tees/OLD.psd]; c=C[z.psd]", false},
      {"replace with a path that is not one", [](auto& f) { return replace_psd_path(f, "x.psd", "../x.psd"); },
       "Not a mockup path: '../x.psd'"},
      {"remove everywhere",
       [](auto& f) -> Outcome<CollectionEdit> {
         // remove_psd_paths cannot fail and returns a plain edit, which becomes an Outcome here to
         // fit the table. The first path matches in A and B whatever its case, z.psd empties C,
         // and "../q" matches nothing.
         return remove_psd_paths(f, {"TEES/old.psd", "z.psd", "../q"});
       },
       "a=A[x.psd]; b=B[Tees/new.psd,y.psd]; c=C[]"},
      {"remove what no collection holds",
       [](auto& f) -> Outcome<CollectionEdit> { return remove_psd_paths(f, {"q.psd"}); },
       "a=A[Tees/old.psd,x.psd]; b=B[Tees/new.psd,y.psd,tees/OLD.psd]; c=C[z.psd]", false},
  };
  for (const Case& c : cases) {
    const auto edit = c.edit(start);
    if (!edit) {
      EXPECT_EQ(edit.error(), c.want) << c.name;
      continue;
    }
    EXPECT_EQ(describe(edit.value().file), c.want) << c.name;
    EXPECT_EQ(edit.value().changed, c.changed) << c.name;
    EXPECT_EQ(edit.value().message, "") << c.name;
  }
}

}  // namespace
}  // namespace quillmere::collections
