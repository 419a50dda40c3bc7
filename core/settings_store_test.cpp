/*
 * Runs the settings store against real files in fresh temporary folders, so no test sees what
 * another has left. The usual path is to place JSON on disk, call the store, then check both the
 * returned value and the bytes or folders left behind. Together the tests pin down the stored
 * text, the move from older settings versions, the exact error sentences, and the rule that a
 * refused read or write leaves the settings file as it was.
 */
#include "core/settings_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fs_paths.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

// Key order, two-space indent and the lack of a final newline all matter here, because the
// round-trip test compares the rewritten file with this text byte for byte. A change to the stored
// layout has to be made here as well.
const char* kVersion2 = R"({
  "libraryRoot": "/lib",
  "settingsVersion": 2,
  "outputRoot": "",
  "defaultExportFormatId": "etsy-jpg-300",
  "exportDpi": "300",
  "defaultAlignment": "top",
  "renderConcurrency": "auto",
  "previewQuality": "fast",
  "mockupViewMode": "list",
  "designViewMode": "grid"
})";

// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// the store under test opens it.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SettingsStore, NoFileReadsAsNothingAndCreatesNothing) {
  test::TempDir data;
  // The folder "app" is never made by the test, so its absence after the read shows that reading
  // alone creates nothing.
  auto settings = read_settings(data / "app");
  ASSERT_TRUE(settings.ok());
  EXPECT_FALSE(settings.value().has_value());
  EXPECT_FALSE(fs::exists(data / "app"));

  auto library = prepare_default_library_root(data / "app");
  ASSERT_TRUE(library.ok());
  EXPECT_EQ(library.value(), (data / "app/Library").string());
  for (const char* folder : {"Mockups", "Designs", "Mockup images"})
    EXPECT_TRUE(fs::is_directory(data / "app/Library" / folder)) << folder;
}

TEST(SettingsStore, CurrentVersionRoundTripsByteForByte) {
  test::TempDir data;
  write(data / "settings.json", kVersion2);
  auto settings = read_settings(data.path());
  ASSERT_TRUE(settings.ok()) << settings.error();
  // The text "300" must not turn into the number 300, or the file could not come back unchanged.
  EXPECT_EQ(settings.value()->exportDpi, "300");  // any JSON value is kept as stored
  // Uses the plain file writer rather than write_settings, so only the JSON conversion and the
  // file itself are exercised, without library folders or output roots.
  ASSERT_TRUE(write_settings_file(data.path(), *settings.value()).ok());
  EXPECT_EQ(test::read_file(data / "settings.json"), kVersion2);
}

TEST(SettingsStore, OlderVersionsMoveToTheDefaultLibrary) {
  // Each entry is spliced into the record between two keys, so an entry that sets a version has to
  // carry its own trailing comma.
  for (const char* version : {"", R"("settingsVersion": 1,)", R"("settingsVersion": 0,)"}) {
    test::TempDir data;
    write(data / "settings.json", std::string(R"({"libraryRoot": "/elsewhere",)") + version +
                                      R"("outputRoot": "/out", "defaultExportFormatId": "x",
                                         "renderConcurrency": 4, "previewQuality": "fast"})");
    auto settings = read_settings(data.path());
    ASSERT_TRUE(settings.ok()) << settings.error();
    // The stored "/elsewhere" is dropped, not carried over: a record older than version 2 ends up
    // at the default library whatever root it named.
    EXPECT_EQ(settings.value()->libraryRoot, (data / "Library").string());
    EXPECT_EQ(settings.value()->settingsVersion, 2u);
    EXPECT_TRUE(fs::is_directory(data / "Library/Mockups"));
    // Parses the file again because the returned value alone would not show that the migration was
    // also saved.
    const Json stored = Json::parse(test::read_file(data / "settings.json"));
    EXPECT_EQ(stored["settingsVersion"], 2);
    EXPECT_EQ(stored["libraryRoot"], (data / "Library").string());
    // Defaults filled for the optional keys.
    EXPECT_EQ(stored["exportDpi"], 72);
    EXPECT_EQ(stored["defaultAlignment"], "center");
    EXPECT_EQ(stored["mockupViewMode"], "grid");
    EXPECT_EQ(stored["designViewMode"], "grid");
  }
}

TEST(SettingsStore, BadFilesAreReportedAndNeverRewritten) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // The errors tell a missing key from one of the wrong type: a null library root counts as a
  // wrong type, and so does version -1, which does not fit an unsigned field. In the truncated
  // case the text is 15 characters long, so the parser reports the end of input at column 16.
  const Case cases[] = {
      {"missing renderConcurrency",
       R"({"libraryRoot":"","outputRoot":"","defaultExportFormatId":"","previewQuality":"fast"})",
       "missing field `renderConcurrency`"},
      {"missing previewQuality",
       R"({"libraryRoot":"","outputRoot":"","defaultExportFormatId":"","renderConcurrency":1})",
       "missing field `previewQuality`"},
      {"null library root",
       R"({"libraryRoot":null,"outputRoot":"","defaultExportFormatId":"","renderConcurrency":1,"previewQuality":"f"})",
       "invalid type for field `libraryRoot`: expected a string"},
      {"negative version",
       R"({"libraryRoot":"","settingsVersion":-1,"outputRoot":"","defaultExportFormatId":"","renderConcurrency":1,"previewQuality":"f"})",
       "invalid type for field `settingsVersion`: expected an unsigned 32-bit integer"},
      {"truncated", R"({"libraryRoot":)",
       "parse error at line 1, column 16: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal"},
  };
  for (const auto& c : cases) {
    test::TempDir data;
    write(data / "settings.json", c.text);
    auto settings = read_settings(data.path());
    ASSERT_FALSE(settings.ok()) << c.name;
    EXPECT_EQ(settings.error(), c.error) << c.name;
    // A corrupt file blocks saving too, and stays as it is.
    QuillmereSettings fresh;
    // Gives the one field without a usable default a value, so that the failure below comes from
    // the file on disk and not from the new settings.
    fresh.renderConcurrency = "auto";
    auto written = write_settings(data.path(), fresh);
    ASSERT_FALSE(written.ok()) << c.name;
    EXPECT_EQ(written.error(), c.error) << c.name;
    // Checked after both the failed read and the failed write, so neither may have touched the
    // file.
    EXPECT_EQ(test::read_file(data / "settings.json"), c.text) << c.name;
  }
}

