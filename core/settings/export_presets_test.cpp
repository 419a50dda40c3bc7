/*
 * Exercises repairing, listing, validating and choosing export presets, largely through tables of
 * JSON fragments. Each fragment is laid over a base record, so a case names only the fields that
 * matter to it, and the expected side is often built the same way. Presets are often compared
 * whole through to_json, which also catches a change in a field the case did not mention. One test
 * goes through real files in a temporary directory; the others work on values in memory.
 */
#include "core/settings/export_presets.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

// The normalised form of {"id": "p", "name": "P"}.
Json plain_preset() {
  // Spells out the null customSize and both overrides because the text it is compared with
  // contains them as well.
  return Json::parse(R"({"id": "p", "name": "P", "extension": "jpg", "dpi": 72, "sizeMode": "mockup-original",
    "customSize": null, "compression": "none", "pastingMode": "contentFit", "alignment": "center",
    "alignmentOverride": false, "dpiOverride": false})");
}

// The base is taken by value, so the caller's record stays unchanged. Keys are replaced whole, not
// merged in depth: a customSize in the changes displaces the entire old one. A null in the changes
// is stored as null and does not remove the key, so {"name": null} tests a null name, not a
// missing one.
Json merged(Json base, const Json& changes) {
  for (const auto& [key, value] : changes.items()) base[key] = value;
  return base;
}

// Keeps the list order, so comparing the result checks the order as well as the ids.
std::vector<std::string> ids(const std::vector<ExportFormatPreset>& presets) {
  std::vector<std::string> list;
  for (const auto& preset : presets) list.push_back(preset.id);
  return list;
}

