/*
 * Turns text or a JSON value into a finite double, or into nothing. Text is trimmed, held against
 * a decimal grammar, and then handed to std::from_chars, so the grammar decides which spellings
 * count and the parser supplies the value. JSON numbers skip the text path and are tested just for
 * being finite. No state is kept between calls.
 */
#include "core/settings/numeric_value.hpp"

#include <charconv>
#include <cmath>

#include "core/text.hpp"

namespace quillmere {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Sign, digits with an optional fraction, optional exponent; nothing else.
// Checked here because the standard parser also takes "inf", "nan" and hex.
bool is_decimal_spelling(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "+" do not.
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponent_digits = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return at == text.size();
}

}  // namespace

std::optional<double> number_from_text(std::string_view text) {
  const std::string trimmed = trim_white_space(text);
  if (!is_decimal_spelling(trimmed)) return std::nullopt;
  std::string_view digits = trimmed;
  // front() needs a non-empty text, which the spelling check has ensured by asking for a digit.
  if (digits.front() == '+') digits.remove_prefix(1);  // the parser refuses a plus sign
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> numeric_value(const Json& value) {
  if (value.is_number()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
  }
  if (value.is_string()) return number_from_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

// Measuring from the floor makes negative halves go up too: -2.5 has floor -3 and a difference of
// 0.5, which gives -2.
double round_half_up(double value) {
  const double below = std::floor(value);
  return value - below >= 0.5 ? below + 1 : below;
}

}  // namespace quillmere
