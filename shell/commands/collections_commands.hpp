#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// load_collections and edit_collections: the collections model of
// core/collections over the stored "collections.json".
void register_collections_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell
