#pragma once

#include <optional>
#include <string>
#include <string_view>

// PSD paths as collections hold them: relative to the library's Mockups
// folder, "/"-separated, compared ignoring case.
namespace quillmere::collections {

// Splits at "/" and "\", drops empty and "." segments and joins the rest with
// "/". None when a segment is ".." or nothing is left. The text is not
// trimmed: blanks belong to the names.
std::optional<std::string> normalise_psd_path(std::string_view path);

// The key two PSD paths are compared by: the lower-cased text.
std::string psd_path_key(std::string_view normalised_path);

// The path of a PSD relative to the Mockups folder, or none when the PSD is
// not inside it. Both texts are trimmed, backslashes become "/" and trailing
// "/" are removed; the PSD path must be longer than the folder path plus one
// character, start with the folder path (ignoring case) and continue with
// "/"; the rest, normalised, is the answer. A blank folder has no PSDs.
std::optional<std::string> relative_psd_path(std::string_view mockups_folder, std::string_view psd_path);

// The last segment of a normalised path: "b.psd" for "a/b.psd".
std::string_view psd_file_name(std::string_view normalised_path);

}  // namespace quillmere::collections
