/*
 * Turns JSON values into text and stores the indented form through replace_file, putting the
 * target's path in front of a failure's reason.
 */
#include "core/json_document.hpp"

#include "core/file_replacement.hpp"
#include "core/path_text.hpp"

namespace quillmere {

std::string to_pretty_json(const Json& value) {
  // With the replace handler, dump does not throw on invalid UTF-8.
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Outcome<void> write_json_document(const std::filesystem::path& target, const Json& value) {
  const auto fail = [&](const std::string& reason) {
    return Failure{"Failed to write '" + path_text(target) + "': " + reason};
  };
  if (auto written = replace_file(target, to_pretty_json(value)); !written) return fail(written.error());
  return {};
}

}  // namespace quillmere
