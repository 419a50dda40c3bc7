#pragma once

#include <string>

namespace quillmere::test {

// Files that pass or fail the completeness check by their first and last
// bytes; the middle is filler, never decoded.
inline std::string complete_png(std::size_t filler = 16) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(filler, 'x') +
         std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

inline std::string complete_jpeg(std::size_t filler = 30) {
  return "\xff\xd8" + std::string(filler, 'x') + "\xff\xd9";
}

inline std::string complete_webp(std::size_t filler = 20) {
  const std::size_t riff = 4 + filler;  // "WEBP" + chunks
  std::string bytes = "RIFF";
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((riff >> (8 * i)) & 0xff));
  return bytes + "WEBP" + std::string(filler, 'x');
}

}  // namespace quillmere::test
