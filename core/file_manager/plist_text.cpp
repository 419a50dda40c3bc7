/*
 * Writes a tree of property-list values as XML text. The small plist_ builders wrap C++ values
 * into the tree, and plist_document adds the fixed header and footer around what write_value
 * produces by recursion. Escaping happens only while writing, so callers put plain text into the
 * tree.
 */
#include "core/file_manager/plist_text.hpp"

namespace quillmere::file_manager {
namespace {

// Appends to one shared string, one tab per depth level. Each branch ends its output with a line
// break, so siblings and closing tags can follow directly.
void write_value(const PlistValue& value, std::size_t depth, std::string& out) {
  const std::string indent(depth, '\t');
  if (const auto* text = std::get_if<std::string>(&value.value)) {
    out += indent + "<string>" + xml_escape(*text) + "</string>\n";
  } else if (const auto* number = std::get_if<std::int64_t>(&value.value)) {
    out += indent + "<integer>" + std::to_string(*number) + "</integer>\n";
  } else if (const auto* flag = std::get_if<bool>(&value.value)) {
    out += indent + (*flag ? "<true/>\n" : "<false/>\n");
  } else if (const auto* dict = std::get_if<PlistValue::Dict>(&value.value)) {
    if (dict->entries.empty()) {
      out += indent + "<dict/>\n";
      return;
    }
    out += indent + "<dict>\n";
    for (const auto& [key, entry] : dict->entries) {
      // A key sits one level deeper than its dictionary, on the same level as the value written
      // after it.
      out += indent + "\t<key>" + xml_escape(key) + "</key>\n";
      write_value(entry, depth + 1, out);
    }
    out += indent + "</dict>\n";
  } else {
    // The four other alternatives were ruled out above, so this get finds an array.
    const auto& array = std::get<PlistValue::Array>(value.value);
    if (array.items.empty()) {
      out += indent + "<array/>\n";
      return;
    }
    out += indent + "<array>\n";
    for (const auto& item : array.items) write_value(item, depth + 1, out);
    out += indent + "</array>\n";
  }
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // Each input character is looked at once, so the "&" of an inserted entity is not escaped
      // again: "<" gives "&lt;" and not "&amp;lt;".
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

PlistValue plist_dict(std::vector<std::pair<std::string, PlistValue>> entries) {
  return {PlistValue::Dict{std::move(entries)}};
}
PlistValue plist_array(std::vector<PlistValue> items) {
  return {PlistValue::Array{std::move(items)}};
}
PlistValue plist_string(std::string text) {
  return {std::move(text)};
}
PlistValue plist_integer(std::int64_t number) {
  return {number};
}
PlistValue plist_bool(bool flag) {
  return {flag};
}

std::string plist_document(const PlistValue& root) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  write_value(root, 0, out);
  out += "</plist>\n";
  return out;
}

}  // namespace quillmere::file_manager
