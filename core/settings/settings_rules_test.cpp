/*
 * Pins the settings rules down with tables of inputs and expected results, one loop per table. The
 * rows sit on the edges where a rule changes its answer: halves, limits, low core counts, blank
 * text and values of the wrong JSON type. Most loops add the input to the failure message, because
 * a table row has no name of its own. Whole records are compared as dumped text, so the order of
 * keys is tested along with the values.
 */
#include "core/settings/settings_rules.hpp"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(SettingsRules, ExportDpiIsRoundedAndClamped) {
  struct Case {
    Json stored;
    int want;
  };
  // The rows run from plain spellings through rounding and limits to values that hold no usable
  // number and so take 72. 72.5 goes up to 73 and 72.49 down to 72; 0.4 rounds to 0 and is then
  // raised to 1. "0x12C" is refused although it is hexadecimal for 300, and true does not count as
  // 1.
  const Case cases[] = {
      {300, 300},
      {"300", 300},
      {" 150 ", 150},
      {"+300", 300},
      {"3e2", 300},
      {72.5, 73},
      {72.49, 72},
      {"299.5", 300},
      {5000, 2400},
      {2400, 2400},
      {2401, 2400},
      {0, 1},
      {-40, 1},
      {0.4, 1},
      {"abc", 72},
      {"300dpi", 72},
      {"", 72},
      {"0x12C", 72},
      {nullptr, 72},
      {true, 72},
      {Json::array({300}), 72},
      {Json::object(), 72},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_export_dpi(c.stored), c.want) << c.stored.dump();
}

TEST(SettingsRules, RenderConcurrencyKeepsAutoAndClampsNumbersToTheCoresLeftFree) {
  struct Case {
    Json stored;
    unsigned cores;
    // Held as Json because the result is either the text "auto" or a number.
    Json want;
  };
  // On 8 cores the cap is 6, so 7 drops to 6; on 3 cores or fewer it is 1. 2.9 gives 2 because
  // this setting is floored, where a DPI would be rounded. "AUTO" ends as "auto" because it is not
  // a number, not because case is ignored.
  const Case cases[] = {
      {"auto", 8, "auto"},
      {4, 8, 4},
      {6, 8, 6},
      {7, 8, 6},
      {"3", 8, 3},
      {2.9, 8, 2},
      {" 5.7 ", 8, 5},
      {0, 8, 1},
      {-5, 8, 1},
      {0.5, 8, 1},
      {4, 4, 2},
      {4, 3, 1},
      {4, 2, 1},
      {4, 1, 1},
      {4, 0, 1},
      {64, 16, 14},
      {"AUTO", 8, "auto"},
      {"fast", 8, "auto"},
      {nullptr, 8, "auto"},
      {false, 8, "auto"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_render_concurrency(c.stored, c.cores), c.want) << c.stored.dump() << " on " << c.cores;
  }
}

TEST(SettingsRules, AutoConcurrencyAndPoolSize) {
  struct Case {
    unsigned cores;
    unsigned auto_renders;
  };
  // max(1, min(cores - 2 (at least 1), floor(cores × 0.66)))
  const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {6, 3}, {8, 5}, {12, 7}, {16, 10}, {64, 42}};
  for (const auto& c : cases) {
    EXPECT_EQ(auto_render_concurrency(c.cores), c.auto_renders) << c.cores;
    EXPECT_EQ(render_pool_size("auto", c.cores, 1), 1u) << c.cores;
    // 1000 jobs exceed the expected counts in the table, so the job count sets no limit here and
    // the pool must equal the automatic choice.
    EXPECT_EQ(render_pool_size("auto", c.cores, 1000), c.auto_renders) << c.cores;
    EXPECT_EQ(render_pool_size(3, c.cores, 0), 1u) << c.cores;
  }

  struct PoolCase {
    Json setting;
    unsigned cores;
    std::size_t jobs;
    unsigned want;
  };
  // These rows show which limit wins. 4 renders for 2 jobs are cut to 2 by the jobs, 20 on 8 cores
  // to 6 by the cores, and 20 on 2 cores to 1. "junk" is treated as "auto", which is 5 on 8 cores.
  const PoolCase pool_cases[] = {
      {"auto", 16, 3, 3}, {"auto", 16, 40, 10}, {4, 16, 40, 4},     {4, 16, 2, 2},      {"6", 8, 40, 6},
      {20, 8, 40, 6},     {20, 2, 40, 1},       {"junk", 8, 40, 5}, {nullptr, 4, 9, 2}, {12, 16, 1, 1},
  };
  for (const auto& c : pool_cases) {
    EXPECT_EQ(render_pool_size(c.setting, c.cores, c.jobs), c.want)
        << c.setting.dump() << ", " << c.cores << " cores, " << c.jobs << " jobs";
  }
}

TEST(SettingsRules, ProcessorCountFallsBackToTwo) {
  struct Case {
    Json reported;
    unsigned want;
  };
  // 0.9 floors to 0 and so falls back to 2, while 1.2 floors to 1 and stands. The text "8" also
  // gives 2, since this rule does not read numbers from strings as the DPI rule does.
  const Case cases[] = {{8, 8}, {1, 1},  {3.7, 3}, {1.2, 1},     {0.9, 2},
                        {0, 2}, {-4, 2}, {"8", 2}, {nullptr, 2}, {Json::object(), 2}};
  for (const auto& c : cases) EXPECT_EQ(normalize_processor_count(c.reported), c.want) << c.reported.dump();
}

