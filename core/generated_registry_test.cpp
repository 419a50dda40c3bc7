/*
 * Exercises the registry against real temporary folders, and the completeness check on byte
 * strings in memory. Each registry test starts from an empty data folder, so the exact file text,
 * listing order and warnings can be compared. The image builders supply whole files, which the
 * tests then cut, extend or mislabel to reach the rejecting branches.
 */
#include "core/generated_registry.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fs_paths.hpp"
#include "core/test_support/image_bytes.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

void write(const fs::path& path, const std::string& bytes) {
  // Creating the parents lets a test name a nested file such as "set/new.JPG" directly.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void set_time(const fs::path& path, int seconds) {
  // Times lie about an hour back, so the small offsets do not reach into the future. The clock is
  // read on every call, so equal offsets can still differ slightly.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(seconds));
}

TEST(GeneratedRegistry, RemembersExactTextsOnce) {
  test::TempDir data;
  ASSERT_TRUE(remember_generated_root(data.path(), "   ").ok());
  // Blank text succeeds without even creating the registry file.
  EXPECT_FALSE(fs::exists(generated_roots_file(data.path())));
  ASSERT_TRUE(remember_generated_root(data.path(), "/out/a").ok());
  ASSERT_TRUE(remember_generated_root(data.path(), "/out/a").ok());
  // A trailing slash makes a different text, so this becomes a second entry, while the repeated
  // "/out/a" above does not.
  ASSERT_TRUE(remember_generated_root(data.path(), "/out/a/").ok());
  // The text is not trimmed before it is checked: the leading space makes the first character
  // something other than "/", and the folder is refused.
  ASSERT_TRUE(remember_generated_root(data.path(), " /out/b").ok() == false);
  EXPECT_EQ(test::read_file(generated_roots_file(data.path())), R"(["/out/a","/out/a/"])");
  EXPECT_EQ(remember_generated_root(data.path(), "relative/out").error(), "Output folder must be an absolute path");
  EXPECT_TRUE(is_generated_root(data.path(), "/out/a").value());
  EXPECT_FALSE(is_generated_root(data.path(), "/out/A").value());
  EXPECT_FALSE(is_generated_root(data.path(), "  ").value());
}

// The registry is the application's own list: an unreadable one never blocks
// saving the settings. It is kept aside beside the new list.
TEST(GeneratedRegistry, AMalformedRegistryIsKeptAsideAndTheListStartsAfresh) {
  // One input for each way to be unreadable: a syntax error, valid JSON that is not an array, and
  // an array with an item that is not a string.
  for (const std::string bad : {"[\"/a\",", "{\"a\":1}", "[1]"}) {
    test::TempDir data;
    write(generated_roots_file(data.path()), bad);
    ASSERT_TRUE(remember_generated_root(data.path(), "/out").ok()) << bad;
    EXPECT_EQ(test::read_file(generated_roots_file(data.path())), R"(["/out"])");
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(data.path()))
      if (entry.path().filename().string().rfind("generated-roots.json.corrupt-", 0) == 0)
        kept.push_back(test::read_file(entry.path()));
    // Comparing the whole vector checks both that exactly one file was kept and that its bytes are
    // unchanged.
    EXPECT_EQ(kept, std::vector<std::string>{bad});
  }
}

TEST(GeneratedRegistry, CompletenessByFirstAndLastBytes) {
  struct Case {
    const char* name;
    ImageKind kind;
    std::string bytes;
    bool complete;
  };
  std::string webp_off_by_one = test::complete_webp();
  // The extra byte raises the file size while the length stored in the RIFF header stays the same,
  // so the two no longer agree.
  webp_off_by_one.push_back('x');
  std::string png_cut = test::complete_png();
  png_cut.pop_back();
  const Case cases[] = {
      {"png", ImageKind::Png, test::complete_png(), true},
      {"png cut short", ImageKind::Png, png_cut, false},
      {"png of 20 bytes", ImageKind::Png, test::complete_png(0), false},
      {"jpeg", ImageKind::Jpeg, test::complete_jpeg(), true},
      {"jpeg without end marker", ImageKind::Jpeg, test::complete_jpeg() + "x", false},
      {"jpeg named as png", ImageKind::Png, test::complete_jpeg(), false},
      {"webp", ImageKind::Webp, test::complete_webp(), true},
      {"webp size off by one", ImageKind::Webp, webp_off_by_one, false},
      {"empty", ImageKind::Jpeg, "", false},
  };
  for (const auto& c : cases) {
    const std::string_view bytes = c.bytes;
    // Clips as check_image does, so the empty case passes two empty views instead of reading out
    // of range.
    const std::size_t take = std::min<std::size_t>(12, bytes.size());
    EXPECT_EQ(image_looks_complete(c.kind, bytes.substr(0, take), bytes.substr(bytes.size() - take), bytes.size()),
              c.complete)
        << c.name;
  }
}

