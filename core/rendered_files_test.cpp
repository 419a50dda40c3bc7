/*
 * Checks the three jobs around rendered output: decoding a framed write, placing or deleting files
 * under an output root, and saving to a path the user picked. Most tests are tables of inputs with
 * the exact error text or resulting name, run against a fresh temporary folder. Refusals are
 * followed by a look at the disk, since a refused call must not have created or removed anything
 * either. One test runs many writers at once to exercise the lock that covers picking a name and
 * publishing the file.
 */
#include "core/rendered_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "core/fs_paths.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

// The length is passed separately from the content so that a case can announce a header longer
// than what follows. The low byte goes first: 0x0102 becomes 02 01 00 00.
std::string frame(std::uint32_t header_length, std::string_view rest) {
  std::string body(4, '\0');
  for (int i = 0; i < 4; ++i) body[i] = static_cast<char>((header_length >> (8 * i)) & 0xff);
  return body + std::string(rest);
}

std::string frame_for(const std::string& header, const std::string& payload) {
  return frame(static_cast<std::uint32_t>(header.size()), header + payload);
}

// Directory iteration has no defined order; going through a set sorts the names, so results can be
// compared with a fixed list. Subfolders are listed by name but not entered.
std::vector<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return {names.begin(), names.end()};
}

TEST(RenderedFrame, Decoding) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty: decodes
  };
  // The length cases sit on the edges of the size check. Length 3 with "{}" needs 4 + 3 = 7 bytes
  // and has 6. Length 0xffffffff works only because the decoder adds in 64 bits: in 32 bits, 4 +
  // 0xffffffff would wrap to 3 and the frame would pass as complete.
  const Case cases[] = {
      {"empty", "", "Rendered file frame is too short"},
      {"three bytes", std::string(3, '\0'), "Rendered file frame is too short"},
      {"length 0, no header", frame(0, ""),
       "Rendered file frame header is invalid: parse error at line 1, column 1: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"length one past the end", frame(3, "{}"), "Rendered file frame header is truncated"},
      {"length beyond 2^31", frame(0xffffffffu, "{}"), "Rendered file frame header is truncated"},
      {"missing relativePath", frame_for(R"({"outputRoot":"/o"})", ""),
       "Rendered file frame header is invalid: missing field `relativePath`"},
      {"number for a path", frame_for(R"({"outputRoot":"/o","relativePath":3})", ""),
       "Rendered file frame header is invalid: invalid type for field `relativePath`: expected a string"},
      {"not an object", frame_for("[]", ""), "Rendered file frame header is invalid: expected a JSON object"},
      {"more than white space after the object", frame_for(R"({"outputRoot":"/o","relativePath":"a"} x)", ""),
       "Rendered file frame header is invalid: parse error at line 1, column 40: syntax error while "
       "parsing value - invalid literal; last read: '\"a\"} x'; expected end of input"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_rendered_frame(c.body);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error(), c.error) << c.name;
  }

  // An unknown key and white space inside the announced header length are both accepted. The body
  // is a named variable because the decoded payload is a view into it and is read further down.
  const std::string body = frame_for(R"({"outputRoot":"/o","relativePath":"a.png","extra":1}  )", "\x89PNG");
  auto decoded = decode_rendered_frame(body);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().outputRoot, "/o");
  EXPECT_EQ(decoded.value().relativePath, "a.png");
  EXPECT_EQ(decoded.value().payload, "\x89PNG");
  // Here the frame is a temporary, so the payload view is valid only within this one statement. A
  // frame that ends with its header yields an empty payload, not an error.
  EXPECT_EQ(decode_rendered_frame(frame_for(R"({"outputRoot":"/o","relativePath":"a"})", "")).value().payload, "");
}