TEST(ExportPresets, EntryFieldsAreNormalised) {
  struct Case {
    const char* stored;   // laid over {"id": "p", "name": "P"}
    const char* changes;  // laid over the plain normalised preset
  };
  // Changes of "{}" mean that the stored values leave no trace in the result. The square sizes
  // probe both ends of the digit range: "1px" has too few and "123456px" too many, while "99999"
  // is the largest accepted. In the DPI rows, 299.5 rounds up to 300 and turns the override on,
  // whereas 72.4 rounds to 72 and leaves it off. A stored boolean wins over the derived value, but
  // "yes" is no boolean and is ignored.
  const Case cases[] = {
      // Size modes that spell a square.
      {R"({"sizeMode": "2000px"})",
       R"({"sizeMode": "custom", "customSize": {"width": 2000, "height": 2000, "fit": "contain"}})"},
      {R"({"sizeMode": "512 px", "customSize": {"width": 10, "height": 20, "fit": "cover"}})",
       R"({"sizeMode": "custom", "customSize": {"width": 512, "height": 512, "fit": "contain"}})"},
      {R"({"sizeMode": "99999"})",
       R"({"sizeMode": "custom", "customSize": {"width": 99999, "height": 99999, "fit": "contain"}})"},
      {R"({"sizeMode": "1px"})", "{}"},
      {R"({"sizeMode": "123456px"})", "{}"},
      {R"({"sizeMode": "2000 pixels"})", "{}"},
      {R"({"sizeMode": "2000PX"})", "{}"},
      // Custom sizes.
      {R"({"sizeMode": "custom", "customSize": {"width": 1200.4, "height": "800", "fit": "cover"}})",
       R"({"sizeMode": "custom", "customSize": {"width": 1200, "height": 800, "fit": "cover"}})"},
      {R"({"sizeMode": "custom", "customSize": {"width": 10, "height": 10, "fit": "stretch"}})",
       R"({"sizeMode": "custom", "customSize": {"width": 10, "height": 10, "fit": "contain"}})"},
      {R"({"sizeMode": "square", "customSize": {"width": 10, "height": 20}})",
       R"({"sizeMode": "custom", "customSize": {"width": 10, "height": 20, "fit": "contain"}})"},
      {R"({"sizeMode": "custom", "customSize": {"width": 0.4, "height": 20, "fit": "cover"}})", "{}"},
      {R"({"sizeMode": "custom", "customSize": null})", "{}"},
      {R"({"sizeMode": "custom"})", "{}"},
      {R"({"sizeMode": "mockup-original", "customSize": {"width": 10, "height": 20, "fit": "cover"}})", "{}"},
      {R"({"sizeMode": 7, "customSize": {"width": 10, "height": 20, "fit": "cover"}})", "{}"},
      // DPI and its override.
      {R"({"dpi": "300"})", R"({"dpi": 300, "dpiOverride": true})"},
      {R"({"dpi": 299.5})", R"({"dpi": 300, "dpiOverride": true})"},
      {R"({"dpi": 72.4})", R"({"dpi": 72})"},
      {R"({"dpi": 300, "dpiOverride": false})", R"({"dpi": 300})"},
      {R"({"dpi": 72, "dpiOverride": true})", R"({"dpiOverride": true})"},
      {R"({"dpi": 300, "dpiOverride": "yes"})", R"({"dpi": 300, "dpiOverride": true})"},
      {R"({"dpi": -5})", "{}"},
      {R"({"dpi": 0})", "{}"},
      {R"({"dpi": "high"})", "{}"},
      // Alignment and its override.
      {R"({"alignment": "top"})", R"({"alignment": "top", "alignmentOverride": true})"},
      {R"({"alignment": "top", "alignmentOverride": false})", R"({"alignment": "top"})"},
      {R"({"alignment": "center", "alignmentOverride": true})", R"({"alignmentOverride": true})"},
      {R"({"alignment": "middle"})", "{}"},
      // Closed lists.
      {R"({"extension": "jpeg", "compression": "very-high"})", R"({"extension": "jpeg", "compression": "very-high"})"},
      {R"({"extension": "webp", "compression": "low"})", R"({"extension": "webp", "compression": "low"})"},
      {R"({"extension": "gif", "compression": "ultra", "pastingMode": "stretch"})", "{}"},
      {R"({"extension": "PNG", "compression": null})", "{}"},
      // Names and ids.
      {R"({"id": " p ", "name": "  P  "})", "{}"},
      {R"({"id": "", "name": "  My Summer Sale! 2024 "})",
       R"({"id": "my-summer-sale-2024", "name": "My Summer Sale! 2024"})"},
      {R"({"id": "  ", "name": "***"})", R"({"id": "preset", "name": "***"})"},
      {R"({"id": "x1", "name": ""})", R"({"id": "x1", "name": "x1"})"},
      {R"({"id": "x1", "name": 12})", R"({"id": "x1", "name": "x1"})"},
  };
  for (const auto& c : cases) {
    // The base supplies an id and a name so that a case about another field is not dropped as
    // unusable; the cases about names and ids overwrite them.
    const Json stored = merged(Json::parse(R"({"id": "p", "name": "P"})"), Json::parse(c.stored));
    const std::optional<ExportFormatPreset> preset = normalize_export_preset(stored);
    // Stops the test before an empty optional would be dereferenced below.
    ASSERT_TRUE(preset.has_value()) << c.stored;
    // Comparing whole records also fails when an unnamed field changes, for instance when a dpi of
    // 300 switches dpiOverride on.
    EXPECT_EQ(to_json(*preset).dump(), merged(plain_preset(), Json::parse(c.changes)).dump()) << c.stored;
  }
}

