/*
 * The value functions serialise their data at once into a DescriptorValue, and Descriptor::add
 * appends those bytes behind a key. Nesting therefore copies finished bytes: an inner descriptor
 * or list has to be complete before it is wrapped. The header and item count are put in front when
 * bytes() is called, which leaves the descriptor open for more items.
 */
#pragma once

// Writes Action Descriptors for test files: a descriptor is its Unicode
// name, class id, item count, then keyed typed values.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine::psd::testing {

// One typed value: its four-byte type, then its data.
struct DescriptorValue {
  Bytes bytes;
};

class Descriptor {
 public:
  explicit Descriptor(const std::string& class_id, const std::u16string& name = u"")
      : class_id_(class_id), name_(name) {}

  Descriptor& add(const std::string& key, const DescriptorValue& value) {
    // The key "Idnt" goes in as length 0 and its 4 characters, "placed" as length 6 and its 6
    // characters. A key added twice is written and counted twice.
    items_.bytes(descriptor_key(key).data).bytes(value.bytes.data);
    ++count_;
    return *this;
  }

  Bytes bytes() const {
    Bytes out;
    out.unicode(name_).bytes(descriptor_key(class_id_).data).u32(count_).bytes(items_.data);
    return out;
  }

 private:
  std::string class_id_;
  std::u16string name_;
  Bytes items_;
  // Counted in add(), because the number of items cannot be told from the length of items_.
  std::uint32_t count_ = 0;
};

inline DescriptorValue number_value(double v) {
  return {Bytes().text("doub").f64(v)};
}
inline DescriptorValue integer_value(std::int32_t v) {
  return {Bytes().text("long").i32(v)};
}
inline DescriptorValue bool_value(bool v) {
  return {Bytes().text("bool").u8(v ? 1 : 0)};
}
inline DescriptorValue text_value(const std::u16string& v) {
  return {Bytes().text("TEXT").unicode(v)};
}
// The unit has no length before it, so it must be exactly four characters, such as "#Pxl", for the
// number to start 8 bytes into the value.
inline DescriptorValue unit_value(const std::string& units, double v) {
  return {Bytes().text("UntF").text(units).f64(v)};
}
inline DescriptorValue object_value(const Descriptor& v) {
  return {Bytes().text("Objc").bytes(v.bytes().data)};
}

inline DescriptorValue enum_value(const std::string& type, const std::string& value) {
  return {Bytes().text("enum").bytes(descriptor_key(type).data).bytes(descriptor_key(value).data)};
}

inline DescriptorValue data_value(const std::vector<std::uint8_t>& v) {
  return {Bytes().text("tdta").u32(static_cast<std::uint32_t>(v.size())).bytes(v)};
}

// Items carry their own type tags, so a list may mix types; an empty list is the tag and a zero
// count.
inline DescriptorValue list_value(const std::vector<DescriptorValue>& items) {
  Bytes out;
  out.text("VlLs").u32(static_cast<std::uint32_t>(items.size()));
  for (const auto& item : items) out.bytes(item.bytes.data);
  return {out};
}

// Unit floats ("UnFl"): a unit, a count, the numbers.
inline DescriptorValue unit_floats_value(const std::string& units, const std::vector<double>& numbers) {
  Bytes out;
  out.text("UnFl").text(units).u32(static_cast<std::uint32_t>(numbers.size()));
  for (double n : numbers) out.f64(n);
  return {out};
}

// An object array ("ObAr"): a version, then laid out as a descriptor.
inline DescriptorValue object_array_value(const Descriptor& v) {
  return {Bytes().text("ObAr").u32(16).bytes(v.bytes().data)};
}

inline DescriptorValue number_list_value(const std::vector<double>& numbers) {
  std::vector<DescriptorValue> items;
  for (double n : numbers) items.push_back(number_value(n));
  return list_value(items);
}

}  // namespace quillmere::engine::psd::testing
