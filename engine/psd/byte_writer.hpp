#pragma once

// The writer's side of ByteReader: a growing big-endian buffer with the
// same vocabulary (u8 … f64, four-character signatures, Unicode strings,
// length-prefixed blocks), so a writer reads like the reader it answers.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace quillmere::engine::psd {

class ByteWriter {
 public:
  ByteWriter& u8(std::uint32_t v) {
    data.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  ByteWriter& u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
  ByteWriter& u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
  ByteWriter& u64(std::uint64_t v) {
    return u32(static_cast<std::uint32_t>(v >> 32)).u32(static_cast<std::uint32_t>(v));
  }
  ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  ByteWriter& f64(double v) {
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof v);
    return u64(bits);
  }
  ByteWriter& text(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& bytes(std::span<const std::uint8_t> b) {
    data.insert(data.end(), b.begin(), b.end());
    return *this;
  }
  ByteWriter& bytes(const std::vector<std::uint8_t>& b) { return bytes(std::span<const std::uint8_t>(b)); }
  // A Unicode string: its length in UTF-16 code units, then the units.
  ByteWriter& unicode(const std::u16string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    for (char16_t c : s) u16(c);
    return *this;
  }
  // A Pascal string: a length byte, then at most 255 bytes.
  ByteWriter& pascal(const std::string& s) {
    const std::size_t n = s.size() < 255 ? s.size() : 255;
    u8(static_cast<std::uint32_t>(n));
    data.insert(data.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    return *this;
  }
  // A length-prefixed block: 32-bit (or 64-bit) length, then the content.
  ByteWriter& block(const ByteWriter& content, bool long_length = false) {
    if (long_length)
      u64(content.data.size());
    else
      u32(static_cast<std::uint32_t>(content.data.size()));
    return bytes(content.data);
  }
  // Zero bytes until the size is a multiple of `multiple`.
  ByteWriter& pad_to(std::size_t multiple) {
    while (data.size() % multiple) data.push_back(0);
    return *this;
  }
  std::size_t size() const { return data.size(); }

  std::vector<std::uint8_t> data;
};

// A tagged block: "8BIM", key, 32-bit length, content padded to even; the
// length counts the padding, as readers other than ours expect.
inline ByteWriter tagged_block(const std::string& key, const ByteWriter& content,
                               const std::string& signature = "8BIM") {
  const std::size_t padded = content.data.size() + content.data.size() % 2;
  ByteWriter block;
  block.text(signature).text(key).u32(static_cast<std::uint32_t>(padded)).bytes(content.data);
  if (content.data.size() % 2) block.u8(0);
  return block;
}

// An image resource: "8BIM", id, an empty name (padded to even), 32-bit
// length, data padded to even.
inline ByteWriter image_resource(std::uint16_t id, std::span<const std::uint8_t> content) {
  ByteWriter resource;
  resource.text("8BIM").u16(id).u16(0).u32(static_cast<std::uint32_t>(content.size())).bytes(content);
  if (content.size() % 2) resource.u8(0);
  return resource;
}

}  // namespace quillmere::engine::psd
