/*
 * Turns a collection id into one of eight fixed colours. The id is first made valid UTF-8 and then
 * read again as UTF-16 units, which feed a 32-bit hash whose remainder indexes the table, so equal
 * ids get equal colours.
 */
#include "core/collections/collection_colour.hpp"

#include <array>
#include <cstdint>

#include "core/path_text.hpp"

namespace quillmere::collections {
namespace {

// An entry's position is the hash remainder, so moving one recolours existing collections.
constexpr std::array<std::string_view, 8> kColours = {"#12907f", "#e0803a", "#5b6cff", "#d9488f",
                                                      "#8a5cf6", "#2b9be0", "#c9a400", "#4c9a2a"};
constexpr std::uint32_t kOffsetBasis = 2166136261u;
constexpr std::uint32_t kPrime = 16777619u;

// Calls `unit` with each UTF-16 code unit of valid UTF-8 text.
template <class Unit>
void for_each_utf16_unit(std::string_view utf8, Unit&& unit) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    // The lead byte alone decides the length, so the text must be valid; hence utf8_lossy in
    // collection_colour.
    const unsigned char lead = byte(0);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(k) & 0x3F);
    i += length;
    if (code < 0x10000) {
      unit(static_cast<std::uint16_t>(code));
    } else {
      // U+1F600 leaves 0xF600: the high ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
      // 0xDE00.
      code -= 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
    }
  }
}

}  // namespace

std::string collection_colour(std::string_view id) {
  std::uint32_t hash = kOffsetBasis;
  for_each_utf16_unit(utf8_lossy(id), [&hash](std::uint16_t unit) {
    hash ^= unit;
    hash *= kPrime;  // unsigned: wraps modulo 2^32
  });
  return std::string(kColours[hash % kColours.size()]);
}

}  // namespace quillmere::collections
