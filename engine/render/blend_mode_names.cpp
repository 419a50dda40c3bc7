/*
 * Turns the spelling of a blend mode name into the hyphenated lower-case form the engine uses, and
 * tells whether that form can be drawn. A name is trimmed, looked up in an alias table as written,
 * looked up again in lower case, and otherwise returned in lower case. Unknown names raise no
 * error here, so a caller has to pass the result to the support check to catch them.
 */
#include "engine/render/blend_mode_names.hpp"

#include <algorithm>
#include <map>

namespace quillmere::engine {
namespace {

// Built on the first call and shared afterwards. Keys such as "hLit" hold a capital, so only the
// lookup of the name as written can match them. The transparent std::less<> lets find take a
// string_view without building a string.
const std::map<std::string, std::string, std::less<>>& aliases() {
  static const std::map<std::string, std::string, std::less<>> kAliases = {
      {"pass", "normal"},           {"pass through", "normal"},   {"norm", "normal"},
      {"mul", "multiply"},          {"scrn", "screen"},           {"over", "overlay"},
      {"dark", "darken"},           {"lite", "lighten"},          {"color dodge", "color-dodge"},
      {"div", "color-dodge"},       {"color burn", "color-burn"}, {"idiv", "color-burn"},
      {"hard light", "hard-light"}, {"hLit", "hard-light"},       {"soft light", "soft-light"},
      {"sLit", "soft-light"},       {"diff", "difference"},       {"smud", "exclusion"},
      {"hue", "hue"},               {"sat", "saturation"},        {"colr", "color"},
      {"lum", "luminosity"},        {"linear burn", "linear-burn"}, {"lbrn", "linear-burn"},
      {"linear dodge", "linear-dodge"}, {"lddg", "linear-dodge"}, {"vivid light", "vivid-light"},
      {"vLit", "vivid-light"},      {"linear light", "linear-light"}, {"lLit", "linear-light"},
      {"pin light", "pin-light"},   {"pLit", "pin-light"},        {"hard mix", "hard-mix"},
      {"hMix", "hard-mix"},         {"darker color", "darker-color"}, {"dkCl", "darker-color"},
      {"lighter color", "lighter-color"}, {"lgCl", "lighter-color"}, {"fsub", "subtract"},
      {"fdiv", "divide"},
  };
  return kAliases;
}

// Changes A to Z only, whatever the locale, so bytes of multi-byte characters pass through
// untouched.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string normalise_blend_mode(std::string_view name) {
  const auto first = name.find_first_not_of(" \t\n\r\f\v");
  // A blank name must leave here, since substr would throw on a start of npos.
  if (first == std::string_view::npos) return "normal";
  const auto last = name.find_last_not_of(" \t\n\r\f\v");
  const std::string_view trimmed = name.substr(first, last - first + 1);
  if (auto found = aliases().find(trimmed); found != aliases().end()) return found->second;
  const std::string lowered = lower(trimmed);
  if (auto found = aliases().find(lowered); found != aliases().end()) return found->second;
  return lowered;
}

// Compares exactly, so "Multiply" or "mul" is refused unless normalised first.
bool is_supported_blend_mode(std::string_view normalised) {
  return std::find(kSupportedBlendModes.begin(), kSupportedBlendModes.end(), normalised) != kSupportedBlendModes.end();
}

}  // namespace quillmere::engine
