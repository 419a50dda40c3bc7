/*
 * Handles command arguments in two stages. check_args compares the request's JSON object with the
 * declared arguments and returns the first problem as text; the CommandArgs readers then fetch
 * values by key without testing their types again. They depend on that order, since the JSON
 * library throws when a value of another type is read.
 */
#include "shell/command_args.hpp"

#include <stdexcept>

namespace quillmere::shell {
namespace {

// Worded to follow "must be", as json_kind is to follow "not": "must be a string, not a list".
const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::Text:
      return "a string";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Integer:
      return "an integer";
    case ArgType::TextList:
      return "a list of strings";
    case ArgType::Bytes:
      return "a list of byte values (0 to 255)";
    case ArgType::Object:
      return "an object";
    case ArgType::Any:
      return "a JSON value";
  }
  return "a value";
}

const char* json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_float:
      return "a number with a fraction";
    // Whole numbers, signed or unsigned, end up here.
    default:
      return "a number";
  }
}

// Parsed numbers from zero up are stored as unsigned, but a value built in code may be signed, so
// both forms are tested. 255 passes; 256, -1 and 1.0 do not.
bool is_byte(const Json& item) {
  if (item.is_number_unsigned()) return item.get<std::uint64_t>() <= 255;
  if (item.is_number_integer()) {
    const auto v = item.get<std::int64_t>();
    return v >= 0 && v <= 255;
  }
  return false;
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::Text:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Integer:
      // Judged by how the number is stored, so 2.0 is refused although it has no fraction.
      return value.is_number_integer();
    case ArgType::TextList:
      // An empty list passes, here and for Bytes.
      if (!value.is_array()) return false;
      for (const auto& item : value)
        if (!item.is_string()) return false;
      return true;
    case ArgType::Bytes:
      if (!value.is_array()) return false;
      for (const auto& item : value)
        if (!is_byte(item)) return false;
      return true;
    case ArgType::Object:
      return value.is_object();
    case ArgType::Any:
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> check_args(const CommandSpec& command, const Json& object) {
  const std::string prefix = "Command '" + command.name + "': ";
  if (!object.is_object()) return prefix + "the arguments must be a JSON object";
  for (const ArgSpec& arg : command.args) {
    const auto found = object.find(arg.key);
    if (found == object.end()) return prefix + "missing required argument '" + arg.key + "'";
    if (!has_type(*found, arg.type))
      return prefix + "argument '" + arg.key + "' must be " + type_name(arg.type) + ", not " + json_kind(*found);
    // Runs after the type test, so a check may rely on the declared type.
    if (arg.check) {
      if (auto problem = arg.check(*found)) return prefix + "argument '" + arg.key + "' is invalid: " + *problem;
    }
  }
  return std::nullopt;
}

const Json& CommandArgs::at(std::string_view key) const {
  const auto found = object_.find(key);
  if (found == object_.end()) throw std::logic_error("undeclared command argument '" + std::string(key) + "'");
  return *found;
}

const std::string& CommandArgs::text(std::string_view key) const {
  // The reference points into the stored object, so it must not outlive these arguments.
  return at(key).get_ref<const std::string&>();
}

bool CommandArgs::boolean(std::string_view key) const {
  return at(key).get<bool>();
}

std::int64_t CommandArgs::integer(std::string_view key) const {
  return at(key).get<std::int64_t>();
}

std::vector<std::string> CommandArgs::text_list(std::string_view key) const {
  return at(key).get<std::vector<std::string>>();
}

std::string CommandArgs::bytes(std::string_view key) const {
  const Json& list = at(key);
  std::string data;
  data.reserve(list.size());
  // The value 200 becomes the byte 0xC8, whether or not char is signed; zero bytes are kept.
  for (const auto& item : list) data.push_back(static_cast<char>(item.get<int>()));
  return data;
}

const Json& CommandArgs::value(std::string_view key) const {
  return at(key);
}

}  // namespace quillmere::shell