TEST(RenderedFiles, DuplicateNamesNeverOverwrite) {
  test::TempDir out;
  const std::string root = out.path().string();
  struct Case {
    std::string relative;
    std::string written;  // relative to the root
  };
  // The rows depend on their order, as each write stays on disk for the next. The number goes
  // before the last extension only, hence "archive.tar-2.gz", and a bare final dot counts as an
  // extension that is dropped once a number is added. "sub/./deep//x.jpg" loses its "." and empty
  // pieces, so the row after it collides with the same file.
  const Case cases[] = {
      {"mockup.png", "mockup.png"},
      {"mockup.png", "mockup-2.png"},
      {"mockup.png", "mockup-3.png"},
      {"notes", "notes"},
      {"notes", "notes-2"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"archive.tar.gz", "archive.tar-2.gz"},
      {"sub/./deep//x.jpg", "sub/deep/x.jpg"},
      {"sub/deep/x.jpg", "sub/deep/x-2.jpg"},
      {"trailing.", "trailing."},
      {"trailing.", "trailing-2"},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Each row writes its own text, so reading it back proves that this write, not an earlier one,
    // produced the file.
    const std::string bytes = "file " + std::to_string(index++);
    auto written = write_rendered_bytes(root, c.relative, bytes);
    ASSERT_TRUE(written.ok()) << c.relative << ": " << written.error();
    EXPECT_EQ(written.value(), (out.path() / c.written).string()) << c.relative;
    EXPECT_EQ(test::read_file(out.path() / c.written), bytes) << c.relative;
  }
  for (const auto& name : names_in(out.path())) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
}

TEST(RenderedFiles, RefusedPathsLeaveTheDiskUnchanged) {
  test::TempDir scratch;
  const fs::path root = scratch / "out";
  fs::create_directories(root / "inner");
  fs::create_directories(scratch / "elsewhere");
  // By its text, a path through this link lies inside the root; only resolving the link shows that
  // it leads out.
  fs::create_symlink(scratch / "elsewhere", root / "linked");
  std::ofstream(scratch / "a-file") << "x";
  struct Case {
    std::string root;
    std::string relative;
    std::string error;
  };
  // An empty relative path stands for the root itself. As that exists, the free name lands beside
  // it and is refused as an escape. For "linked/new/x.png" the folder "new" does not exist, so the
  // writer climbs to "linked", resolves it and stops before making any folder.
  const Case cases[] = {
      {root.string(), "../x.png", "Rendered file path contains unsafe components"},
      {root.string(), "inner/../../x.png", "Rendered file path contains unsafe components"},
      {root.string(), "./x.png", "Rendered file path contains unsafe components"},
      {root.string(), "inner/..", "Rendered file path contains unsafe components"},
      {root.string(), "inner/.", "Rendered file path contains unsafe components"},  // a folder, not a file
      {root.string(), "inner/", "Rendered file path contains unsafe components"},
      {"relative/out", "x.png", "Output folder must be an absolute path"},
      {root.string(), "/etc/x.png", "Rendered file path must be relative"},
      {root.string(), "", "Rendered file path escapes output root"},
      {root.string(), "linked/x.png", "Rendered file parent escapes output root"},
      {root.string(), "linked/new/x.png", "Rendered file parent escapes output root"},
      {"  \t", "x.png", "Output root is required"},
      {(scratch / "a-file").string(), "x.png", "Output root is not a directory"},
  };
  for (const auto& c : cases) {
    auto written = write_rendered_bytes(c.root, c.relative, "bytes");
    ASSERT_FALSE(written.ok()) << c.relative;
    EXPECT_EQ(written.error(), c.error) << c.relative;
  }
  // Stays empty only if the link was checked before folders were created, not merely before the
  // file was written.
  EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
  EXPECT_EQ(names_in(root), (std::vector<std::string>{"inner", "linked"}));
  EXPECT_TRUE(fs::is_empty(root / "inner"));
}

TEST(RenderedFiles, RootIsCreatedAndReturnedCanonical) {
  test::TempDir scratch;
  fs::create_directories(scratch / "real");
  fs::create_symlink(scratch / "real", scratch / "via-link");
  // The root is given through a link and the payload is empty: the returned path must name the
  // real folder, and a file of zero bytes must still be published.
  auto written = write_rendered_bytes((scratch / "via-link").string(), "a/b.webp", "");
  ASSERT_TRUE(written.ok()) << written.error();
  // The temporary folder may itself be reached through a link, so the expected path is resolved
  // too.
  EXPECT_EQ(written.value(), (fs::canonical(scratch.path()) / "real/a/b.webp").string());
  EXPECT_EQ(fs::file_size(scratch / "real/a/b.webp"), 0u);

  written = write_rendered_bytes((scratch / "new/root").string(), "x.png", "x");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(fs::is_regular_file(scratch / "new/root/x.png"));
}

