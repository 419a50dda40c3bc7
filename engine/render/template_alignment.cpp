#include "engine/render/template_alignment.hpp"

#include <nlohmann/json.hpp>

#include <cctype>

#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

constexpr const char* kInvalid = "Saved PSD placement alignment metadata is invalid. Re-save this mockup in Creator.";

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of `name="…"` where `name` stands alone (not the start of a
// longer name).
std::optional<std::string> attribute_value(std::string_view xmp, std::string_view name) {
  for (std::size_t at = xmp.find(name); at != std::string_view::npos; at = xmp.find(name, at + 1)) {
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(xmp[at - 1])) || xmp[at - 1] == ':')) continue;
    std::size_t i = at + name.size();
    while (i < xmp.size() && blank(xmp[i])) ++i;
    if (i >= xmp.size() || xmp[i] != '=') continue;
    ++i;
    while (i < xmp.size() && blank(xmp[i])) ++i;
    if (i >= xmp.size() || xmp[i] != '"') continue;
    const std::size_t end = xmp.find('"', i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(xmp.substr(i + 1, end - i - 1));
  }
  return std::nullopt;
}

// The content of `<name>…</name>`, without surrounding blanks.
std::optional<std::string> element_value(std::string_view xmp, std::string_view name) {
  const std::string open = "<" + std::string(name);
  for (std::size_t at = xmp.find(open); at != std::string_view::npos; at = xmp.find(open, at + 1)) {
    std::size_t i = at + open.size();
    if (i >= xmp.size() || (xmp[i] != '>' && !blank(xmp[i]))) continue;  // a longer name
    const std::size_t content = xmp.find('>', i);
    if (content == std::string_view::npos || xmp[content - 1] == '/') continue;
    const std::string close = "</" + std::string(name) + ">";
    const std::size_t end = xmp.find(close, content + 1);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view value = xmp.substr(content + 1, end - content - 1);
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> uri_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return std::nullopt;
    out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

bool is_guid(std::string_view key) {
  static constexpr int kGroups[] = {8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (int g = 0; g < 5; ++g) {
    if (g > 0) {
      if (at >= key.size() || key[at] != '-') return false;
      ++at;
    }
    for (int i = 0; i < kGroups[g]; ++i, ++at)
      if (at >= key.size() || !std::isxdigit(static_cast<unsigned char>(key[at]))) return false;
  }
  return at == key.size();
}

std::string chain(const std::optional<std::string>& candidate, const PresetPlacement& preset,
                  std::string_view default_alignment) {
  if (preset.alignmentOverride && is_alignment(preset.alignment)) return preset.alignment;
  if (candidate && is_alignment(*candidate)) return *candidate;
  if (is_alignment(default_alignment)) return std::string(default_alignment);
  return "center";
}

}  // namespace

std::string uri_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char character : text) {
    const auto c = static_cast<unsigned char>(character);
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(character) != std::string_view::npos) {
      out += character;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool is_alignment(std::string_view value) {
  return value == "center" || value == "top" || value == "bottom" || value == "left" || value == "right";
}

TemplateAlignment read_template_alignment(std::string_view xmp) {
  TemplateAlignment saved;
  constexpr std::string_view kOne = "quillmere:placementAlignment";
  constexpr std::string_view kMany = "quillmere:placementAlignments";
  auto one = attribute_value(xmp, kOne);
  if (!one || !is_alignment(*one)) one = element_value(xmp, kOne);
  if (one && is_alignment(*one)) saved.alignment = one;

  if (xmp.find(kMany) == std::string_view::npos) return saved;
  auto many = attribute_value(xmp, kMany);
  if (!many) many = element_value(xmp, kMany);
  if (!many) throw EngineError(kInvalid);
  const auto decoded = uri_decode(*many);
  if (!decoded) throw EngineError(kInvalid);
  const auto parsed = nlohmann::json::parse(*decoded, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) throw EngineError(kInvalid);
  for (const auto& [key, value] : parsed.items()) {
    if (!is_guid(key) || !value.is_string() || !is_alignment(value.get<std::string>())) throw EngineError(kInvalid);
    saved.byLinkedFileId.emplace(key, value.get<std::string>());
  }
  return saved;
}

PlacementModes placement_modes_for_template(const TemplateAlignment& saved, const PresetPlacement& preset,
                                            std::string_view default_alignment) {
  const std::string pasting = preset.pastingMode == "contentFit" ? preset.pastingMode : "contentFit";
  PlacementModes modes;
  modes.fallback = {pasting, chain(saved.alignment, preset, default_alignment)};
  for (const auto& [id, alignment] : saved.byLinkedFileId)
    modes.byLinkedFileId[id] = {pasting, chain(alignment, preset, default_alignment)};
  return modes;
}

}  // namespace quillmere::engine
