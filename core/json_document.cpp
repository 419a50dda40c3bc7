#include "core/json_document.hpp"

#include <fstream>
#include <system_error>

#include "core/path_text.hpp"

namespace quillmere {

std::string to_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Outcome<void> write_json_document(const std::filesystem::path& target, const Json& value) {
  const auto fail = [&](const std::string& reason) {
    return Failure{"Failed to write '" + path_text(target) + "': " + reason};
  };
  std::error_code error;
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return fail(error.message());
  }
  const std::string text = to_pretty_json(value);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return fail(std::generic_category().message(errno));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (!out) return fail(std::generic_category().message(errno));
  return {};
}

}  // namespace quillmere
