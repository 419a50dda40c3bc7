/*
 * Reads typed fields from one JSON object and records a problem instead of throwing. Each getter
 * looks its key up through find and returns a neutral value on failure, so a caller can read all
 * fields in a row and check ok() once at the end. The record is held by reference and must outlive
 * the reader.
 */
#include "core/record_reader.hpp"

namespace quillmere {

RecordReader::RecordReader(const Json& record) : record_(record) {
  if (!record.is_object()) fail("invalid type: expected an object");
}

const Json* RecordReader::find(const char* key, bool required) {
  // The constructor has already reported a record that is not an object, so no second message is
  // needed.
  if (!record_.is_object()) return nullptr;
  const auto found = record_.find(key);
  if (found == record_.end()) {
    if (required) fail(std::string("missing field `") + key + "`");
    return nullptr;
  }
  return &*found;
}

void RecordReader::wrong_type(const char* key, const char* expected) {
  fail(std::string("invalid type for field `") + key + "`: expected " + expected);
}

std::string RecordReader::text(const char* key) {
  const Json* field = find(key, true);
  if (!field) return {};
  if (!field->is_string()) {
    wrong_type(key, "a string");
    return {};
  }
  return field->get<std::string>();
}

// The fallback covers an absent key only; a key present with null or a number is still a type
// error.
std::string RecordReader::text_or(const char* key, std::string fallback) {
  if (!find(key, false)) return fallback;
  return text(key);
}

std::uint32_t RecordReader::u32(const char* key) {
  const Json* field = find(key, true);
  if (!field) return 0;
  // The type test must come first, as get would throw on a string. 4294967295 passes; 4294967296,
  // -1 and 3.0 are refused.
  if (!field->is_number_unsigned() || field->get<std::uint64_t>() > 0xffffffffu) {
    // nlohmann keeps non-negative integers unsigned; anything else is refused.
    wrong_type(key, "an unsigned 32-bit integer");
    return 0;
  }
  return static_cast<std::uint32_t>(field->get<std::uint64_t>());
}

std::uint32_t RecordReader::u32_or(const char* key, std::uint32_t fallback) {
  if (!find(key, false)) return fallback;
  return u32(key);
}

// Null comes back both for a stored null and for a missing field; only the recorded error tells
// them apart.
Json RecordReader::value(const char* key) {
  const Json* field = find(key, true);
  return field ? *field : Json(nullptr);
}

Json RecordReader::value_or(const char* key, Json fallback) {
  const Json* field = find(key, false);
  return field ? *field : fallback;
}

std::optional<bool> RecordReader::optional_boolean(const char* key) {
  const Json* field = find(key, false);
  if (!field || field->is_null()) return std::nullopt;
  if (!field->is_boolean()) {
    wrong_type(key, "a boolean");
    return std::nullopt;
  }
  return field->get<bool>();
}

// The pointer refers into the record itself, so it is valid only as long as the record is alive
// and unchanged.
const Json* RecordReader::optional_object(const char* key) {
  const Json* field = find(key, false);
  if (!field || field->is_null()) return nullptr;
  if (!field->is_object()) {
    wrong_type(key, "an object");
    return nullptr;
  }
  return field;
}

}  // namespace quillmere
