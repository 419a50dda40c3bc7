/*
 * Runs resolve_input_paths on real files in temporary folders. A table of cases covers the
 * extension rule, both flags, the order and duplicates; the later tests cover a folder without
 * designs and the failures, including a sub-folder that cannot be opened.
 */
#include "core/launch/input_paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/test_support/temp_dir.hpp"

namespace quillmere::launch {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
  // Creates the missing parents first, as opening an output stream does not create folders.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// top/ b.PNG, a.jpg, c.psd, notes.txt, .hidden.webp, Z.svg, sub/ d.jpeg, sub/deep/e.webp, sub/f.PSD
struct Tree {
  test::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  fs::path top = dir / "top";
  Tree() {
    // "noext" covers the name without an extension, and "sub/deep/e.webp" lies two levels down, so
    // finding it takes repeated recursion.
    for (const char* name : {"b.PNG", "a.jpg", "c.psd", "notes.txt", ".hidden.webp", "Z.svg", "sub/d.jpeg",
                             "sub/deep/e.webp", "sub/f.PSD", "noext"})
      touch(top / name);
  }
  std::string at(const std::string& name) const { return (top / name).string(); }
};

TEST(InputPaths, TakesImagesByExtensionSortedByteWise) {
  const Tree tree;
  struct Case {
    std::string name;
    std::vector<std::string> paths;
    bool recursive;
    bool library;
    std::vector<std::string> want;
  };
  // Expected lists follow byte values: '.' (46) before 'Z' (90) before 'a' (97), and "sub/d.jpeg"
  // before "sub/deep" because '.' is less than 'e'. In the duplicates case four paths are
  // gathered, a.jpg and sub/d.jpeg twice each, and two remain; sub/f.PSD is left out because the
  // library flag is off.
  const std::vector<Case> cases = {
      {"folder, flat, designs",
       {tree.top.string()},
       false,
       false,
       {tree.at(".hidden.webp"), tree.at("Z.svg"), tree.at("a.jpg"), tree.at("b.PNG")}},
      {"folder, recursive, designs",
       {tree.top.string()},
       true,
       false,
       {tree.at(".hidden.webp"), tree.at("Z.svg"), tree.at("a.jpg"), tree.at("b.PNG"), tree.at("sub/d.jpeg"),
        tree.at("sub/deep/e.webp")}},
      {"folder, flat, library takes psd in any case",
       {tree.at("sub")},
       false,
       true,
       {tree.at("sub/d.jpeg"), tree.at("sub/f.PSD")}},
      {"a named file that is not an image is passed over", {tree.at("notes.txt"), tree.at("c.psd")}, false, false, {}},
      {"a named psd with the library flag", {tree.at("c.psd")}, false, true, {tree.at("c.psd")}},
      {"duplicates from files and folders are held once",
       {tree.at("a.jpg"), tree.at("sub"), tree.at("a.jpg"), tree.at("sub/d.jpeg")},
       false,
       false,
       {tree.at("a.jpg"), tree.at("sub/d.jpeg")}},
      {"nothing named", {}, true, true, {}},
  };
  for (const Case& c : cases) {
    const auto resolved = resolve_input_paths(c.paths, c.recursive, c.library);
    ASSERT_TRUE(resolved.ok()) << c.name << ": " << resolved.error();
    EXPECT_EQ(resolved.value(), c.want) << c.name;
  }
}

TEST(InputPaths, AFolderOfOnlyTemplatesGivesNoDesigns) {
  test::TempDir dir;
  touch(dir / "set/one.psd");
  touch(dir / "set/two.PSD");
  // Recursion is on and the library flag off, so both files are seen and rejected, which gives an
  // empty success and not a failure.
  const auto resolved = resolve_input_paths({(dir / "set").string()}, true, false);
  ASSERT_TRUE(resolved.ok());
  EXPECT_TRUE(resolved.value().empty());
}

TEST(InputPaths, TheFirstFailureEndsTheResolution) {
  const Tree tree;
  const std::string missing = (tree.dir / "gone").string();
  // Two paths are missing; the error must name the first, and the valid file before it does not
  // rescue the result.
  auto resolved = resolve_input_paths({tree.at("a.jpg"), missing, (tree.dir / "also-gone").string()}, true, false);
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error(), "Input path '" + missing + "' does not exist");

  // The super-user could open the folder in spite of its mode, so the rest would not fail as
  // expected; the checks above have already run.
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the super-user";
  const fs::path locked = tree.top / "sub" / "deep";
  ::chmod(locked.c_str(), 0);
  // Both resolutions run while the folder is locked and are checked only after its mode is
  // restored, so a failed assertion cannot leave it locked.
  resolved = resolve_input_paths({tree.top.string()}, true, false);
  const auto flat = resolve_input_paths({tree.top.string()}, false, false);
  ::chmod(locked.c_str(), 0755);
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error(), "Failed to read directory '" + locked.string() + "': Permission denied");
  EXPECT_TRUE(flat.ok()) << "a sub-folder is not opened without the recursive flag";
}

}  // namespace
}  // namespace quillmere::launch
