/*
 * Parses binary descriptors, trees of keyed and typed values, into Json, and looks up fields in
 * the result. read_descriptor starts the recursion: read_descriptor_at reads the keys and type
 * tags, and read_value decodes what each tag announces, returning to read_descriptor_at for nested
 * objects. The shared reader's position is the only state between them, so parts whose content is
 * dropped must still be read in stored order. An unknown type throws, because nothing tells how
 * many bytes its value takes. The lookup helpers answer null or nullopt for a missing field, so
 * their calls can be nested.
 */
#include "engine/psd/descriptor.hpp"

#include "engine/utf8.hpp"

namespace quillmere::engine::psd {
namespace {

// Bounds the recursion so that nested input cannot exhaust the stack. The root is depth 0, and
// each object, list or object array adds one; 64 is accepted, 65 throws.
constexpr int kMaxDepth = 64;

// A count of items that each take at least `min_bytes`: more than the bytes
// left cannot be true.
std::uint32_t read_count(ByteReader& reader, std::size_t min_bytes) {
  const std::uint32_t count = reader.u32();
  // Multiplied in 64 bits: 0x20000000 items of 8 bytes would wrap to 0 in 32 bits and pass.
  if (static_cast<std::uint64_t>(count) * min_bytes > reader.remaining())
    throw EngineError("Invalid descriptor: count exceeds data");
  return count;
}

// A key: a 32-bit length, then that many bytes, or a 4-byte id when 0.
std::string read_key(ByteReader& reader) {
  std::uint32_t length = reader.u32();
  // A zero length followed by "Brgh" reads as "Brgh"; a length of 9 reads a long key such as
  // "useLegacy".
  if (length == 0) length = 4;
  if (length > reader.remaining()) throw EngineError("Invalid descriptor: key exceeds data");
  const auto bytes = reader.take(length);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Json read_value(ByteReader& reader, const std::string& type, int depth);
Json read_descriptor_at(ByteReader& reader, int depth);

// Reads a path of typed items. The result is wrapped in an object, which tells it apart from a
// "VlLs" list, a bare array.
Json read_reference(ByteReader& reader) {
  Json items = Json::array();
  const std::uint32_t count = read_count(reader, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string type = reader.signature();
    Json item = Json::object();
    item["type"] = type;
    if (type == "prop") {
      // The display name is dropped here and in the branches below, but must be read to reach the
      // class key.
      read_unicode_string(reader);
      item["class"] = read_key(reader);
      item["key"] = read_key(reader);
    } else if (type == "Clss") {
      read_unicode_string(reader);
      item["class"] = read_key(reader);
    } else if (type == "Enmr") {
      read_unicode_string(reader);
      item["class"] = read_key(reader);
      item["enumType"] = read_key(reader);
      item["enum"] = read_key(reader);
    } else if (type == "rele") {
      read_unicode_string(reader);
      item["class"] = read_key(reader);
      item["offset"] = reader.u32();
    } else if (type == "Idnt" || type == "indx") {
      item["value"] = reader.u32();
    } else if (type == "name") {
      read_unicode_string(reader);
      item["class"] = read_key(reader);
      item["name"] = read_unicode_string(reader);
    } else {
      throw EngineError("Invalid descriptor reference type: " + type);
    }
    items.push_back(std::move(item));
  }
  return Json{{"reference", std::move(items)}};
}

Json read_unit_floats(ByteReader& reader) {
  Json value = Json::object();
  value["units"] = reader.signature();
  Json values = Json::array();
  // Eight bytes is the exact size of one value, so a count that passes never reads padding.
  const std::uint32_t count = read_count(reader, 8);
  for (std::uint32_t i = 0; i < count; ++i) values.push_back(reader.f64());
  value["values"] = std::move(values);
  return value;
}

// An object array: a version, then laid out as a descriptor (Unicode name,
// class id, item count, keyed typed values); the warp mesh stores its x and
// y lists this way.
Json read_object_array(ByteReader& reader, int depth) {
  reader.u32();  // version, 16
  return read_descriptor_at(reader, depth + 1);
}

// The caller has already consumed the type tag, so the reader stands on the value itself. The tag
// also fixes the Json shape: plain numbers, strings and booleans, or small objects where a unit or
// class goes with the value.
Json read_value(ByteReader& reader, const std::string& type, int depth) {
  if (depth > kMaxDepth) throw EngineError("Invalid descriptor: nested too deeply");
  if (type == "Objc" || type == "GlbO") return read_descriptor_at(reader, depth + 1);
  if (type == "VlLs") {
    Json list = Json::array();
    // Four bytes is the type tag alone, the least an item can take.
    const std::uint32_t count = read_count(reader, 4);
    for (std::uint32_t i = 0; i < count; ++i) list.push_back(read_value(reader, reader.signature(), depth + 1));
    return list;
  }
  if (type == "doub") return reader.f64();
  if (type == "UntF") {
    // The unit stays beside the number; descriptor_number later unwraps "value" from this shape.
    Json value = Json::object();
    value["units"] = reader.signature();
    value["value"] = reader.f64();
    return value;
  }
  if (type == "UnFl") return read_unit_floats(reader);
  if (type == "TEXT") return read_unicode_string(reader);
  if (type == "enum") {
    Json value = Json::object();
    value["type"] = read_key(reader);
    value["enum"] = read_key(reader);
    return value;
  }
  if (type == "long") return reader.i32();
  if (type == "comp") return reader.i64();
  if (type == "bool") return reader.u8() != 0;
  if (type == "type" || type == "GlbC") {
    read_unicode_string(reader);
    return Json{{"class", read_key(reader)}};
  }
  if (type == "alis" || type == "tdta" || type == "Pth ") {
    const std::uint32_t length = reader.u32();
    // Checked before skipping because skip alone would allow a move well past the end. Only the
    // size of this data is kept.
    if (length > reader.remaining()) throw EngineError("Invalid descriptor: data exceeds block");
    reader.skip(length);
    return Json{{"bytes", length}};
  }
  if (type == "obj ") return read_reference(reader);
  if (type == "ObAr") return read_object_array(reader, depth);
  throw EngineError("Invalid descriptor type: " + type);
}

Json read_descriptor_at(ByteReader& reader, int depth) {
  if (depth > kMaxDepth) throw EngineError("Invalid descriptor: nested too deeply");
  read_unicode_string(reader);  // the class's display name
  Json value = Json::object();
  value["_class"] = read_key(reader);
  // An item needs at least 5 bytes of key and 4 of type, so a floor of 8 never refuses a true
  // count.
  const std::uint32_t count = read_count(reader, 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string key = read_key(reader);
    const std::string type = reader.signature();
    // A repeated key keeps its last value. The depth is passed unchanged since read_value adds one
    // when it nests.
    value[key] = read_value(reader, type, depth);
  }
  return value;
}

}  // namespace

// Converts UTF-16 to UTF-8. The length counts 16-bit units, so 3 means 6 bytes; trailing NULs,
// such as a counted terminator, are removed.
std::string read_unicode_string(ByteReader& reader) {
  const std::uint32_t length = reader.u32();
  if (static_cast<std::uint64_t>(length) * 2 > reader.remaining()) throw EngineError("Invalid string length");
  std::string text;
  text.reserve(length);
  for (std::uint32_t i = 0; i < length; ++i) {
    char32_t unit = reader.u16();
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
      const char32_t low = reader.u16();
      ++i;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else {
        // The second unit is already consumed, so it is carried on instead of lost: D83D 0041
        // gives U+FFFD, then "A".
        append_utf8(0xFFFD, text);
        unit = low;
      }
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A low surrogate with no high one before it, or a high one ending the string.
      unit = 0xFFFD;
    }
    append_utf8(unit, text);
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// The bytes are copied without conversion, and padding after the string is not consumed. At the
// end of the data the text may be shorter than its length byte says.
std::string read_pascal_string(ByteReader& reader) {
  const std::uint8_t length = reader.u8();
  const auto bytes = reader.take(length);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Json read_descriptor(ByteReader& reader) {
  return read_descriptor_at(reader, 0);
}

// The pointer refers into `descriptor`, so it must not outlive it.
const Json* descriptor_field(const Json& descriptor, const char* key) {
  if (!descriptor.is_object()) return nullptr;
  const auto found = descriptor.find(key);
  return found == descriptor.end() ? nullptr : &*found;
}

// Takes a plain number, integers included, or a number with a unit, whose unit is ignored.
std::optional<double> descriptor_number(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_object() && value->contains("value") && (*value)["value"].is_number())
    return (*value)["value"].get<double>();
  return std::nullopt;
}

// Returns only the value's key; the enum's type key is not compared.
std::optional<std::string> descriptor_enum(const Json* value) {
  if (value && value->is_object() && value->contains("enum") && (*value)["enum"].is_string())
    return (*value)["enum"].get<std::string>();
  return std::nullopt;
}

}  // namespace quillmere::engine::psd
