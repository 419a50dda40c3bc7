#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"
#include "core/text.hpp"

// Small file-system helpers shared by the library and file services. Paths
// from the front end are outside input: these are the checks that keep them
// inside the folders they name.
namespace quillmere {

namespace fs = std::filesystem;

// The system's text for an error ("No such file or directory").
std::string error_text(const std::error_code& error);

// The path with links and relative parts resolved; fails when it does not exist.
Outcome<fs::path> canonical_path(const fs::path& path);

// True when `child` equals `parent` or lies below it, component by component
// (so "/a/bc" is not inside "/a/b").
bool path_inside(const fs::path& child, const fs::path& parent);

// One plain path component: not empty, not "." or "..", no "/" and no NUL.
bool is_plain_component(std::string_view name);

// The text after the last "." of a file name, as file names are split into
// stem and extension: none for "notes" or ".bashrc", "" for "a.", "gz" for
// "archive.tar.gz".
std::optional<std::string> extension_of(std::string_view file_name);
// The name without its extension: "archive.tar" for "archive.tar.gz",
// ".bashrc" for ".bashrc".
std::string stem_of(std::string_view file_name);

// Lower-cases UTF-8 text character by character with the C library's
// Unicode tables (invalid bytes kept as they are).
std::string unicode_lower(std::string_view text);

// The first free name for `target`: the target itself when nothing exists
// there, else "<stem>-2.<ext>", "-3" ... in the same folder ("<stem>-n" when
// there is no usable extension; a stem that is missing or not UTF-8 becomes
// "render"). Existence is checked without following a final link.
fs::path first_free_name(const fs::path& target);

// The candidate for n = 2, 3 ... of the rule above.
fs::path numbered_name(const fs::path& target, unsigned long long n);

// Creates the folder and its missing parents; the failure is the system's text.
Outcome<void> create_folders(const fs::path& folder);

// The whole file; the failure is the system's text.
Outcome<std::string> read_whole_file(const fs::path& path);

// The whole file as bytes for the engine; the failure reads "Cannot read
// '<path>': <system's text>".
Outcome<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path);

// Truncates and writes in place; the failure is the system's text.
Outcome<void> write_whole_file(const fs::path& path, std::string_view bytes);

// True when something (a file, folder or link) exists at the path.
bool something_exists(const fs::path& path);

// A parser's message without the library's exception prefix.
std::string json_error_text(const std::exception& error);

// Parses JSON text; the failure is the parser's message.
Outcome<Json> parse_json(std::string_view text);

// Outside JSON is refused past this nesting depth: deeper values would
// exhaust the stack of everything that walks them recursively.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Where (byte offset) the text first opens an array or object deeper than
// `limit`, strings skipped; none when it never does.
std::optional<std::size_t> json_depth_beyond(std::string_view text, std::size_t limit);

}  // namespace quillmere
