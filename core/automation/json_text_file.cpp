#include "core/automation/json_text_file.hpp"

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"

namespace quillmere::automation {

Outcome<void> write_json_text(const std::filesystem::path& path, std::string_view text, const std::string& label) {
  if (auto parsed = parse_json(text); !parsed) return Failure{"Invalid " + label + " JSON: " + parsed.error()};
  if (auto made = create_folders(path.parent_path()); !made)
    return Failure{"Failed to create directory for " + label + ": " + made.error()};

  const std::string failed = "Failed to write " + label + " '" + path_text(path) + "': ";
  std::filesystem::path partial = path;
  partial += ".partial";
  if (auto written = write_whole_file(partial, text); !written) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return Failure{failed + written.error()};
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return Failure{failed + error_text(error)};
  }
  return {};
}

}  // namespace quillmere::automation
