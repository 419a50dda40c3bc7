/*
 * Checks resolve_render_target against a small library held in memory, with three sets and three
 * collections. Each test builds a Library, makes a job with job() and passes both to the resolver.
 * error_of flattens the outcome to one string, so success and failure can be compared in the same
 * way.
 */
#include "core/automation/render_target.hpp"

#include <gtest/gtest.h>

#include "core/settings/export_presets.hpp"

namespace quillmere::automation {
namespace {

// Files are given relative to the set, so "sub/side.psd" in "Tees" is listed as
// "/lib/Mockups/Tees/sub/side.psd".
FileSetDto set(std::string name, std::vector<std::string> files) {
  FileSetDto s{"/lib/Mockups/" + name, name, {}};
  for (const std::string& file : files) s.files.push_back({s.path + "/" + file, file, 1, 1});
  return s;
}

// The order of members matters: `library` refers to `sets`, `collections` and `presets`, so these
// must be declared, and thus built, before it. A copy of a Library would still refer to the
// original's vectors.
struct Library {
  std::vector<FileSetDto> sets = {set("Mugs", {"mug.psd"}), set("Tees", {"back.psd", "front.psd", "sub/side.psd"}),
                                  set("Empty", {})};
  // "c1" is written to differ from the listing: its PSDs are in another order, one is in another
  // case and one is not listed at all.
  collections::CollectionsFile collections{1,
                                           {{"c1", "Best Sellers", {"Tees/front.psd", "mugs/MUG.psd", "Gone/old.psd"}},
                                            {"c2", "Nothing", {}},
                                            {"c3", "All gone", {"Gone/a.psd", "Gone/b.psd"}}}};
  std::vector<ExportFormatPreset> presets = builtin_export_presets();
  TargetLibrary library{"/lib/Mockups", sets, &collections, presets.front().id, "/out", presets};
};

// An empty `sets` leaves the request's field unset instead of storing an empty list.
AutomationJob job(std::optional<std::string> collection, std::vector<std::string> sets = {}) {
  AutomationJob j;
  j.kind = "render";
  j.collection = std::move(collection);
  if (!sets.empty()) j.request.sets = std::move(sets);
  return j;
}

// Gives "code: message" for an error and an empty string for a target, so an expected "" means
// success.
std::string error_of(const std::variant<RenderTarget, JobError>& resolved) {
  const auto* error = std::get_if<JobError>(&resolved);
  return error ? error->code + ": " + error->message : "";
}

TEST(ResolveRenderTarget, CollectionPsdsAreFoundSetBySetAndTheMissingNamed) {
  Library lib;
  // The first text hits the id, the second only the name once case and outer blanks are ignored;
  // both must lead to the same target.
  for (const char* wanted : {"c1", "  best SELLERS "}) {
    const auto resolved = resolve_render_target(job(wanted), lib.library);
    ASSERT_EQ(error_of(resolved), "") << wanted;
    const RenderTarget& target = std::get<RenderTarget>(resolved);
    EXPECT_EQ(target.collectionId, "c1");
    EXPECT_EQ(target.collectionName, "Best Sellers");
    // Mugs comes first although the collection names a Tees file first, because the listing sets
    // the order. The set "Empty" contributes nothing and is left out.
    ASSERT_EQ(target.sets.size(), 2u);
    EXPECT_EQ(target.sets[0].name, "Mugs");
    // The collection says "mugs/MUG.psd"; the result carries the listing's spelling.
    EXPECT_EQ(target.sets[0].psds, (std::vector<std::string>{"/lib/Mockups/Mugs/mug.psd"}));
    EXPECT_EQ(target.sets[1].psds, (std::vector<std::string>{"/lib/Mockups/Tees/front.psd"}));
    EXPECT_EQ(target.missing, (std::vector<std::string>{"/lib/Mockups/Gone/old.psd"}));
    EXPECT_EQ(target.formatId, lib.presets.front().id);
    EXPECT_EQ(target.outputRoot, "/out");
  }
}

TEST(ResolveRenderTarget, SetsByPathOrNameEachOnce) {
  Library lib;
  // The first two texts name the same set, once by name and once by path with a trailing slash, so
  // three requests give two sets.
  const auto resolved = resolve_render_target(job(std::nullopt, {"tees", "/lib/Mockups/Tees/", "MUGS"}), lib.library);
  ASSERT_EQ(error_of(resolved), "");
  const RenderTarget& target = std::get<RenderTarget>(resolved);
  ASSERT_EQ(target.sets.size(), 2u);
  EXPECT_EQ(target.sets[0].name, "Tees");
  EXPECT_EQ(target.sets[0].psds.size(), 3u);
  EXPECT_EQ(target.sets[1].name, "Mugs");
}

TEST(ResolveRenderTarget, ErrorsCarryTheirCodesAndTexts) {
  struct Case {
    const char* name;
    std::optional<std::string> collection;
    std::vector<std::string> sets;
    std::optional<std::string> format;
    std::string default_format;
    std::optional<std::string> output;
    std::string default_output;
    std::string expected;
  };
  Library lib;
  const std::string first = lib.presets.front().id;
  // Each row breaks one thing and keeps the rest valid, so the expected error can come only from
  // that. The last row has no error: blank defaults show that the request's own values are enough.
  const Case cases[] = {
      {"unknown collection",
       "Hats",
       {},
       {},
       first,
       {},
       "/out",
       "collection-not-found: Collection \"Hats\" was not found. Create it in Library › Mockup PSDs, or refresh the "
       "right-click menu by opening Quillmere."},
      {"collection without PSDs",
       "Nothing",
       {},
       {},
       first,
       {},
       "/out",
       "collection-empty: Collection \"Nothing\" has no PSDs. Add PSDs to it in Library › Mockup PSDs."},
      {"collection whose PSDs are gone",
       "c3",
       {},
       {},
       first,
       {},
       "/out",
       "collection-empty: None of the 2 PSDs of collection \"All gone\" are in the library any more."},
      {"unknown set",
       std::nullopt,
       {"Tees", " Hats "},
       {},
       first,
       {},
       "/out",
       "set-not-found: Mockup set \"Hats\" was not found in the library."},
      {"unknown format",
       "c1",
       {},
       "tiff-9",
       first,
       {},
       "/out",
       "format-not-found: Export format \"tiff-9\" was not found."},
      {"no default format",
       "c1",
       {},
       {},
       "",
       {},
       "/out",
       "format-not-found: The app has no default export format. Choose one in Settings › Export."},
      {"no output root",
       "c1",
       {},
       {},
       first,
       "  ",
       "",
       "output-root-missing: Choose a default output root in Settings › Folders first."},
      {"the request's format by name and output", "c1", {}, lib.presets.back().name, "", "/mine", "", ""},
  };
  for (const Case& c : cases) {
    // The Library is shared by the rows, so both defaults are set anew each time; otherwise a
    // blank default would leak into the next row.
    lib.library.defaultFormatId = c.default_format;
    lib.library.defaultOutputRoot = c.default_output;
    AutomationJob j = job(c.collection, c.sets);
    j.request.formatId = c.format;
    j.request.outputRoot = c.output;
    const auto resolved = resolve_render_target(j, lib.library);
    EXPECT_EQ(error_of(resolved), c.expected) << c.name;
    // Reached only by the row that must succeed; the format was requested by name and has to come
    // back as an id.
    if (c.expected.empty()) {
      EXPECT_EQ(std::get<RenderTarget>(resolved).formatId, lib.presets.back().id);
      EXPECT_EQ(std::get<RenderTarget>(resolved).outputRoot, "/mine");
    }
  }
}

}  // namespace
}  // namespace quillmere::automation
