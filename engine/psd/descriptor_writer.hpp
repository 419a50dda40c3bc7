#pragma once

// Writes Action Descriptors, the keyed records the reader decodes with
// read_descriptor: a descriptor is its Unicode name, class id, item count,
// then keyed typed values.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/psd/byte_writer.hpp"

namespace quillmere::engine::psd {

// A descriptor key or class id: 4 characters after a zero length, other
// lengths after their length.
inline ByteWriter descriptor_key(const std::string& id) {
  ByteWriter b;
  if (id.size() == 4)
    b.u32(0).text(id);
  else
    b.u32(static_cast<std::uint32_t>(id.size())).text(id);
  return b;
}

// A descriptor's start: an empty name, the class id and the item count.
inline ByteWriter descriptor_header(const std::string& class_id, std::uint32_t count) {
  ByteWriter b;
  b.unicode(u"").bytes(descriptor_key(class_id).data).u32(count);
  return b;
}

// One typed value: its four-byte type, then its data.
struct DescriptorValue {
  ByteWriter bytes;
};

class DescriptorWriter {
 public:
  explicit DescriptorWriter(const std::string& class_id, const std::u16string& name = u"")
      : class_id_(class_id), name_(name) {}

  DescriptorWriter& add(const std::string& key, const DescriptorValue& value) {
    items_.bytes(descriptor_key(key).data).bytes(value.bytes.data);
    ++count_;
    return *this;
  }

  ByteWriter bytes() const {
    ByteWriter out;
    out.unicode(name_).bytes(descriptor_key(class_id_).data).u32(count_).bytes(items_.data);
    return out;
  }

 private:
  std::string class_id_;
  std::u16string name_;
  ByteWriter items_;
  std::uint32_t count_ = 0;
};

inline DescriptorValue number_value(double v) {
  return {ByteWriter().text("doub").f64(v)};
}
inline DescriptorValue integer_value(std::int32_t v) {
  return {ByteWriter().text("long").i32(v)};
}
inline DescriptorValue bool_value(bool v) {
  return {ByteWriter().text("bool").u8(v ? 1 : 0)};
}
inline DescriptorValue text_value(const std::u16string& v) {
  return {ByteWriter().text("TEXT").unicode(v)};
}
inline DescriptorValue unit_value(const std::string& units, double v) {
  return {ByteWriter().text("UntF").text(units).f64(v)};
}
inline DescriptorValue object_value(const DescriptorWriter& v) {
  return {ByteWriter().text("Objc").bytes(v.bytes().data)};
}
inline DescriptorValue enum_value(const std::string& type, const std::string& value) {
  return {ByteWriter().text("enum").bytes(descriptor_key(type).data).bytes(descriptor_key(value).data)};
}
inline DescriptorValue data_value(const std::vector<std::uint8_t>& v) {
  return {ByteWriter().text("tdta").u32(static_cast<std::uint32_t>(v.size())).bytes(v)};
}
inline DescriptorValue list_value(const std::vector<DescriptorValue>& items) {
  ByteWriter out;
  out.text("VlLs").u32(static_cast<std::uint32_t>(items.size()));
  for (const auto& item : items) out.bytes(item.bytes.data);
  return {out};
}
// Unit floats ("UnFl"): a unit, a count, the numbers.
inline DescriptorValue unit_floats_value(const std::string& units, const std::vector<double>& numbers) {
  ByteWriter out;
  out.text("UnFl").text(units).u32(static_cast<std::uint32_t>(numbers.size()));
  for (double n : numbers) out.f64(n);
  return {out};
}
// An object array ("ObAr"): a version, then laid out as a descriptor.
inline DescriptorValue object_array_value(const DescriptorWriter& v) {
  return {ByteWriter().text("ObAr").u32(16).bytes(v.bytes().data)};
}
inline DescriptorValue number_list_value(const std::vector<double>& numbers) {
  std::vector<DescriptorValue> items;
  for (double n : numbers) items.push_back(number_value(n));
  return list_value(items);
}

}  // namespace quillmere::engine::psd
