/*
 * Checks when the default library receives the samples and that the setting behind this survives
 * storage. Each case prepares a temporary data folder, runs `seed_sample_library` on it, then
 * compares the returned list, the files on disk and the marker. Stored settings go through
 * `write_settings`, so its folder creation and file format take part too.
 */
#include "core/sample_library.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/settings_store.hpp"
#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// A folder that does not exist sets `error` and gives 0, so the library can be counted before
// anything creates it. Empty library folders do not change the result.
std::size_t files_under(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    count += it->is_regular_file();
  return count;
}

QuillmereSettings settings_with(const std::string& library, std::optional<bool> samples) {
  QuillmereSettings settings;
  settings.libraryRoot = library;
  // Must not be below `kCurrentSettingsVersion`: `read_settings` would otherwise replace `library`
  // with the default library.
  settings.settingsVersion = 2;
  settings.defaultExportFormatId = "etsy-jpg-300";
  settings.renderConcurrency = "auto";
  settings.previewQuality = "fast";
  settings.sampleTemplates = samples;
  return settings;
}

// The first start of a data folder seeds its default library once; a
// library of the user's own, one that already holds templates, the
// setting and the environment keep it from happening.
TEST(SampleLibrary, SeedsTheDefaultLibraryOnceAndOnlyWhenItIsEmptyAndWanted) {
  test::ScopedEnv unset("QUILLMERE_SAMPLE_TEMPLATES", std::nullopt);
  enum class Setup { Fresh, SettingOff, OtherLibrary, HoldsTemplate, EnvironmentOff };
  struct Case {
    const char* label;
    Setup setup;
    std::size_t written;
    bool marked;
  };
  const Case cases[] = {
      {"fresh data folder", Setup::Fresh, 6, true},
      {"turned off in the settings", Setup::SettingOff, 0, true},
      {"a library of the user's own", Setup::OtherLibrary, 0, true},
      {"a library that holds a template", Setup::HoldsTemplate, 0, true},
      {"turned off by the environment", Setup::EnvironmentOff, 0, false},
  };
  for (const Case& c : cases) {
    test::TempDir data;
    const fs::path library = data.path() / "Library";
    // Declared outside the switch so that the variable stays set during the seeding, and inside
    // the loop so that it ends with its case.
    std::optional<test::ScopedEnv> environment;
    switch (c.setup) {
      case Setup::Fresh:
        break;
      case Setup::SettingOff:
        ASSERT_TRUE(write_settings(data.path(), settings_with(library.string(), false)));
        break;
      case Setup::OtherLibrary:
        ASSERT_TRUE(write_settings(data.path(), settings_with((data.path() / "Mine").string(), std::nullopt)));
        break;
      case Setup::HoldsTemplate:
        fs::create_directories(library / "Mockups" / "Shirts");
        // The text is no PSD data, so the case expects the file to count without being a valid
        // template. The temporary stream closes at the end of this statement, before the seeding
        // runs.
        std::ofstream(library / "Mockups" / "Shirts" / "front.psd") << "mine";
        break;
      case Setup::EnvironmentOff:
        environment.emplace("QUILLMERE_SAMPLE_TEMPLATES", "0");
        break;
    }
    // Taken first because one case brings its own file: there 1 + 0 must remain, in the fresh
    // folder 0 + 6.
    const auto before = files_under(library);
    auto seeded = seed_sample_library(data.path());
    ASSERT_TRUE(seeded) << c.label << ": " << seeded.error();
    EXPECT_EQ(seeded.value().size(), c.written) << c.label;
    EXPECT_EQ(files_under(library), before + c.written) << c.label;
    EXPECT_EQ(fs::exists(data.path() / kSampleLibraryMarker), c.marked) << c.label;
    if (c.setup == Setup::Fresh) {
      EXPECT_TRUE(fs::is_regular_file(library / "Mockups" / "Samples" / "Mug.psd"));
      EXPECT_TRUE(fs::is_regular_file(library / "Designs" / "Samples" / "Waves.png"));
      // Emptied later, it stays empty.
      fs::remove_all(library / "Mockups" / "Samples");
      // No mockup PSD is left at this point, so the marker has to hold the second run back.
      auto again = seed_sample_library(data.path());
      ASSERT_TRUE(again);
      EXPECT_TRUE(again.value().empty());
      EXPECT_FALSE(fs::exists(library / "Mockups" / "Samples"));
    }
  }
}

TEST(SampleLibrary, SettingSurvivesTheSettingsFile) {
  test::TempDir data;
  ASSERT_TRUE(write_settings(data.path(), settings_with("/lib", false)));
  auto read = read_settings(data.path());
  ASSERT_TRUE(read && read.value());
  // An empty optional does not equal false, so this also shows that the key was stored.
  EXPECT_EQ(read.value()->sampleTemplates, false);
  ASSERT_TRUE(write_settings(data.path(), settings_with("/lib", std::nullopt)));
  read = read_settings(data.path());
  ASSERT_TRUE(read && read.value());
  EXPECT_FALSE(read.value()->sampleTemplates);  // absent stays absent
}

}  // namespace
}  // namespace quillmere
