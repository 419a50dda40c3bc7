#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_document.hpp"
#include "core/library_listing.hpp"  // the library root's fixed subfolder names

// How the application reads the settings record: defaults, the normalised
// forms of its numeric fields, the render pool size, the library's fixed
// subfolders and the DPI entry check. The front end and the native batch
// runners both go through these rules.
namespace quillmere {

inline constexpr int kMinExportDpi = 1;
inline constexpr int kMaxExportDpi = 2400;
inline constexpr int kDefaultExportDpi = 72;

// A number or numeric string rounded (half-way up) and clamped to 1..2400;
// anything else 72.
int normalize_export_dpi(const Json& value);

// The parallel renders chosen for "auto": about two thirds of the cores,
// leaving two for the rest of the system, at least 1:
// max(1, min(max(1, cores - 2), floor(cores × 0.66))).
unsigned auto_render_concurrency(unsigned cores);

// "auto" stays "auto"; a number or numeric string is floored and clamped to
// 1..max(1, cores - 2); anything else becomes "auto".
Json normalize_render_concurrency(const Json& value, unsigned cores);

// The renders a batch of `job_count` jobs runs at once: 1 for a single job,
// otherwise the normalised setting ("auto" as above), at most the job count,
// at least 1.
unsigned render_pool_size(const Json& render_concurrency, unsigned cores, std::size_t job_count);

// The processor count the shell reported: a finite number is floored; a
// result below 1, or anything that is not a finite number, counts as 2.
unsigned normalize_processor_count(const Json& reported);

// The settings record a window works with. Without a stored record (null or
// not an object): the defaults, with `libraryRoot` = `default_library_root`.
// Otherwise the stored record laid over the defaults: missing fields take
// the defaults, fields the defaults do not name (`settingsVersion`) are
// carried along unchanged after them. Then `exportDpi` and
// `renderConcurrency` are normalised. Defaults, in this key order:
// libraryRoot "", outputRoot "", defaultExportFormatId "etsy-jpg-300",
// exportDpi 72, defaultAlignment "center", renderConcurrency "auto",
// previewQuality "fast", mockupViewMode "grid", designViewMode "grid".
Json normalize_settings_record(const Json& stored, const std::string& default_library_root, unsigned cores);

// One of "center", "top", "bottom", "left", "right".
bool is_valid_alignment(std::string_view alignment);

// The alignment itself when valid, else "center".
std::string effective_alignment(std::string_view alignment);

// root + separator + name, with the root's trailing separators ("/" and "\")
// removed first. The separator is "\" when the root contains a backslash
// and no "/", else "/". An empty root gives "".
std::string library_subfolder(std::string_view root, std::string_view name);

// The problem with a typed DPI value, checked in this order: "Enter a DPI
// value." (empty or blank), "DPI must be a number.", "DPI must be a whole
// number.", "DPI must be at least 1.", "DPI must be 2400 or less.";
// nothing when the text is a valid DPI.
std::optional<std::string> dpi_entry_error(std::string_view text);

}  // namespace quillmere
