#include "core/batch/naming.hpp"

#include <cstdio>
#include <vector>

#include "core/path_text.hpp"
#include "engine/codec/image_decoder.hpp"

namespace quillmere::batch {
namespace {

constexpr std::size_t kSlugLimit = 80;
constexpr std::size_t kDesignPartsLimit = 60;

// Code points of valid UTF-8 (utf8_lossy has already replaced bad bytes).
std::vector<char32_t> code_points(std::string_view utf8) {
  const std::string text = utf8_lossy(utf8);
  std::vector<char32_t> points;
  points.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

// White space as the front end's String.prototype.trim removes it.
bool is_trimmed_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The ASCII letter or digit a character lower-cases to, or 0 when its
// lower-case form holds none. Beyond ASCII only two characters lower-case
// into ASCII: U+0130 to "i" plus a combining dot (handled by the caller),
// the Kelvin sign to "k".
char slug_character(char32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
  if (c == 0x212A) return 'k';
  return 0;
}

}  // namespace

std::string slug(std::string_view text) {
  std::vector<char32_t> points = code_points(text);
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && is_trimmed_space(points[begin])) ++begin;
  while (end > begin && is_trimmed_space(points[end - 1])) --end;
  for (std::size_t i = end; i > begin; --i) {
    if (points[i - 1] == '.') {
      end = i - 1;
      break;
    }
  }

  // Runs of anything else become one "-"; none is kept at the start.
  std::string result;
  const auto append = [&result](char c) {
    if (c != '-' || (!result.empty() && result.back() != '-')) result.push_back(c);
  };
  for (std::size_t i = begin; i < end; ++i) {
    if (points[i] == 0x130) {  // lower-cases to "i" and a combining dot
      append('i');
      append('-');
      continue;
    }
    const char c = slug_character(points[i]);
    append(c != 0 ? c : '-');
  }
  while (!result.empty() && result.back() == '-') result.pop_back();
  if (result.empty()) return "item";

  if (result.size() > kSlugLimit) {
    result.resize(kSlugLimit);
    const auto last = result.find_last_not_of('-');
    if (last != std::string::npos) result.resize(last + 1);
  }
  return result;
}

std::uint64_t fnv1a64_utf16(std::string_view utf8) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char32_t point : code_points(utf8)) {
    const std::uint32_t unit = point < 0x10000 ? point : 0xD800 + ((point - 0x10000) >> 10);
    hash ^= unit;
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string file_name_of(std::string_view path) {
  const auto end = path.find_last_not_of("/\\");
  if (end == std::string_view::npos) return {};
  const std::string_view trimmed = path.substr(0, end + 1);
  const auto separator = trimmed.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? trimmed : trimmed.substr(separator + 1));
}

std::string job_design_name(const RenderJob& job) {
  if (job.placementInputs.size() < 2) return file_name_of(job.primaryDesignPath);

  std::string parts;
  for (std::size_t i = 0; i < job.placementInputs.size(); ++i) {
    if (i > 0) parts += '-';
    parts += "p" + std::to_string(i + 1) + "-" + slug(file_name_of(job.placementInputs[i].second));
  }
  if (parts.size() > kDesignPartsLimit) parts.resize(kDesignPartsLimit);

  // The compact dump matches the front end's JSON.stringify for strings,
  // arrays and objects (see naming_test.cpp), so both sides hash one text.
  Json placement_inputs = Json::object();
  for (const auto& [placement_id, design_path] : job.placementInputs) placement_inputs[placement_id] = design_path;
  const Json key = Json::array({Json(job.templatePaths), std::move(placement_inputs)});

  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64_utf16(to_compact_json(key))));
  return parts + "-" + hex;
}

std::string relative_output_path(const RenderJob& job, std::string_view psd_path, std::string_view extension) {
  return slug(job_design_name(job)) + "/" + slug(file_name_of(job.selectedTemplateSetPath)) + "__" +
         slug(file_name_of(psd_path)) + "." + std::string(extension);
}

std::string mime_type_for_extension(std::string_view extension_or_path) {
  // A bare extension reads as a file name with nothing before the dot.
  const bool bare = extension_or_path.find_first_of("./\\") == std::string_view::npos;
  return engine::design_mime_type(bare ? "." + std::string(extension_or_path) : std::string(extension_or_path));
}

}  // namespace quillmere::batch
