/*
 * Checks the listing rules on small folder trees built in a temporary directory: which names
 * count, how sets and files are ordered, how deep a walk goes and which error each bad root gives.
 * The trees rely on a case-sensitive file system, since they hold names such as "A" and "a" side
 * by side. Most expectations compare lists of names, with sizes, times and JSON sampled
 * separately.
 */
#include "core/library_listing.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fs_paths.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

std::vector<std::string> names(const std::vector<PsdFileDto>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back(file.name);
  return out;
}

// The three rules are independent of one another: ".hidden.psd" is ignored and yet has a mockup
// name. The bare name "psd" has no extension, and "a.psd.bak" is judged by its last one.
TEST(LibraryListing, EntryRules) {
  struct Case {
    std::string name;
    bool ignored, mockup, design;
  };
  const Case cases[] = {
      {"a.psd", false, true, false},      {"A.PSD", false, true, false},    {"a.psd.bak", false, false, false},
      {".hidden.psd", true, true, false}, {"__MACOSX", true, false, false}, {"__macosx", true, false, false},
      {"x.JPeG", false, false, true},     {"x.svg", false, false, true},    {"x.webp", false, false, true},
      {"x.gif", false, false, false},     {"psd", false, false, false},     {"bad\xff.psd", true, true, false},
      {"", true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_ignored_entry(c.name), c.ignored) << c.name;
    EXPECT_EQ(is_mockup_file_name(c.name), c.mockup) << c.name;
    EXPECT_EQ(is_design_file_name(c.name), c.design) << c.name;
  }
}

TEST(LibraryListing, TemplateSetsInTheirOrder) {
  test::TempDir lib;
  const fs::path mockups = lib / "Mockups";
  touch(mockups / "B/one.psd");
  touch(mockups / "a/two.psd");
  touch(mockups / "A/b.psd");
  touch(mockups / "A/A.psd");
  touch(mockups / "A/a.psd");
  touch(mockups / "A/nested/deep.psd");
  touch(mockups / "A/notes.txt");
  touch(mockups / "loose2.psd");
  touch(mockups / "Loose1.psd");
  touch(mockups / "Empty/.hidden.psd");
  fs::create_directories(mockups / "Empty/__macosx");
  touch(mockups / "Empty/__macosx/x.psd");
  // This link leads from A back into A. Without the record of visited folders, the files of A
  // would show up again through it.
  fs::create_symlink(mockups / "A", mockups / "A/loop");

  auto sets = list_template_sets(mockups.string());
  ASSERT_TRUE(sets.ok()) << sets.error();
  std::vector<std::string> set_names;
  for (const auto& set : sets.value()) set_names.push_back(set.name);
  // The root's own set comes first because it holds the loose files. The rest follow byte order,
  // where capitals precede small letters, so "Empty" stands before "a".
  EXPECT_EQ(set_names, (std::vector<std::string>{"Mockups", "A", "B", "Empty", "a"}));
  EXPECT_EQ(names(sets.value()[0].files), (std::vector<std::string>{"Loose1.psd", "loose2.psd"}));
  // Case is ignored between files, and the nested deep.psd is sorted among the others by name.
  // "A.psd" and "a.psd" tie on the lower-cased name and are ordered by path.
  EXPECT_EQ(names(sets.value()[1].files), (std::vector<std::string>{"A.psd", "a.psd", "b.psd", "deep.psd"}));
  EXPECT_TRUE(sets.value()[3].files.empty());
  const Json json = to_json(sets.value()[2], "psdFiles");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // rest of the record holds a modification time that changes from run to run.
  EXPECT_EQ(json.dump().rfind(R"({"path":")" + (mockups / "B").string() + R"(","name":"B","psdFiles":[{"path":)", 0),
            0u)
      << json.dump();
}

TEST(LibraryListing, DepthLimitAndRootChecks) {
  test::TempDir lib;
  fs::path deep = lib / "set";
  // Appends d0 to d11. With "set" at level 0, d11 is level 12, the last one read, so twelve.psd is
  // found. The folder d12 is level 13 and is skipped without an error.
  for (int level = 0; level < 12; ++level) deep /= "d" + std::to_string(level);
  touch(deep / "twelve.psd");
  touch(deep / "d12/thirteen.psd");
  auto files = list_psd_files((lib / "set").string());
  ASSERT_TRUE(files.ok()) << files.error();
  EXPECT_EQ(names(files.value()), std::vector<std::string>{"twelve.psd"});

  touch(lib / "file.psd");
  EXPECT_EQ(list_psd_files((lib / "file.psd").string()).error(), "Template set path is not a directory");
  EXPECT_EQ(list_psd_files((lib / "none").string()).error(), "Template set folder does not exist");
  EXPECT_EQ(list_template_sets((lib / "none").string()).error(), "Library root does not exist");
  EXPECT_EQ(list_template_sets((lib / "file.psd").string()).error(), "Library root is not a directory");
  EXPECT_EQ(list_design_sets((lib / "none").string()).error(), "Design root does not exist");
  EXPECT_EQ(list_design_sets((lib / "file.psd").string()).error(), "Design root is not a directory");
}

TEST(LibraryListing, DesignSetsAndFileChecks) {
  test::TempDir lib;
  touch(lib / "Designs/Shirts/b.png");
  touch(lib / "Designs/Shirts/A.svg");
  touch(lib / "Designs/Shirts/skip.psd");
  auto sets = list_design_sets((lib / "Designs").string());
  ASSERT_TRUE(sets.ok());
  // One set and no more: without loose design files, the root gets no set of its own.
  ASSERT_EQ(sets.value().size(), 1u);
  EXPECT_EQ(names(sets.value()[0].files), (std::vector<std::string>{"A.svg", "b.png"}));
  EXPECT_EQ(sets.value()[0].files[0].sizeBytes, 1u);
  EXPECT_GT(sets.value()[0].files[0].modifiedMs, 0u);

  EXPECT_TRUE(file_exists((lib / "Designs/Shirts/b.png").string()));
  EXPECT_FALSE(file_exists((lib / "Designs").string()));
  EXPECT_FALSE(file_exists((lib / "missing").string()));
}

TEST(LibraryListing, CreatingFoldersReportsTheOneThatFailed) {
  test::TempDir lib;
  touch(lib / "root/Designs");  // a file where a folder must go
  auto made = create_library_folders(lib / "root");
  ASSERT_FALSE(made.ok());
  // Only the start is compared, because the reason after the colon is not fixed by this test.
  EXPECT_EQ(made.error().rfind("Cannot create " + (lib / "root/Designs").string() + ": ", 0), 0u) << made.error();
  // Mockups is created before Designs fails, and it is not removed again.
  EXPECT_TRUE(fs::is_directory(lib / "root/Mockups"));
}

}  // namespace
}  // namespace quillmere
