/*
 * Runs collection_psds on a small library in a temporary folder, once for each case, with that
 * folder as the working folder. A case that expects PSDs must return exactly those in that order,
 * and one without must be refused with its code.
 */
#include "cli/collections_create.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/test_support/temp_dir.hpp"

namespace quillmere::cli {
namespace {

namespace fs = std::filesystem;

TEST(CollectionPsds, TakesPsdsAndSetsInsideTheMockupsFolderOnly) {
  test::TempDir dir;
  const fs::path mockups = dir / "Library/Mockups";
  fs::create_directories(mockups / "Tees/sub");
  fs::create_directories(mockups / "Empty");
  // The file in here exists, so it is refused for its place and not for being missing.
  fs::create_directories(dir / "elsewhere");
  for (const fs::path& file : {mockups / "Tees/front.psd", mockups / "Tees/sub/side.psd", dir / "elsewhere/x.psd"})
    std::ofstream(file) << "8BPS";
  std::ofstream(mockups / "Tees/notes.txt") << "text";

  struct Case {
    std::vector<std::string> named;
    std::vector<std::string> psds;  // empty: refused
    const char* code;
  } cases[] = {
      {{"Tees"}, {"Tees/front.psd", "Tees/sub/side.psd"}, ""},         // a set's name
      {{"Library/Mockups/Tees/front.psd"}, {"Tees/front.psd"}, ""},    // relative to the working folder
      {{(mockups / "Tees/sub").string()}, {"Tees/sub/side.psd"}, ""},  // a folder inside a set
      {{(dir / "elsewhere/x.psd").string()}, {}, "input-not-found"},   // outside the library
      {{"Hats"}, {}, "input-not-found"},                               // nothing of that name
      {{"Empty"}, {}, "input-not-found"},                              // a set without PSDs
      {{"Library/Mockups/Tees/notes.txt"}, {}, "input-not-found"},     // not a PSD
  };
  for (const Case& c : cases) {
    const auto psds = collection_psds(mockups, c.named, dir.path());
    if (c.psds.empty()) {
      ASSERT_FALSE(psds) << c.named[0];
      EXPECT_EQ(psds.error().code, c.code) << c.named[0];
    } else {
      // The message is built only if the assertion fails, so error() is not called on a success,
      // where std::get would throw.
      ASSERT_TRUE(psds) << c.named[0] << ": " << psds.error().message;
      EXPECT_EQ(psds.value(), c.psds) << c.named[0];
    }
  }
}

}  // namespace
}  // namespace quillmere::cli