TEST(ExportPresets, UnusableEntriesAreDroppedAndRepeatedIdsReplaced) {
  // The first seven entries are unusable: five are not objects or are empty, one has only blanks,
  // and one has an id and a name that are not text.
  const Json stored = Json::parse(R"([
    5, null, "preset", [], {}, {"id": " ", "name": "  "}, {"id": 3, "name": null},
    {"id": "summer-sale", "name": "Summer Sale"},
    {"id": "summer-sale", "name": "Summer sale!"},
    {"id": "summer-sale", "name": "Winter"},
    {"id": "summer-sale", "name": "Summer Sale"},
    {"name": "Summer sale"},
    {"id": "winter", "name": "Other"},
    {"id": "", "name": "A very long preset name that goes on and on until it passes the cut"},
    {"id": "a-very-long-preset-name-that-goes-on-and-on-unti", "name": "A very long preset name that goes on and on until it passes the cut"}
  ])");
  // "Summer sale!" and the second "Summer Sale" both reduce to "summer-sale" and take -2 and -3;
  // the entry without an id takes -4. "Winter" gets "winter", which pushes the later entry stored
  // under that id to "other". The long name is cut to 48 characters, and its repeat gets "-2"
  // after the cut, making 50.
  EXPECT_EQ(ids(normalize_export_presets(stored)),
            (std::vector<std::string>{"summer-sale", "summer-sale-2", "winter", "summer-sale-3", "summer-sale-4",
                                      "other", "a-very-long-preset-name-that-goes-on-and-on-unti",
                                      "a-very-long-preset-name-that-goes-on-and-on-unti-2"}));
  // The comma and the three blanks form one run and give a single dash; the outer dashes are
  // removed.
  EXPECT_EQ(preset_id_from_name("  --Hello,   World--  "), "hello-world");
  // Each accented letter is two bytes outside a-z and becomes one dash. The blank and the letter
  // after it share a dash, and the leading one is dropped.
  EXPECT_EQ(preset_id_from_name("Ünïcode Ñame"), "n-code-ame");
  // The cut comes after the ends are trimmed and may leave a "-" at the end.
  EXPECT_EQ(preset_id_from_name(std::string(47, 'a') + " b"), std::string(47, 'a') + "-");
}

TEST(ExportPresets, UntouchedEarlierBuiltinsBecomeTheCurrentOnes) {
  // The first entry has no dpiOverride and the second no pastingMode, so they match the earlier
  // built-ins only once normalised. The third differs in its compression and the fourth in its
  // override, besides repeating an id, so both must survive.
  const Json stored = Json::parse(R"([
    {"id": "etsy-jpg-300", "name": "Etsy JPG 300 DPI", "extension": "jpg", "dpi": 300,
     "sizeMode": "mockup-original", "customSize": null, "compression": "none", "pastingMode": "contentFit",
     "alignment": "center"},
    {"id": "amazon-png-300", "name": "Amazon PNG 300 DPI", "extension": "png", "dpi": 300,
     "sizeMode": "mockup-original", "compression": "none", "alignment": "center",
     "alignmentOverride": false, "dpiOverride": true},
    {"id": "etsy-jpg-300", "name": "Etsy JPG 300 DPI", "extension": "jpg", "dpi": 300,
     "sizeMode": "mockup-original", "compression": "low", "alignment": "center"},
    {"id": "amazon-png-300", "name": "Amazon PNG 300 DPI", "extension": "png", "dpi": 300,
     "sizeMode": "mockup-original", "compression": "none", "alignment": "center", "dpiOverride": false}
  ])");
  const std::vector<ExportFormatPreset> presets = normalize_export_presets(stored);
  ASSERT_EQ(presets.size(), 4u);
  const std::vector<ExportFormatPreset> builtins = builtin_export_presets();
  EXPECT_EQ(to_json(presets[0]), to_json(builtins[0]));
  EXPECT_EQ(to_json(presets[1]), to_json(builtins[1]));
  EXPECT_EQ(presets[0].name, "Preset 1");
  // The override went off with the migration, so the setting of 150 is used and not the old 300.
  EXPECT_EQ(effective_dpi(presets[0], 150), 150u);
  // Changed copies stay as they are (the repeated ids renamed).
  EXPECT_EQ(presets[2].name, "Etsy JPG 300 DPI");
  // The new id is made from the preset's name, which is why it is not "etsy-jpg-300-2".
  EXPECT_EQ(presets[2].id, "etsy-jpg-300-dpi");
  EXPECT_EQ(presets[2].compression, "low");
  EXPECT_EQ(presets[2].dpi, 300u);
  EXPECT_EQ(presets[3].name, "Amazon PNG 300 DPI");
  // The field is an optional, so an unset value would fail here just as true would.
  EXPECT_EQ(presets[3].dpiOverride, false);
}

