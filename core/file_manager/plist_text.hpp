#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmere::file_manager {

// "&" → "&amp;", "<" → "&lt;", ">" → "&gt;", '"' → "&quot;"; nothing else changes.
std::string xml_escape(std::string_view text);

// A value of an XML property list, enough for the bundles we write.
struct PlistValue {
  struct Dict {
    std::vector<std::pair<std::string, PlistValue>> entries;  // in writing order
  };
  struct Array {
    std::vector<PlistValue> items;
  };
  std::variant<std::string, std::int64_t, bool, Dict, Array> value;
};

PlistValue plist_dict(std::vector<std::pair<std::string, PlistValue>> entries);
PlistValue plist_array(std::vector<PlistValue> items);
PlistValue plist_string(std::string text);
PlistValue plist_integer(std::int64_t number);
PlistValue plist_bool(bool flag);

// The document: XML declaration, the property-list DOCTYPE, `<plist
// version="1.0">`, the root value indented by tabs, and a final line break.
// Texts are XML-escaped; empty dictionaries and arrays are written `<dict/>`
// and `<array/>`. The same value always gives the same bytes.
std::string plist_document(const PlistValue& root);

}  // namespace quillmere::file_manager