TEST(SettingsStore, WritingCreatesLibraryFoldersAndRegistersOutputRoots) {
  test::TempDir data, scratch;
  QuillmereSettings settings;
  // The blanks around the path are deliberate: the folders are created under the trimmed path,
  // while the file keeps the text exactly as given, blanks included.
  settings.libraryRoot = "  " + (scratch / "lib").string() + " ";
  settings.settingsVersion = 2;
  settings.outputRoot = "/out/first";
  settings.renderConcurrency = "auto";
  ASSERT_TRUE(write_settings(data.path(), settings).ok());
  EXPECT_TRUE(fs::is_directory(scratch / "lib/Mockup images"));
  EXPECT_EQ(Json::parse(test::read_file(data / "settings.json"))["libraryRoot"], settings.libraryRoot);

  settings.outputRoot = "/out/second";
  ASSERT_TRUE(write_settings(data.path(), settings).ok());
  // The second write registers the previous root and the new one. "/out/first" was already listed
  // by the first write, yet it appears once, so registering a root again adds no duplicate.
  EXPECT_EQ(test::read_file(data / "generated-roots.json"), R"(["/out/first","/out/second"])");

  // This copy proves the order inside write_settings: the output root is checked before
  // settings.json is written, so a relative root fails with the old file intact.
  const std::string before = test::read_file(data / "settings.json");
  settings.outputRoot = "relative/out";
  EXPECT_EQ(write_settings(data.path(), settings).error(), "Output folder must be an absolute path");
  EXPECT_EQ(test::read_file(data / "settings.json"), before);

  settings.outputRoot = "";
  EXPECT_TRUE(write_settings(data.path(), settings).ok());
}

TEST(SettingsStore, PresetsKeepAbsentFlagsAbsent) {
  test::TempDir data;
  // Preset "a" leaves out every optional key and preset "b" sets most of them, so one round trip
  // covers both the filled-in defaults and the kept values.
  write(data / "export-formats.json",
        R"([{"id":"a","name":"A","extension":"jpg","dpi":300,"sizeMode":"mockup-original"},
            {"id":"b","name":"B","extension":"png","dpi":72,"sizeMode":"custom",
             "customSize":{"width":2000,"height":1000,"fit":"cover"},"compression":"high",
             "alignmentOverride":false,"dpiOverride":true}])");
  auto presets = read_export_formats(data.path());
  ASSERT_TRUE(presets.ok()) << presets.error();
  ASSERT_TRUE(write_export_formats(data.path(), *presets.value()).ok());
  const std::string written = test::read_file(data / "export-formats.json");
  const Json list = Json::parse(written);
  // The compact dump is compared as text, which also fixes the key order. An absent customSize
  // comes back as null, whereas the two override flags stay out of the record entirely.
  EXPECT_EQ(list[0].dump(),
            R"({"id":"a","name":"A","extension":"jpg","dpi":300,"sizeMode":"mockup-original","customSize":null,)"
            R"("compression":"none","pastingMode":"contentFit","alignment":"center"})");
  // An override stored as false must survive as false, since it differs from a flag that is
  // absent.
  EXPECT_EQ(list[1].dump(),
            R"({"id":"b","name":"B","extension":"png","dpi":72,"sizeMode":"custom",)"
            R"("customSize":{"width":2000,"height":1000,"fit":"cover"},"compression":"high",)"
            R"("pastingMode":"contentFit","alignment":"center","alignmentOverride":false,"dpiOverride":true})");
  // The file ends at the closing bracket, with no newline after it.
  EXPECT_EQ(written.back(), ']');

  write(data / "export-formats.json", "[]");
  // An empty list is a present value with no presets, unlike the missing file at the end of this
  // test, which gives no value at all.
  EXPECT_TRUE(read_export_formats(data.path()).value()->empty());
  write(data / "export-formats.json", R"([{"id":"a","name":"A","extension":"jpg","dpi":-1,"sizeMode":"x"}])");
  // Presets are counted from 1 in the error, so the first element of the array is "preset 1".
  EXPECT_EQ(read_export_formats(data.path()).error(),
            "preset 1: invalid type for field `dpi`: expected an unsigned 32-bit integer");
  test::TempDir empty;
  EXPECT_FALSE(read_export_formats(empty.path()).value().has_value());
}

}  // namespace
}  // namespace quillmere