TEST(ExportPresets, EmptyOrUnusableListsGiveTheBuiltins) {
  const std::vector<ExportFormatPreset> builtins = builtin_export_presets();
  // Written out in full so that a changed built-in shows up here; the checks below compare the
  // built-ins only with themselves.
  EXPECT_EQ(to_json(builtins), Json::parse(R"([
    {"id": "etsy-jpg-300", "name": "Preset 1", "extension": "jpg", "dpi": 72, "sizeMode": "mockup-original",
     "customSize": null, "compression": "none", "pastingMode": "contentFit", "alignment": "center",
     "alignmentOverride": false, "dpiOverride": false},
    {"id": "amazon-png-300", "name": "Preset 2", "extension": "png", "dpi": 72, "sizeMode": "mockup-original",
     "customSize": null, "compression": "none", "pastingMode": "contentFit", "alignment": "center",
     "alignmentOverride": false, "dpiOverride": false},
    {"id": "jpg-compressed", "name": "Preset 3", "extension": "jpg", "dpi": 72, "sizeMode": "mockup-original",
     "customSize": null, "compression": "high", "pastingMode": "contentFit", "alignment": "center",
     "alignmentOverride": false, "dpiOverride": false}])"));
  // Besides null and an empty list, this covers a list with no usable entry, a single preset that
  // is not inside a list, and a string that merely spells a list.
  for (const Json& stored : {Json(nullptr), Json::array(), Json::parse(R"([5, {}, {"id": ""}])"),
                             Json::parse(R"({"id": "x", "name": "X"})"), Json("[]")}) {
    EXPECT_EQ(to_json(effective_export_presets(stored)), to_json(builtins)) << stored.dump();
    EXPECT_TRUE(normalize_export_presets(stored).empty()) << stored.dump();
  }
  // One usable entry is enough to displace the built-ins; they are not added to it.
  EXPECT_EQ(ids(effective_export_presets(Json::parse(R"([{"id": "x"}])"))), std::vector<std::string>{"x"});
}

TEST(ExportPresets, StoredFileIsNormalisedFromItsRawJson) {
  test::TempDir data;
  // A missing file is no error for the raw reader: it reads as null, which the effective list
  // turns into the built-ins.
  EXPECT_TRUE(read_export_formats_raw(data.path()).value().is_null());
  // The stream is a temporary, destroyed at the end of this statement, so the file is written and
  // closed before it is read.
  std::ofstream(data / "export-formats.json")
      << R"([{"id": "big", "name": "Big", "dpi": "300", "sizeMode": "2000px"}])";
  EXPECT_FALSE(read_export_formats(data.path()).ok());  // the typed reader refuses both fields
  auto raw = read_export_formats_raw(data.path());
  // Checked before value() is used, with the error text shown on failure.
  ASSERT_TRUE(raw.ok()) << raw.error();
  const std::vector<ExportFormatPreset> presets = effective_export_presets(raw.value());
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].dpi, 300u);
  EXPECT_EQ(presets[0].dpiOverride, true);
  ASSERT_TRUE(presets[0].customSize.has_value());
  EXPECT_EQ(presets[0].customSize->width, 2000u);

  // Opening for output truncates, so only the broken text remains. Malformed JSON is an error,
  // unlike a missing file.
  std::ofstream(data / "export-formats.json") << "[{";
  EXPECT_FALSE(read_export_formats_raw(data.path()).ok());
}

