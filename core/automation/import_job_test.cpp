/*
 * Runs real imports between temporary folders and checks which list each source ends up in.
 * ImportLibrary builds a small library plus a folder of sources, and each test sends a request
 * through run_import with a different target or hook. The path comparison that decides whether a
 * source was named directly has its own test.
 */
#include "core/automation/import_job.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/library_listing.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::automation {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ComparableInputPath, TrimsPrefixSeparatorsAndCase) {
  // The outer spaces go first, then the four-character prefix, then the separators are turned and
  // the last one dropped.
  EXPECT_EQ(comparable_input_path("  \\\\?\\C:\\Drop\\Shirt.PNG\\ "), "c:/drop/shirt.png");
  EXPECT_EQ(comparable_input_path("/Drop/Folder/"), "/drop/folder");
}

// A new library for each test, since an import changes the files on disk.
struct ImportLibrary {
  ImportLibrary() {
    EXPECT_TRUE(create_library_folders(root));
    write(root / "Mockups/Tees/Front.psd", "front-psd");
    write(drop / "Front.PSD", "front-psd");  // same name ignoring case and size: already there
    write(drop / "Mug.psd", "mug-psd");      // new
    write(drop / "inner.png", "png");        // inside the selected folder
    write(dir / "loose.png", "png");         // given directly
    write(root / "Designs/Mine/mine.png", "png");
  }
  // `dir` must stay declared first: members are initialised in declared order, and `root` and
  // `drop` are built from it.
  test::TempDir dir;
  fs::path root = dir / "lib";
  fs::path drop = dir / "drop";
};

TEST(RunImport, MockupPsdsIgnoresImagesInSelectedFoldersAndRefusesImagesGivenDirectly) {
  ImportLibrary lib;
  std::vector<std::string> steps;
  ImportHooks hooks;
  hooks.onStep = [&](const ImportStep& step) {
    steps.push_back(step.item.name + " " + std::to_string(step.index) + "/" + std::to_string(step.planned) +
                    (step.copied ? " copied" : " failed"));
  };
  // Three kinds of source at once: a folder to search, an image named directly, and a file already
  // inside the library.
  const auto outcome =
      run_import({lib.root.string(),
                  {lib.drop.string(), (lib.dir / "loose.png").string(), (lib.root / "Designs/Mine/mine.png").string()},
                  "mockup-psds"},
                 hooks);
  ASSERT_TRUE(outcome) << outcome.error();
  const ImportOutcome& done = outcome.value();
  // Front.PSD is already present and the images are refused, so Mug.psd is the only planned copy
  // and is numbered 1 of 1.
  EXPECT_EQ(steps, (std::vector<std::string>{"Mug.psd 1/1 copied"}));
  ASSERT_EQ(done.copied.size(), 1u);
  EXPECT_TRUE(fs::exists(done.copied[0].outputPath));
  EXPECT_EQ(done.copied[0].target, "mockups");
  EXPECT_EQ(done.focus, done.copied[0].outputPath);

  ASSERT_EQ(done.present.size(), 2u);  // Front.PSD, and the design already inside the library
  EXPECT_EQ(done.present[0].outputPath, (lib.root / "Mockups/Tees/Front.psd").string());
  EXPECT_TRUE(done.present[0].skipped);
  EXPECT_EQ(done.present[1].outputPath, (lib.root / "Designs/Mine/mine.png").string());

  // inner.png and loose.png are refused for the same reason. The first was only found in the
  // selected folder and is ignored; the second was named in the request and fails.
  ASSERT_EQ(done.ignored.size(), 1u);
  EXPECT_EQ(done.ignored[0].path, (lib.drop / "inner.png").string());
  EXPECT_EQ(done.ignored[0].message, kNotAPsdMockup);
  ASSERT_EQ(done.failures.size(), 1u);
  EXPECT_EQ(done.failures[0].inputPath, (lib.dir / "loose.png").string());
  EXPECT_EQ(done.failures[0].message, kNotAPsdMockup);
}

TEST(RunImport, WithoutTargetEveryFileGoesToItsLibraryAndUnsupportedFilesFail) {
  ImportLibrary lib;
  write(lib.drop / "notes.txt", "text");
  // The empty braces give hooks without functions, so the import must run without calling either
  // one.
  const auto outcome = run_import({lib.root.string(), {lib.drop.string()}, std::nullopt}, {});
  ASSERT_TRUE(outcome) << outcome.error();
  const ImportOutcome& done = outcome.value();
  ASSERT_EQ(done.copied.size(), 2u);  // Mug.psd to Mockups, inner.png to Designs
  std::vector<std::string> targets = {done.copied[0].target, done.copied[1].target};
  // Sorted because the order in which the folder's files are planned is not part of this check.
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"designs", "mockups"}));
  EXPECT_TRUE(done.ignored.empty());
  // notes.txt was only found in the folder, yet it fails: nothing is ignored unless a target was
  // chosen.
  ASSERT_EQ(done.failures.size(), 1u);
  EXPECT_EQ(done.failures[0].message.rfind("Unsupported file type", 0), 0u);
}

TEST(RunImport, RefusesWithoutLibraryRootAndStopsWhenAsked) {
  // Two spaces trim to nothing, so the call ends before the source path is looked at.
  EXPECT_EQ(run_import({"  ", {"/x.png"}, std::nullopt}, {}).error(), kNoLibraryRoot);

  ImportLibrary lib;
  ImportHooks hooks;
  // The hook is asked before the first copy, so Mug.psd is planned but never written.
  hooks.stopped = [] { return true; };
  const auto outcome = run_import({lib.root.string(), {lib.drop.string()}, "mockup-psds"}, hooks);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome.value().stopped);
  EXPECT_TRUE(outcome.value().copied.empty());
  // Planning alone must not leave a folder named after the source in the library.
  EXPECT_FALSE(fs::exists(lib.root / "Mockups/drop"));
}

}  // namespace
}  // namespace quillmere::automation
