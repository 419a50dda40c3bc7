#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/batch/render_job.hpp"

namespace quillmere::batch {

// Output names of a batch. Every rendered image goes to
// "<design>/<set>__<mockup>.<extension>" under the output root, each part a
// slug; the shell adds a numeric suffix when the file already exists.

// The slug of a text: trimmed (white space as the front end's trim knows
// it), lower-cased, without its last extension (the last "." and whatever
// follows it), every run of characters outside a-z and 0-9 replaced by "-",
// leading and trailing "-" removed, "item" when nothing is left. Longer than
// 80 characters: the first 80, without trailing "-" (the 80 kept when that
// would leave nothing). The result is plain ASCII.
std::string slug(std::string_view text);

// 64-bit FNV-1a (offset basis 14695981039346656037, prime 1099511628211)
// over the UTF-16 units of the text. A character outside the basic
// multilingual plane counts once, with its high surrogate; invalid UTF-8 is
// read as U+FFFD.
std::uint64_t fnv1a64_utf16(std::string_view utf8);

// The text after the last "/" or "\" of a path, trailing separators
// ignored; the whole text when it has no separator.
std::string file_name_of(std::string_view path);

// The name a job's images are filed under. With fewer than two placement
// inputs, the file name of the primary design; otherwise "p<n>-<slug of the
// design's file name>" per placement, joined with "-" and cut to 60
// characters, then "-" and the 16 lower-case hex digits of fnv1a64_utf16
// over the JSON text of [templatePaths, placementInputs].
std::string job_design_name(const RenderJob& job);

// "<slug of the design name>/<slug of the set folder name>__<slug of the PSD
// file name>.<extension>", the extension as the preset writes it.
std::string relative_output_path(const RenderJob& job, std::string_view psd_path, std::string_view extension);

// MIME type by file extension, case-insensitive: "jpg"/"jpeg" → image/jpeg,
// "webp" → image/webp, "svg" → image/svg+xml, anything else image/png. Takes
// a bare extension ("jpg") or a file name or path ("a/b.JPG").
std::string mime_type_for_extension(std::string_view extension_or_path);

}  // namespace quillmere::batch
