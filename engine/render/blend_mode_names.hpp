#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quillmere::engine {

// The 26 blend modes the compositor supports.
inline constexpr std::array<std::string_view, 26> kSupportedBlendModes = {
    "normal",      "multiply",     "screen",     "overlay",    "darken",       "lighten",     "color-dodge",
    "color-burn",  "hard-light",   "soft-light", "difference", "exclusion",    "hue",         "saturation",
    "color",       "luminosity",   "linear-burn", "linear-dodge", "vivid-light", "linear-light", "pin-light",
    "hard-mix",    "subtract",     "divide",     "darker-color", "lighter-color"};

// A blend mode name as the reader or the creator gives it, in the engine's
// form: empty is "normal"; the name is trimmed and looked up as written,
// then in lower case ("pass through" and "norm" are "normal", "mul" is
// "multiply", "color dodge" is "color-dodge", …); anything else is used in
// lower case (and is then unsupported, like "dissolve").
std::string normalise_blend_mode(std::string_view name);

bool is_supported_blend_mode(std::string_view normalised);

}  // namespace quillmere::engine
