#pragma once

#include <string>
#include <string_view>

namespace quillmere::engine {

// The text without the ASCII blanks (space, tab, line feed, carriage
// return, form feed, vertical tab) at either end: how layer names are read
// and written.
inline std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

}  // namespace quillmere::engine
