/*
 * Small text helpers that look at single bytes and ignore the locale, so bytes outside ASCII are
 * never trimmed or folded.
 */
#include "core/text.hpp"

namespace quillmere {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  // Without this return, text of only white space would reach substr with npos as its start, which
  // throws.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return std::string(text.substr(first, last - first + 1));
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(kWhiteSpace) == std::string_view::npos;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // With equal lengths, a prefix match covers the whole text.
  return a.size() == b.size() && starts_with_ignoring_ascii_case(a, b);
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower_ascii(text[i]) != lower_ascii(prefix[i])) return false;
  return true;
}

}  // namespace quillmere
