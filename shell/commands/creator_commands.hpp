#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// creator_displaced_mesh {request: {photoPath, targetQuad, warp?, strength?}}
// → {warp} the displaced copy's 73 × 73 mesh in the placement's unit
// square, or {warp: null} at strength 0. The photo's displacement map is
// kept between calls, so the creator can ask on every step of a drag.
void register_creator_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell
