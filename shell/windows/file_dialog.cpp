/*
 * Turns a JSON array into dialog filters, keeping their order and refusing the whole list at the
 * first entry of the wrong shape.
 */
#include "shell/windows/file_dialog.hpp"

namespace quillmere::shell {

Outcome<std::vector<FileFilter>> file_filters_from_json(const Json& value) {
  if (!value.is_array()) return Failure{"filters must be an array of {name, extensions}"};
  std::vector<FileFilter> filters;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const Json& entry = value[i];
    // Names the entry at fault, counted from 0: a second entry without extensions fails with
    // "filters[1].extensions must be an array of strings".
    const std::string where = "filters[" + std::to_string(i) + "]";
    if (!entry.is_object()) return Failure{where + " must be an object"};
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) return Failure{where + ".name must be a string"};
    const auto extensions = entry.find("extensions");
    if (extensions == entry.end() || !extensions->is_array())
      return Failure{where + ".extensions must be an array of strings"};
    // Extensions start empty and may stay so; an empty array is accepted, and other keys in the
    // entry are ignored.
    FileFilter filter{name->get<std::string>(), {}};
    for (const Json& extension : *extensions) {
      if (!extension.is_string()) return Failure{where + ".extensions must be an array of strings"};
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace quillmere::shell
