#pragma once

#include <map>
#include <string>
#include <string_view>

#include "shell/command_spec.hpp"

namespace quillmere::shell {

// Every command the front end can call, by exact name. A name that differs
// from a registered one only in letter case is not found.
class CommandRegistry {
 public:
  // Throws std::logic_error on a duplicate name: each command has one owner.
  void add(CommandSpec command);
  const CommandSpec* find(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

}  // namespace quillmere::shell
