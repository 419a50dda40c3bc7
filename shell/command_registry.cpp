/*
 * Keeps each command in a map under its own name and hands out pointers to the stored entries, or
 * null.
 */
#include "shell/command_registry.hpp"

#include <stdexcept>

namespace quillmere::shell {

void CommandRegistry::add(CommandSpec command) {
  // Copied because the error text needs the name after the command is moved.
  std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second)
    throw std::logic_error("command '" + name + "' registered twice");
}

const CommandSpec* CommandRegistry::find(std::string_view name) const {
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

}  // namespace quillmere::shell
