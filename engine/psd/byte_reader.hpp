#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "engine/engine_error.hpp"

namespace quillmere::engine::psd {

// A big-endian cursor over the file's bytes. Reads past the end are padded
// with zeros (some writers end a file early), but a read that would reach
// more than 100 MiB past the end fails with "Reading past end of file": no
// lying length can make the reader walk forever or allocate without bound.
class ByteReader {
 public:
  static constexpr std::size_t kPastEndLimit = std::size_t{100} * 1024 * 1024;

  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t offset() const { return offset_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return offset_ < data_.size() ? data_.size() - offset_ : 0; }
  std::span<const std::uint8_t> data() const { return data_; }

  void seek(std::size_t offset) { offset_ = offset; }
  void skip(std::uint64_t count) {
    check_past_end(count);
    offset_ += static_cast<std::size_t>(count);
  }

  // The next `count` bytes that exist (fewer at the end of the buffer).
  std::span<const std::uint8_t> take(std::uint64_t count) {
    check_past_end(count);
    const std::size_t start = std::min(offset_, data_.size());
    const std::size_t available = std::min<std::uint64_t>(count, data_.size() - start);
    offset_ += static_cast<std::size_t>(count);
    return data_.subspan(start, available);
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(read_be(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(read_be(2)); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(read_be(4)); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64() { return read_be(8); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  double f64() {
    const std::uint64_t bits = u64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  float f32() {
    const std::uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // Four bytes as text ("8BIM", "lsct").
  std::string signature() {
    std::string text(4, '\0');
    for (char& c : text) c = static_cast<char>(u8());
    return text;
  }

  // The four bytes at `offset` without moving; empty when out of range.
  std::string peek_signature(std::size_t at) const {
    if (at + 4 > data_.size()) return {};
    return std::string(reinterpret_cast<const char*>(data_.data() + at), 4);
  }

 private:
  void check_past_end(std::uint64_t count) const {
    const std::uint64_t end = static_cast<std::uint64_t>(offset_) + count;
    if (end > data_.size() && end - data_.size() > kPastEndLimit) throw EngineError("Reading past end of file");
  }

  std::uint64_t read_be(int bytes) {
    check_past_end(static_cast<std::uint64_t>(bytes));
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint8_t byte = offset_ < data_.size() ? data_[offset_] : 0;
      ++offset_;
      value = (value << 8) | byte;
    }
    return value;
  }

  std::span<const std::uint8_t> data_;
  std::size_t offset_ = 0;
};

}  // namespace quillmere::engine::psd
