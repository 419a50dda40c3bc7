#pragma once

#include <optional>
#include <string_view>

#include "core/json_document.hpp"

namespace quillmere {

// The number a text spells, read the way the front end reads numeric input:
// white space around it is ignored, then an optional sign, decimal digits
// with an optional fraction and exponent ("300", " 72.5 ", "+1e3", ".5").
// Nothing for an empty text, any other spelling, or a value that is not
// finite.
std::optional<double> number_from_text(std::string_view text);

// A finite JSON number, or a string that `number_from_text` reads; nothing
// for every other value (booleans and null included).
std::optional<double> numeric_value(const Json& value);

// Rounds half-way values up, toward positive infinity (2.5 → 3, -2.5 → -2),
// as the front end's rounding does.
double round_half_up(double value);

}  // namespace quillmere
