#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The text without leading and trailing white space (space, tab, line
// breaks, form feed, vertical tab).
std::string trim_white_space(std::string_view text);

// True when the text is empty or only white space.
bool is_blank(std::string_view text);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// True when `text` starts with `prefix`, ASCII letters compared without case.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace quillmere
