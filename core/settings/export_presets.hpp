#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_document.hpp"
#include "core/settings_store.hpp"

// The export presets as the application uses them: read leniently from
// whatever "export-formats.json" holds, with the built-in presets standing in
// for an empty list, and checked before a preset is saved. A normalised
// preset always has `alignmentOverride` and `dpiOverride` set, and a
// `customSize` exactly when its `sizeMode` is "custom".
namespace quillmere {

// "Preset 1" (etsy-jpg-300, jpg), "Preset 2" (amazon-png-300, png),
// "Preset 3" (jpg-compressed, jpg, compression "high"): all 72 DPI, the
// mockup's own size, "contentFit", "center", both overrides off.
std::vector<ExportFormatPreset> builtin_export_presets();

// One stored entry made usable, without the list-wide id and migration
// rules: nothing when it is not an object or has neither a name nor an id
// (both trimmed). A missing id is made from the name (`preset_id_from_name`).
//  - extension: "png", "jpg", "jpeg" or "webp", else "jpg";
//  - dpi: a positive number or numeric string, rounded; else 72;
//  - size: a size mode of 2 to 5 digits, optionally followed by "px" (blanks
//    allowed before it), is a custom square of that many pixels, fit
//    "contain". Otherwise a valid custom size (width and height that round
//    to positive integers; fit "cover" only when it says so, else "contain")
//    makes the preset custom unless the mode is "mockup-original" or not a
//    string; everything else is "mockup-original";
//  - compression, pasting mode, alignment: kept when valid, else "none",
//    "contentFit", "center";
//  - alignmentOverride: the stored boolean, else whether the stored
//    alignment is valid and not "center";
//  - dpiOverride: the stored boolean, else whether the stored dpi is a
//    positive number whose rounded value is not 72.
std::optional<ExportFormatPreset> normalize_export_preset(const Json& stored);

// The stored list made usable: every entry normalised (unusable ones
// dropped), repeated ids replaced (`unique_preset_id`), and an untouched copy
// of an earlier built-in ("Etsy JPG 300 DPI", "Amazon PNG 300 DPI") replaced
// by the current built-in with its id. Not a list: empty.
std::vector<ExportFormatPreset> normalize_export_presets(const Json& stored);

// The normalised list, or the built-in presets when that is empty or the
// stored value is not a list.
std::vector<ExportFormatPreset> effective_export_presets(const Json& stored);

// The id made from a name: trimmed, lower-cased, every run of characters
// outside a-z and 0-9 replaced by "-", leading and trailing "-" removed, cut
// to 48 characters; "preset" when nothing is left.
std::string preset_id_from_name(std::string_view name);

// The id made from the name when free, else that id with "-2", "-3" ...
// appended, the first that no preset in `taken` has.
std::string unique_preset_id(std::string_view name, const std::vector<ExportFormatPreset>& taken);

// The options a new preset starts from: those of `chosen` with the id and
// name left empty for the user; without one, jpg, 72 DPI, the mockup's own
// size, compression "high", "contentFit", "center", both overrides off.
ExportFormatPreset new_preset_from(const ExportFormatPreset* chosen);

// The problems that keep a preset from being saved, joined with ", " in this
// order; empty when it can be saved: "Preset id is required", "Preset name is
// required", "Unsupported extension", "DPI must be greater than 0", for
// "custom" sizes "Custom size is required" or "Custom width must be greater
// than 0", "Custom height must be greater than 0", "Custom fit must be
// contain or cover"; "Unsupported size mode", "Unsupported compression
// level", "Unsupported pasting mode", "Unsupported alignment", "Unsupported
// alignment override", "Unsupported DPI override", and, when `dpiOverride` is
// on and the dpi positive, "DPI must be a whole number." or "DPI must be 2400
// or less.".
std::string validate_export_preset(const Json& preset);

// The DPI a render writes: the preset's own when its `dpiOverride` is on,
// else the settings' `exportDpi` (clamped to 1..2400).
std::uint32_t effective_dpi(const ExportFormatPreset& preset, int export_dpi);

// The preset with `id`, else the first; nullptr for an empty list.
const ExportFormatPreset* find_preset(const std::vector<ExportFormatPreset>& presets, std::string_view id);

}  // namespace quillmere
