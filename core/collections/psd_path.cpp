#include "core/collections/psd_path.hpp"

#include "core/fs_paths.hpp"
#include "core/text.hpp"

namespace quillmere::collections {
namespace {

// Trimmed, backslashes as "/", trailing "/" removed.
std::string folder_form(std::string_view path) {
  std::string text = trim_white_space(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> normalise_psd_path(std::string_view path) {
  std::string joined;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") return std::nullopt;
    if (!joined.empty()) joined += '/';
    joined += segment;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

std::string psd_path_key(std::string_view normalised_path) {
  return unicode_lower(normalised_path);
}

std::optional<std::string> relative_psd_path(std::string_view mockups_folder, std::string_view psd_path) {
  if (is_blank(mockups_folder)) return std::nullopt;
  const std::string folder = folder_form(mockups_folder);
  const std::string psd = folder_form(psd_path);
  if (psd.size() <= folder.size() + 1 || psd[folder.size()] != '/') return std::nullopt;
  // Same byte length on both sides: a case variant that lower-cases to a
  // different length is not taken for the folder.
  if (unicode_lower(std::string_view(psd).substr(0, folder.size())) != unicode_lower(folder)) return std::nullopt;
  return normalise_psd_path(std::string_view(psd).substr(folder.size() + 1));
}

std::string_view psd_file_name(std::string_view normalised_path) {
  const auto slash = normalised_path.rfind('/');
  return slash == std::string_view::npos ? normalised_path : normalised_path.substr(slash + 1);
}

}  // namespace quillmere::collections
