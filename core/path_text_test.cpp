/*
 * Checks the path helpers with tables of input and expected text, then file_status against a real
 * temporary folder. The tables hold the edge cases of the prefix, UTF-8 and component rules, so a
 * changed rule shows up as a named row or a printed path.
 */
#include "core/path_text.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

TEST(PathText, TextForms) {
  struct Case {
    const char* name;
    std::string path;
    std::string want;
  };
  // The literals are split after \xFF and \xBD because a hex escape takes in every hex digit that
  // follows, and "b" is one. E2 82 is a valid start cut short and gives one replacement; in ED A0
  // 80 the second byte is already out of range, so each byte fails alone and gives three.
  const Case cases[] = {
      {"plain path unchanged", "/Users/me/Mockups/a.psd", "/Users/me/Mockups/a.psd"},
      {"verbatim drive path loses the prefix", "\\\\?\\C:\\Mockups\\a.psd", "C:\\Mockups\\a.psd"},
      {"verbatim UNC path", "\\\\?\\UNC\\server\\share\\a.psd", "\\\\server\\share\\a.psd"},
      {"verbatim UNC in lower case", "\\\\?\\unc\\server\\share", "\\\\server\\share"},
      {"verbatim volume path unchanged", "\\\\?\\Volume{1234}\\a.psd", "\\\\?\\Volume{1234}\\a.psd"},
      {"drive without backslash unchanged", "\\\\?\\C:", "\\\\?\\C:"},
      {"invalid byte replaced",
       "/tmp/a\xFF"
       "b",
       "/tmp/a\xEF\xBF\xBD"
       "b"},
      {"truncated sequence replaced once", "/tmp/\xE2\x82", "/tmp/\xEF\xBF\xBD"},
      {"surrogate bytes replaced each", "/\xED\xA0\x80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"valid multibyte kept", "/tmp/caf\xC3\xA9 \xF0\x9F\x98\x80", "/tmp/caf\xC3\xA9 \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_text(c.path), c.want) << c.name;
}

TEST(PathText, FileNames) {
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"/", "Untitled"},
      {"", "Untitled"},
      {"/a/b.psd", "b.psd"},
      {"/a/b/", "b"},
      {"/a/b/.", "b"},
      {"/a/..", "Untitled"},
      {"relative.png", "relative.png"},
      {"/a/bad\xFFname.png", "Untitled"},
      {"/a/caf\xC3\xA9.png", "caf\xC3\xA9.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name(c.path), c.want) << "path: " << c.path;
}

TEST(PathText, FileStatusOfRealAndMissingFiles) {
  test::TempDir dir;
  const auto file = dir / "a.bin";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before its size is read.
  std::ofstream(file) << "12345";
  const FileStatus status = file_status(file);
  EXPECT_EQ(status.sizeBytes, 5u);
  // The bound also catches a unit mistake: the same time in seconds would be about a thousand
  // times smaller.
  EXPECT_GT(status.modifiedMs, 1'600'000'000'000);

  const FileStatus missing = file_status(dir / "missing");
  EXPECT_EQ(missing.sizeBytes, 0u);
  EXPECT_EQ(missing.modifiedMs, 0);
}

}  // namespace
}  // namespace quillmere
