/*
 * Checks the exact text of both JSON forms, the handling of bad UTF-8, and writing to disk, where
 * a second write must leave nothing of the first and a failure must name its target.
 */
#include "core/json_document.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

TEST(JsonDocument, PrettyFormKeepsDeclaredOrderWithoutFinalNewline) {
  Json record = Json::object();
  record["libraryRoot"] = "/lib";
  record["outputRoot"] = "";
  record["exportDpi"] = 72;
  record["flags"] = Json::array({true, nullptr});
  record["empty"] = Json::object();
  EXPECT_EQ(to_pretty_json(record),
            "{\n"
            "  \"libraryRoot\": \"/lib\",\n"
            "  \"outputRoot\": \"\",\n"
            "  \"exportDpi\": 72,\n"
            "  \"flags\": [\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": {}\n"
            "}");
  EXPECT_EQ(to_compact_json(record),
            R"({"libraryRoot":"/lib","outputRoot":"","exportDpi":72,"flags":[true,null],"empty":{}})");
}

TEST(JsonDocument, InvalidUtf8IsReplacedNotThrown) {
  // The byte FF never occurs in UTF-8, so it becomes EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(to_compact_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

TEST(JsonDocument, WriteCreatesFoldersAndTruncates) {
  test::TempDir dir;
  const auto target = dir / "deep/er/settings.json";
  ASSERT_TRUE(write_json_document(target, Json::array({1, 2, 3})).ok());
  // The second document is shorter than the first, so leftover text would show up after "[]".
  ASSERT_TRUE(write_json_document(target, Json::array()).ok());
  EXPECT_EQ(test::read_file(target), "[]");
}

TEST(JsonDocument, WriteFailureNamesTheFile) {
  test::TempDir dir;
  const auto blocker = dir / "file";
  ASSERT_TRUE(write_json_document(blocker, Json::object()).ok());
  // The parent here is a regular file, so the folder cannot be created, whatever the user's
  // permissions.
  auto result = write_json_document(blocker / "settings.json", Json::object());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Failed to write '" + (blocker / "settings.json").string() + "': ", 0), 0u)
      << result.error();
}

}  // namespace
}  // namespace quillmere
