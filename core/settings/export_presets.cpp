/*
 * Turns loosely typed stored JSON into ExportFormatPreset values and checks presets before they
 * are saved. The list path runs each entry through the single-entry normaliser, makes ids unique,
 * then swaps untouched earlier built-ins for current ones; the effective list adds the fallback
 * for an empty result. Normalising repairs bad values silently, while validation reads the same
 * fields strictly and returns messages. Both use the same field readers and allowed-value lists.
 * No state is kept between calls.
 */
#include "core/settings/export_presets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include "core/settings/numeric_value.hpp"
#include "core/settings/settings_rules.hpp"
#include "core/text.hpp"

namespace quillmere {
namespace {

constexpr std::uint32_t kDefaultPresetDpi = 72;
// Limits only ids made from a name. A stored id keeps its length, and the suffix of
// unique_preset_id is added on top of the 48.
constexpr std::size_t kMaxIdLength = 48;

// Matching against these lists is exact, so "PNG" is not accepted.
constexpr std::array<std::string_view, 4> kExtensions = {"png", "jpg", "jpeg", "webp"};
constexpr std::array<std::string_view, 5> kCompressions = {"none", "low", "medium", "high", "very-high"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& allowed, std::string_view value) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The string a field holds; "" for a missing field or another type.
std::string_view text_field(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return {};
  // The view points into the record's own string, so it must not outlive the record; callers copy
  // it into a std::string before storing it in a preset.
  return found->get_ref<const std::string&>();
}

// A field's number (or numeric string); nothing when missing or otherwise.
std::optional<double> number_field(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end()) return std::nullopt;
  return numeric_value(*found);
}

// Takes real booleans only. "yes" or 1 gives nothing, which lets the caller fall back to a value
// derived from other fields.
std::optional<bool> boolean_field(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// Rounded and saturated to the stored unsigned 32-bit range.
std::uint32_t rounded_u32(double value) {
  const double rounded = round_half_up(value);
  // The clamp must come before the cast, because converting a double outside the target range is
  // undefined. 5e9 becomes 4294967295.
  return static_cast<std::uint32_t>(
      std::clamp<double>(rounded, 0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The side of a square written as a size mode: 2 to 5 digits, optionally
// followed by "px" with blanks allowed before it ("2000", "2000px",
// "512 px").
std::optional<std::uint32_t> square_side(std::string_view mode) {
  const std::string trimmed = trim_white_space(mode);
  std::size_t digits = 0;
  while (digits < trimmed.size() && is_digit(trimmed[digits])) ++digits;
  // At most five digits means at most 99999, so the stoul below cannot overflow and its result
  // fits 32 bits. "1px" and "123456px" both end here.
  if (digits < 2 || digits > 5) return std::nullopt;
  std::string_view rest = std::string_view(trimmed).substr(digits);
  if (!rest.empty()) {
    // What stands between the digits and "px" must be blank: " px" passes, " pixels" does not end
    // in "px" and fails.
    if (!rest.ends_with("px") || !is_blank(rest.substr(0, rest.size() - 2))) return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::stoul(trimmed.substr(0, digits)));
}

// A custom size whose width and height round to positive integers.
std::optional<CustomSize> valid_custom_size(const Json& record) {
  const auto found = record.find("customSize");
  if (found == record.end() || !found->is_object()) return std::nullopt;
  const std::optional<double> width = number_field(*found, "width");
  const std::optional<double> height = number_field(*found, "height");
  // The rounded values are tested, so a width of 0.4 is refused here instead of being stored as 0.
  if (!width || !height || round_half_up(*width) < 1 || round_half_up(*height) < 1) return std::nullopt;
  CustomSize size;
  size.width = rounded_u32(*width);
  size.height = rounded_u32(*height);
  size.fit = text_field(*found, "fit") == "cover" ? "cover" : "contain";
  return size;
}

// Sets sizeMode and customSize together on each path, so that the two cannot disagree. The square
// spelling is tried first and wins over a stored customSize: "512 px" beside a 10 by 20 size gives
// 512 by 512.
void normalize_size(const Json& record, ExportFormatPreset& preset) {
  const auto mode = record.find("sizeMode");
  const bool mode_is_text = mode != record.end() && mode->is_string();
  const std::string_view mode_text = mode_is_text ? std::string_view(mode->get_ref<const std::string&>()) : "";
  if (const auto side = square_side(mode_text)) {
    preset.sizeMode = "custom";
    preset.customSize = CustomSize{*side, *side, "contain"};
    return;
  }
  const std::optional<CustomSize> size = valid_custom_size(record);
  // An unknown mode such as "square" still becomes custom when a valid size is stored, but a
  // missing or numeric mode does not, which is why mode_is_text is tested as well as the text.
  if (size && mode_is_text && mode_text != "mockup-original") {
    preset.sizeMode = "custom";
    preset.customSize = size;
    return;
  }
  preset.sizeMode = "mockup-original";
  preset.customSize.reset();
}

ExportFormatPreset make_preset(std::string id, std::string name, std::string extension, std::string compression) {
  ExportFormatPreset preset;
  preset.id = std::move(id);
  preset.name = std::move(name);
  preset.extension = std::move(extension);
  preset.dpi = kDefaultPresetDpi;
  preset.sizeMode = "mockup-original";
  preset.compression = std::move(compression);
  preset.pastingMode = "contentFit";
  preset.alignment = "center";
  preset.alignmentOverride = false;
  preset.dpiOverride = false;
  return preset;
}

// Compares the fields that make_preset fills, and the custom size, so one edited field is enough
// to keep a preset from being taken for a built-in.
bool same_preset(const ExportFormatPreset& a, const ExportFormatPreset& b) {
  // The leading bool keeps an absent size from equalling a present one whose fields are zero and
  // empty.
  const auto size_fields = [](const std::optional<CustomSize>& size) {
    return size ? std::make_tuple(true, size->width, size->height, size->fit)
                : std::make_tuple(false, std::uint32_t{0}, std::uint32_t{0}, std::string());
  };
  return a.id == b.id && a.name == b.name && a.extension == b.extension && a.dpi == b.dpi && a.sizeMode == b.sizeMode &&
         size_fields(a.customSize) == size_fields(b.customSize) && a.compression == b.compression &&
         a.pastingMode == b.pastingMode && a.alignment == b.alignment && a.alignmentOverride == b.alignmentOverride &&
         a.dpiOverride == b.dpiOverride;
}

// The built-ins of earlier versions, which wrote their DPI into every file.
std::vector<ExportFormatPreset> earlier_builtin_presets() {
  ExportFormatPreset etsy = make_preset("etsy-jpg-300", "Etsy JPG 300 DPI", "jpg", "none");
  ExportFormatPreset amazon = make_preset("amazon-png-300", "Amazon PNG 300 DPI", "png", "none");
  for (ExportFormatPreset* preset : {&etsy, &amazon}) {
    preset->dpi = 300;
    // This has to match the normalised form of the old record, not its raw text: a stored dpi of
    // 300 without a dpiOverride field is normalised to true.
    preset->dpiOverride = true;
  }
  return {etsy, amazon};
}

// An untouched earlier built-in becomes the current built-in with its id.
void migrate_earlier_builtin(ExportFormatPreset& preset) {
  for (const ExportFormatPreset& earlier : earlier_builtin_presets()) {
    if (!same_preset(preset, earlier)) continue;
    for (const ExportFormatPreset& current : builtin_export_presets()) {
      // The whole preset is replaced, so "Etsy JPG 300 DPI" at 300 becomes "Preset 1" at 72 with
      // the override off. The id stays the same, so ids that were unique before remain so.
      if (current.id == earlier.id) preset = current;
    }
    return;
  }
}

bool id_taken(std::string_view id, const std::vector<ExportFormatPreset>& presets) {
  return std::any_of(presets.begin(), presets.end(), [&](const ExportFormatPreset& p) { return p.id == id; });
}

}  // namespace

// The order matters, because find_preset falls back to the first entry.
std::vector<ExportFormatPreset> builtin_export_presets() {
  return {make_preset("etsy-jpg-300", "Preset 1", "jpg", "none"),
          make_preset("amazon-png-300", "Preset 2", "png", "none"),
          make_preset("jpg-compressed", "Preset 3", "jpg", "high")};
}

std::string preset_id_from_name(std::string_view name) {
  std::string id;
  for (const char c : trim_white_space(name)) {
    // Only ASCII letters are lowered, independent of the locale. Each byte is judged alone, so the
    // bytes of an accented UTF-8 letter act as separators.
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if ((lower >= 'a' && lower <= 'z') || is_digit(lower)) {
      id += lower;
    } else if (id.empty() || id.back() != '-') {
      // Nothing is added after an existing dash, which collapses a run into one. A dash at the
      // very start may be added here and is cut off below.
      id += '-';
    }
  }
  const auto first = id.find_first_not_of('-');
  if (first == std::string::npos) return "preset";
  id = id.substr(first, id.find_last_not_of('-') - first + 1);
  // The id is plain ASCII by now, so cutting by bytes cannot split a character.
  return id.substr(0, kMaxIdLength);
}

std::string unique_preset_id(std::string_view name, const std::vector<ExportFormatPreset>& taken) {
  const std::string base = preset_id_from_name(name);
  std::string id = base;
  // Counting starts at 2 because the plain base stands for the first. The list is finite, so a
  // free suffix is found.
  for (int suffix = 2; id_taken(id, taken); ++suffix) id = base + "-" + std::to_string(suffix);
  return id;
}

std::optional<ExportFormatPreset> normalize_export_preset(const Json& stored) {
  if (!stored.is_object()) return std::nullopt;
  const std::string id = trim_white_space(text_field(stored, "id"));
  const std::string name = trim_white_space(text_field(stored, "name"));
  if (id.empty() && name.empty()) return std::nullopt;

  ExportFormatPreset preset;
  // The name is settled first because a missing id is made from it; the return above ensures that
  // at least one of the two has text.
  preset.name = name.empty() ? id : name;
  preset.id = id.empty() ? preset_id_from_name(preset.name) : id;

  const std::string_view extension = text_field(stored, "extension");
  preset.extension = is_one_of(kExtensions, extension) ? std::string(extension) : "jpg";

  const std::optional<double> dpi = number_field(stored, "dpi");
  const bool dpi_positive = dpi && *dpi > 0;
  preset.dpi = dpi_positive ? rounded_u32(*dpi) : kDefaultPresetDpi;

  normalize_size(stored, preset);

  const std::string_view compression = text_field(stored, "compression");
  preset.compression = is_one_of(kCompressions, compression) ? std::string(compression) : "none";
  preset.pastingMode = "contentFit";  // the only pasting mode
  const std::string_view alignment = text_field(stored, "alignment");
  const bool alignment_valid = is_valid_alignment(alignment);
  preset.alignment = alignment_valid ? std::string(alignment) : "center";

  preset.alignmentOverride =
      boolean_field(stored, "alignmentOverride").value_or(alignment_valid && alignment != "center");
  // Compared after rounding, so 72.4 is kept as 72 and does not count as an override, while "300"
  // does.
  preset.dpiOverride = boolean_field(stored, "dpiOverride").value_or(dpi_positive && round_half_up(*dpi) != 72);
  return preset;
}

std::vector<ExportFormatPreset> normalize_export_presets(const Json& stored) {
  std::vector<ExportFormatPreset> presets;
  if (!stored.is_array()) return presets;
  for (const Json& entry : stored) {
    std::optional<ExportFormatPreset> preset = normalize_export_preset(entry);
    if (!preset) continue;
    // Only entries already accepted are looked at, so the first holder keeps its id. The
    // replacement comes from the name: a second "summer-sale" named "Winter" becomes "winter", and
    // a later entry stored as "winter" is then renamed in its turn.
    if (id_taken(preset->id, presets)) preset->id = unique_preset_id(preset->name, presets);
    presets.push_back(std::move(*preset));
  }
  // Runs after the ids are settled. A second copy of an earlier built-in has a new id by then, no
  // longer matches, and stays as it is; migrating before that could give two presets the same id.
  for (ExportFormatPreset& preset : presets) migrate_earlier_builtin(preset);
  return presets;
}

std::vector<ExportFormatPreset> effective_export_presets(const Json& stored) {
  std::vector<ExportFormatPreset> presets = normalize_export_presets(stored);
  // A list holding nothing but unusable entries counts as empty too.
  if (presets.empty()) return builtin_export_presets();
  return presets;
}

ExportFormatPreset new_preset_from(const ExportFormatPreset* chosen) {
  ExportFormatPreset preset = chosen ? *chosen : make_preset("", "", "jpg", "high");
  preset.id.clear();
  preset.name.clear();
  return preset;
}

std::string validate_export_preset(const Json& stored) {
  // Anything but a record is checked as an empty one.
  const Json empty = Json::object();
  // Binds to one of two existing objects without a copy, so `empty` has to live as long as
  // `preset` is used.
  const Json& preset = stored.is_object() ? stored : empty;
  std::vector<std::string> problems;
  // A failure is recorded and checking goes on, so one call reports all problems, and the order of
  // the calls is the order of the messages.
  const auto check = [&](bool ok, const char* problem) {
    if (!ok) problems.emplace_back(problem);
  };
  // Missing optional fields read as their stored defaults.
  const auto text_or = [&](const char* key, std::string_view fallback) {
    // Only an absent key gives the fallback. A present null or number reads as empty text and is
    // reported as unsupported.
    return preset.contains(key) ? text_field(preset, key) : fallback;
  };
  const auto optional_boolean_ok = [&](const char* key) {
    const auto found = preset.find(key);
    return found == preset.end() || found->is_null() || found->is_boolean();
  };

  check(!is_blank(text_field(preset, "id")), "Preset id is required");
  check(!is_blank(text_field(preset, "name")), "Preset name is required");
  check(is_one_of(kExtensions, text_field(preset, "extension")), "Unsupported extension");
  const std::optional<double> dpi = number_field(preset, "dpi");
  const bool dpi_positive = dpi && *dpi > 0;
  check(dpi_positive, "DPI must be greater than 0");

  const std::string_view size_mode = text_field(preset, "sizeMode");
  // A customSize stored beside another mode is not looked at, so a zero width under
  // "mockup-original" passes.
  if (size_mode == "custom") {
    const auto size = preset.find("customSize");
    if (size == preset.end() || !size->is_object()) {
      problems.emplace_back("Custom size is required");
    } else {
      const std::optional<double> width = number_field(*size, "width");
      const std::optional<double> height = number_field(*size, "height");
      const std::string_view fit = text_field(*size, "fit");
      check(width && *width > 0, "Custom width must be greater than 0");
      check(height && *height > 0, "Custom height must be greater than 0");
      check(fit == "contain" || fit == "cover", "Custom fit must be contain or cover");
    }
  }
  // Stricter than normalize_size: "2000px" is refused here, since a preset to be saved must
  // already carry the "custom" form.
  check(size_mode == "custom" || size_mode == "mockup-original", "Unsupported size mode");
  check(is_one_of(kCompressions, text_or("compression", "none")), "Unsupported compression level");
  check(text_or("pastingMode", "contentFit") == "contentFit", "Unsupported pasting mode");
  check(is_valid_alignment(text_or("alignment", "center")), "Unsupported alignment");
  check(optional_boolean_ok("alignmentOverride"), "Unsupported alignment override");
  check(optional_boolean_ok("dpiOverride"), "Unsupported DPI override");
  // The limits matter only when the preset's own DPI is written. Requiring dpi_positive also
  // guards the dereferences below and keeps a dpi of 0 to a single message.
  if (boolean_field(preset, "dpiOverride").value_or(false) && dpi_positive) {
    if (std::floor(*dpi) != *dpi) {
      problems.emplace_back("DPI must be a whole number.");
    } else if (*dpi > kMaxExportDpi) {
      problems.emplace_back("DPI must be 2400 or less.");
    }
  }

  std::string joined;
  for (const std::string& problem : problems) {
    if (!joined.empty()) joined += ", ";
    joined += problem;
  }
  return joined;
}

std::uint32_t effective_dpi(const ExportFormatPreset& preset, int export_dpi) {
  // An unset override counts as off. The preset's own value is returned unclamped; only the
  // setting is clamped, which also keeps a negative number from reaching the unsigned cast.
  if (preset.dpiOverride.value_or(false)) return preset.dpi;
  return static_cast<std::uint32_t>(std::clamp(export_dpi, kMinExportDpi, kMaxExportDpi));
}

const ExportFormatPreset* find_preset(const std::vector<ExportFormatPreset>& presets, std::string_view id) {
  if (presets.empty()) return nullptr;
  for (const ExportFormatPreset& preset : presets) {
    if (preset.id == id) return &preset;
  }
  // The result points into the caller's vector and is valid only while that vector lives and is
  // not resized.
  return &presets.front();
}

}  // namespace quillmere