TEST(ExportPresets, ValidationMessagesComeInOrder) {
  // dpiOverride is on in the base so that the whole-number and 2400 limits apply; the case with
  // 5000 passes only because it turns the override off.
  const Json valid = Json::parse(R"({"id": "p", "name": "P", "extension": "png", "dpi": 300,
    "sizeMode": "mockup-original", "customSize": null, "compression": "high", "pastingMode": "contentFit",
    "alignment": "top", "alignmentOverride": true, "dpiOverride": true})");
  struct Case {
    const char* changes;  // laid over the valid preset
    std::string want;
  };
  // Some cases show which message wins or is left out. 2400.5 breaks both DPI limits but reports
  // only the fraction, and 0 with the override on reports only that it is not positive. A zero
  // width beside "mockup-original" is ignored. The last case shows that problems from different
  // fields are joined in checking order, not in the order of the keys.
  const Case cases[] = {
      {"{}", ""},
      {R"({"id": "  ", "name": null})", "Preset id is required, Preset name is required"},
      {R"({"extension": "gif"})", "Unsupported extension"},
      {R"({"dpi": 0})", "DPI must be greater than 0"},
      {R"({"dpi": "abc"})", "DPI must be greater than 0"},
      {R"({"sizeMode": "custom"})", "Custom size is required"},
      {R"({"sizeMode": "custom", "customSize": {"width": 0, "height": -1, "fit": "fill"}})",
       "Custom width must be greater than 0, Custom height must be greater than 0, Custom fit must be contain or "
       "cover"},
      {R"({"sizeMode": "custom", "customSize": {"width": 800, "height": 600, "fit": "cover"}})", ""},
      {R"({"sizeMode": "mockup-original", "customSize": {"width": 0}})", ""},
      {R"({"sizeMode": "2000px"})", "Unsupported size mode"},
      {R"({"compression": "ultra"})", "Unsupported compression level"},
      {R"({"pastingMode": "stretch"})", "Unsupported pasting mode"},
      {R"({"alignment": "middle"})", "Unsupported alignment"},
      {R"({"alignmentOverride": "yes"})", "Unsupported alignment override"},
      {R"({"dpiOverride": 1})", "Unsupported DPI override"},
      {R"({"dpi": 300.5})", "DPI must be a whole number."},
      {R"({"dpi": 2401})", "DPI must be 2400 or less."},
      {R"({"dpi": 2400.5})", "DPI must be a whole number."},
      {R"({"dpi": 5000, "dpiOverride": false})", ""},
      {R"({"dpi": 0, "dpiOverride": true})", "DPI must be greater than 0"},
      {R"({"extension": "bmp", "dpi": 3000, "compression": "x"})",
       "Unsupported extension, Unsupported compression level, DPI must be 2400 or less."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_export_preset(merged(valid, Json::parse(c.changes))), c.want) << c.changes;
  }
  // Optional fields may be left out, as in the stored file.
  EXPECT_EQ(validate_export_preset(Json::parse(
                R"({"id": "p", "name": "P", "extension": "jpg", "dpi": 72, "sizeMode": "mockup-original"})")),
            "");
  // An array is checked as an empty record. Compression, pasting mode and alignment are absent
  // from the messages because a missing one reads as its default, while extension, dpi and size
  // mode have no default here.
  EXPECT_EQ(validate_export_preset(Json::array()),
            "Preset id is required, Preset name is required, Unsupported extension, DPI must be greater than 0, "
            "Unsupported size mode");
}

TEST(ExportPresets, NewPresetsEffectiveDpiAndLookup) {
  const ExportFormatPreset fresh = new_preset_from(nullptr);
  EXPECT_EQ(to_json(fresh), Json::parse(R"({"id": "", "name": "", "extension": "jpg", "dpi": 72,
    "sizeMode": "mockup-original", "customSize": null, "compression": "high", "pastingMode": "contentFit",
    "alignment": "center", "alignmentOverride": false, "dpiOverride": false})"));

  // No dpiOverride is stored, so the dpi of 300 switches it on, which the first effective_dpi
  // check below relies on. "512px" becomes a custom square.
  ExportFormatPreset chosen = *normalize_export_preset(
      Json::parse(R"({"id": "c", "name": "C", "extension": "webp", "dpi": 300, "sizeMode": "512px"})"));
  const ExportFormatPreset copy = new_preset_from(&chosen);
  EXPECT_EQ(copy.id, "");
  EXPECT_EQ(copy.name, "");
  EXPECT_EQ(copy.extension, "webp");
  ASSERT_TRUE(copy.customSize.has_value());
  // The custom size has to come along with the copied options; only the id and name are cleared.
  EXPECT_EQ(copy.customSize->height, 512u);

  EXPECT_EQ(effective_dpi(chosen, 150), 300u);
  // With the override off, the preset still holds 300 but the setting decides.
  chosen.dpiOverride = false;
  EXPECT_EQ(effective_dpi(chosen, 150), 150u);

  // Kept in a variable because find_preset returns a pointer into the list.
  const std::vector<ExportFormatPreset> builtins = builtin_export_presets();
  EXPECT_EQ(find_preset(builtins, "jpg-compressed")->name, "Preset 3");
  // An unknown id gives the first preset, not null.
  EXPECT_EQ(find_preset(builtins, "gone")->name, "Preset 1");
  // Only an empty list gives null; here the braces make a temporary empty vector.
  EXPECT_EQ(find_preset({}, "etsy-jpg-300"), nullptr);
}

}  // namespace
}  // namespace quillmere
