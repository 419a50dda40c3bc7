/*
 * Checks collection ids and makes new ones from a time and a random number. The overload without
 * arguments reads the clock and the random source and passes both to the other, whose result
 * depends on its arguments alone.
 */
#include "core/collections/collection_id.hpp"

#include <algorithm>
#include <chrono>
#include <random>

namespace quillmere::collections {
namespace {

constexpr std::size_t kMaxIdLength = 64;
constexpr std::uint64_t kRandomRange = 36ULL * 36 * 36 * 36 * 36 * 36;
constexpr std::size_t kRandomDigits = 6;

bool is_id_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string base36(std::uint64_t value) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string digits;
  // Runs at least once, so 0 gives "0" and not an empty text.
  do {
    digits.push_back(kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

bool is_valid_collection_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdLength && std::all_of(id.begin(), id.end(), is_id_character);
}

// Adding one before negating keeps the smallest 64-bit time from overflowing.
std::string new_collection_id(std::int64_t now_ms, std::uint32_t random) {
  // A clock before 1970 gives a signed number, as base-36 text of a negative
  // number reads.
  const std::uint64_t magnitude =
      now_ms < 0 ? static_cast<std::uint64_t>(-(now_ms + 1)) + 1 : static_cast<std::uint64_t>(now_ms);
  std::string suffix = base36(random % kRandomRange);
  // The remainder is below 36^6 and so has at most six digits; the subtraction cannot wrap.
  suffix.insert(0, kRandomDigits - suffix.size(), '0');
  return "c-" + std::string(now_ms < 0 ? "-" : "") + base36(magnitude) + "-" + suffix;
}

std::string new_collection_id() {
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  std::random_device source;
  return new_collection_id(now.count(), source());
}

}  // namespace quillmere::collections
