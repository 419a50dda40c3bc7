/*
 * Validates the text, prepares the folder and then replaces the file, in that order, so text that
 * does not parse leaves the disk untouched.
 */
#include "core/automation/json_text_file.hpp"

#include "core/file_replacement.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"

namespace quillmere::automation {

Outcome<void> write_json_text(const std::filesystem::path& path, std::string_view text, const std::string& label) {
  // The parsed value serves only as a check, which keeps the caller's formatting.
  if (auto parsed = parse_json(text); !parsed) return Failure{"Invalid " + label + " JSON: " + parsed.error()};
  if (auto made = create_folders(path.parent_path()); !made)
    return Failure{"Failed to create directory for " + label + ": " + made.error()};

  if (auto written = replace_file(path, text); !written)
    return Failure{"Failed to write " + label + " '" + path_text(path) + "': " + written.error()};
  return {};
}

}  // namespace quillmere::automation