TEST(GeneratedRegistry, ListsFinishedImagesUnderEveryFolderNewestFirst) {
  test::TempDir data, scratch;
  // The listing reports canonical paths, so the expected ones are canonical too; otherwise a
  // temporary folder reached through a link would not compare equal.
  const fs::path first = fs::canonical(scratch.path()) / "first";
  const fs::path second = fs::canonical(scratch.path()) / "second";
  write(first / "old.png", test::complete_png());
  write(first / "set/new.JPG", test::complete_jpeg());
  write(first / "cut.png", test::complete_png().substr(0, 30));
  // Neither this name nor notes.txt has an image extension, so both must be missing from the files
  // and from the warnings.
  write(first / ".quillmere-1-2.partial", "partial");
  write(first / "notes.txt", "text");
  write(second / "b.webp", test::complete_webp());
  write(second / "a.webp", test::complete_webp());
  set_time(first / "old.png", 0);
  set_time(first / "set/new.JPG", 100);
  set_time(second / "b.webp", 50);
  // Stamped after b.webp with the same offset, a.webp is equally old or slightly newer. It sorts
  // first either way, by path or by time.
  set_time(second / "a.webp", 50);
  ASSERT_TRUE(remember_generated_root(data.path(), first.string()).ok());
  // This folder is registered but not created; it must yield a warning and leave the rest of the
  // listing intact.
  ASSERT_TRUE(remember_generated_root(data.path(), (scratch / "deleted").string()).ok());

  auto listing = list_generated_files(data.path(), second.string());
  ASSERT_TRUE(listing.ok()) << listing.error();
  std::vector<std::string> names, folders;
  for (const auto& file : listing.value().files) {
    names.push_back(file.name);
    folders.push_back(file.folder);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"new.JPG", "a.webp", "b.webp", "old.png"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"set", "", "", ""}));
  EXPECT_EQ(listing.value().files[0].root, first.string());
  EXPECT_EQ(listing.value().files[0].path, (first / "set/new.JPG").string());
  EXPECT_EQ(listing.value().roots,
            (std::vector<std::string>{first.string(), (scratch / "deleted").string(), second.string()}));
  // Warnings follow the order of registration: first is walked before the missing folder, and
  // second adds none.
  EXPECT_EQ(listing.value().warnings,
            (std::vector<std::string>{(first / "cut.png").string() + ": incomplete or unsupported image",
                                      (scratch / "deleted").string() + ": No such file or directory"}));
  // rfind at position 0 works as a prefix test. It shows that keys keep insertion order, since
  // sorted keys would start with "folder".
  EXPECT_EQ(to_json(listing.value().files[1]).dump().rfind(R"({"path":")", 0), 0u);
}

TEST(GeneratedRegistry, AnEmptyOutputRootListsWithoutRegistering) {
  test::TempDir data;
  // The empty root is ignored as blank rather than refused, so the listing succeeds with no
  // folders; a relative root still fails the whole call.
  auto listing = list_generated_files(data.path(), "");
  ASSERT_TRUE(listing.ok());
  EXPECT_TRUE(listing.value().roots.empty());
  EXPECT_FALSE(fs::exists(generated_roots_file(data.path())));
  EXPECT_EQ(list_generated_files(data.path(), "rel").error(), "Output folder must be an absolute path");
}

TEST(GeneratedRegistry, DeletesOnlyInsideRegisteredFolders) {
  test::TempDir data, out;
  write(out / "a.png", test::complete_png());
  // The same call is made before and after registration, so the registry entry alone decides
  // between refusal and deletion.
  auto refused = delete_generated_file(data.path(), out.path().string(), (out / "a.png").string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Output folder is not a saved output folder");
  EXPECT_TRUE(fs::exists(out / "a.png"));
  ASSERT_TRUE(remember_generated_root(data.path(), out.path().string()).ok());
  ASSERT_TRUE(delete_generated_file(data.path(), out.path().string(), (out / "a.png").string()).ok());
  EXPECT_FALSE(fs::exists(out / "a.png"));
}

}  // namespace
}  // namespace quillmere