TEST(RenderedFiles, ConcurrentWritersGetDistinctFiles) {
  test::TempDir out;
  // 8 threads with 40 writes each make 320 files, all asking for the same name.
  constexpr int kThreads = 8, kEach = 40;
  std::vector<std::thread> writers;
  // Sized up front, so each thread appends only to its own inner list and no lock is needed here.
  std::vector<std::vector<std::string>> paths(kThreads);
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto written = write_rendered_bytes(out.path().string(), "same/render.png", std::to_string(t));
        // A failed assertion returns from this lambda only; the other threads go on, and the
        // totals below then fall short.
        ASSERT_TRUE(written.ok()) << written.error();
        paths[t].push_back(written.value());
      }
    });
  for (auto& writer : writers) writer.join();
  std::set<std::string> distinct;
  for (const auto& list : paths) distinct.insert(list.begin(), list.end());
  // Distinct returned paths alone would not prove that each file exists, so the folder is counted
  // as well.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(names_in(out / "same").size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(RenderedFiles, Deleting) {
  test::TempDir scratch;
  const fs::path root = scratch / "out";
  fs::create_directories(root / "folder");
  std::ofstream(root / "a.png") << "a";
  std::ofstream(scratch / "outside.png") << "o";
  // Links inside the output root are never followed to what they point at.
  fs::create_symlink(scratch / "outside.png", root / "link.png");
  // Points at the parent of the root, so "linked/outside.png" looks inside by its text but
  // resolves to a file outside.
  fs::create_symlink(scratch.path(), root / "linked");
  struct Case {
    std::string root;
    std::string path;
    std::string error;
  };
  // Deletion resolves the folder part and leaves the last name as it is. So
  // "folder/../../outside.png" resolves to the scratch folder and counts as an escape, while
  // "link.png" stays inside the root and is refused because the entry is a link, not a regular
  // file.
  const Case cases[] = {
      {" ", (root / "a.png").string(), "Output root is required"},
      {(scratch / "missing").string(), (root / "a.png").string(),
       "Output root is unavailable: No such file or directory"},
      {root.string(), (root / "gone.png").string(), "Rendered file is unavailable: No such file or directory"},
      {root.string(), (scratch / "outside.png").string(), "Rendered file path escapes output root"},
      {root.string(), (root / "folder/../../outside.png").string(), "Rendered file path escapes output root"},
      {root.string(), (root / "folder").string(), "Rendered file path is not a file"},
      {root.string(), (root / "link.png").string(), "Rendered file path is not a file"},
      {root.string(), (root / "linked/outside.png").string(), "Rendered file path escapes output root"},
  };
  for (const auto& c : cases) {
    auto deleted = delete_rendered_file(c.root, c.path);
    ASSERT_FALSE(deleted.ok()) << c.path;
    EXPECT_EQ(deleted.error(), c.error) << c.path;
  }
  EXPECT_TRUE(fs::exists(scratch / "outside.png"));
  // The first two rows named this same file with a bad root; deleting it now also shows that those
  // refusals left it in place.
  ASSERT_TRUE(delete_rendered_file(root.string(), (root / "a.png").string()).ok());
  EXPECT_FALSE(fs::exists(root / "a.png"));
  EXPECT_TRUE(fs::exists(root / "folder"));
}

// Unlike writes under an output root, this call replaces an existing file and does not create
// missing folders.
TEST(RenderedFiles, WriteFileAtAPathTheUserChose) {
  test::TempDir scratch;
  std::ofstream(scratch / "existing.psd") << "old";
  ASSERT_TRUE(write_file_at_path((scratch / "existing.psd").string(), "new").ok());
  EXPECT_EQ(test::read_file(scratch / "existing.psd"), "new");
  struct Case {
    std::string path;
    std::string error;
  };
  // A bare file name is refused because it has no parent folder, rather than being placed in the
  // current directory.
  const Case cases[] = {
      {"   ", "Save path is required"},
      {scratch.path().string(), "Save path is a directory"},
      {"name-only.png", "Save path has no parent folder"},
      {(scratch / "missing/x.png").string(), "Save folder does not exist"},
  };
  for (const auto& c : cases) {
    auto written = write_file_at_path(c.path, "x");
    ASSERT_FALSE(written.ok()) << c.path;
    EXPECT_EQ(written.error(), c.error) << c.path;
  }
}

}  // namespace
}  // namespace quillmere
