#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_spec.hpp"

namespace quillmere::shell {

// The arguments of one request after they were checked against the
// command's declared keys and types. Reading a declared key cannot fail;
// reading an undeclared one is a programming error and throws.
class CommandArgs {
 public:
  static CommandArgs from_json(Json object) { return CommandArgs(std::move(object), {}); }
  // `binary`: the body was sent as raw bytes, not as JSON text.
  static CommandArgs from_raw(std::string body, bool binary = true) {
    CommandArgs args(Json::object(), std::move(body));
    args.raw_binary_ = binary;
    return args;
  }

  const std::string& text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  std::string bytes(std::string_view key) const;
  const Json& value(std::string_view key) const;  // Object and Any arguments
  const std::string& raw_body() const { return raw_; }
  bool raw_body_is_binary() const { return raw_binary_; }

 private:
  CommandArgs(Json object, std::string raw) : object_(std::move(object)), raw_(std::move(raw)) {}
  const Json& at(std::string_view key) const;

  Json object_;
  std::string raw_;
  bool raw_binary_ = false;
};

// Checks every declared argument of `command` in `object`. Returns the error
// text naming the command and the key, or nothing when all are present with
// the declared types. Keys the command does not declare are ignored.
std::optional<std::string> check_args(const CommandSpec& command, const Json& object);

}  // namespace quillmere::shell
