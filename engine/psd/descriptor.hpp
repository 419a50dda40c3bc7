#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/psd/byte_reader.hpp"

namespace quillmere::engine::psd {

// Decoded Action Descriptor values, as JSON:
//   descriptor        {"_class": "<classID>", "<key>": value, ...}
//   list              [value, ...]
//   double / integer  number;  boolean  true/false;  text  "..."
//   unit float        {"units": "#Pxl", "value": 1.5}
//   unit floats       {"units": "#Pxl", "values": [...]}
//   enumeration       {"type": "warpStyle", "enum": "warpCustom"}
//   class             {"class": "<classID>"}
//   raw data, alias   {"bytes": <length>}
//   reference         {"reference": [ ... ]}
//   object array      {"_class": "<classID>", "<key>": {"units", "values"}, ...}
using Json = nlohmann::ordered_json;

// Reads a descriptor (Unicode name, class id, item count, items) at the
// cursor. Every item type a file can hold is decoded, so unknown keys are
// passed over in step. Fails with EngineError on an unknown item type, on
// nesting deeper than 64 levels, or on a count larger than the bytes left.
Json read_descriptor(ByteReader& reader);

// Reading decoded descriptors: the item under `key` (nothing when absent or
// when `descriptor` is not a descriptor), a number or the value of a unit
// float, and the value of an enumeration.
const Json* descriptor_field(const Json& descriptor, const char* key);
std::optional<double> descriptor_number(const Json* value);
std::optional<std::string> descriptor_enum(const Json* value);

// A Unicode string: a 32-bit count of UTF-16 units, then the units; trailing
// NULs dropped, converted to UTF-8.
std::string read_unicode_string(ByteReader& reader);

// A Pascal string: a length byte, then the bytes.
std::string read_pascal_string(ByteReader& reader);

}  // namespace quillmere::engine::psd