TEST(SettingsRules, SettingsRecordIsLaidOverTheDefaults) {
  const unsigned cores = 8;
  const Json defaults_in_library = Json::parse(R"({
    "libraryRoot": "/data/Library", "outputRoot": "", "defaultExportFormatId": "etsy-jpg-300",
    "exportDpi": 72, "defaultAlignment": "center", "renderConcurrency": "auto", "previewQuality": "fast",
    "mockupViewMode": "grid", "designViewMode": "grid"})");
  // None of these three is an object, so they count as having no stored record and the given
  // library root is used.
  for (const Json& nothing : {Json(nullptr), Json("settings"), Json::array()}) {
    // Key order matters as well: the record is written back as it is.
    EXPECT_EQ(normalize_settings_record(nothing, "/data/Library", cores).dump(), defaults_in_library.dump())
        << nothing.dump();
  }

  const Json stored = Json::parse(R"({
    "libraryRoot": "/lib", "settingsVersion": 2, "outputRoot": "/out", "defaultExportFormatId": "mine",
    "exportDpi": "300", "defaultAlignment": "diagonal", "renderConcurrency": "12", "previewQuality": "best",
    "mockupViewMode": "list", "futureFlag": {"a": [1, 2]}})");
  // `settingsVersion` moves from second place to behind the default fields, followed by
  // `futureFlag`. The text "12" becomes 6, the cap on 8 cores. "diagonal" stays as it is, because
  // the record rules leave alignments alone and `effective_alignment` deals with them.
  const Json want = Json::parse(R"({
    "libraryRoot": "/lib", "outputRoot": "/out", "defaultExportFormatId": "mine",
    "exportDpi": 300, "defaultAlignment": "diagonal", "renderConcurrency": 6, "previewQuality": "best",
    "mockupViewMode": "list", "designViewMode": "grid", "settingsVersion": 2, "futureFlag": {"a": [1, 2]}})");
  EXPECT_EQ(normalize_settings_record(stored, "/data/Library", cores).dump(), want.dump());

  // A stored record without a library root keeps the default "", not the
  // default library.
  const Json partial = normalize_settings_record(Json::parse(R"({"exportDpi": 5000})"), "/data/Library", cores);
  EXPECT_EQ(partial["libraryRoot"], "");
  EXPECT_EQ(partial["exportDpi"], 2400);
  EXPECT_EQ(partial["renderConcurrency"], "auto");
}

TEST(SettingsRules, InvalidAlignmentFallsBackToCenter) {
  for (const char* valid : {"center", "top", "bottom", "left", "right"}) EXPECT_EQ(effective_alignment(valid), valid);
  // Matching is exact: neither the capital in "Top" nor the space in " left" is adjusted.
  for (const char* invalid : {"", "Top", "middle", " left"}) EXPECT_EQ(effective_alignment(invalid), "center");
}

TEST(SettingsRules, LibrarySubfolderUsesTheRootsSeparator) {
  struct Case {
    std::string root;
    std::string_view name;
    std::string want;
  };
  // The root that mixes both separators is joined with "/", though its trailing backslash is still
  // removed. The expected texts also fix the values of the folder name constants used here.
  const Case cases[] = {
      {"/home/ann/Library", kMockupsFolder, "/home/ann/Library/Mockups"},
      {"/home/ann/Library///", kDesignsFolder, "/home/ann/Library/Designs"},
      {"C:\\Users\\Ann\\Library", kMockupImagesFolder, "C:\\Users\\Ann\\Library\\Mockup images"},
      {"C:\\Users\\Ann\\Library\\\\", kMockupsFolder, "C:\\Users\\Ann\\Library\\Mockups"},
      {"C:\\Users/Ann\\Library\\", kMockupsFolder, "C:\\Users/Ann\\Library/Mockups"},
      {"relative", kDesignsFolder, "relative/Designs"},
      {"/", kMockupsFolder, "/Mockups"},
      {"", kMockupsFolder, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(library_subfolder(c.root, c.name), c.want) << c.root;
}

TEST(SettingsRules, DpiEntryMessagesComeInOrder) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  // "-0.5" breaks two rules, being below 1 and not whole, and must give the message of the earlier
  // check. "1e4" is read as 10000 and so is too large rather than malformed.
  const Case cases[] = {
      {"", "Enter a DPI value."},
      {"   ", "Enter a DPI value."},
      {"abc", "DPI must be a number."},
      {"300dpi", "DPI must be a number."},
      {"1,5", "DPI must be a number."},
      {"150.5", "DPI must be a whole number."},
      {"-0.5", "DPI must be a whole number."},
      {"0", "DPI must be at least 1."},
      {"-3", "DPI must be at least 1."},
      {"2401", "DPI must be 2400 or less."},
      {"1e4", "DPI must be 2400 or less."},
      {"1", std::nullopt},
      {" 300 ", std::nullopt},
      {"2400", std::nullopt},
      {"300.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dpi_entry_error(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quillmere
