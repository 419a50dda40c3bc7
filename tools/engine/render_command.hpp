#pragma once

#include <string>
#include <vector>

#include "engine/parallel/executor.hpp"

// quillmere-engine render TEMPLATE OUT --design FILE [--design placement-N=FILE …]
//   [--preset PRESET.json] [--dpi N] [--alignment A] [--progress] [--embedded-designs]
// Exit 0 written, 1 the render failed (its text on stderr), 2 the arguments
// are wrong (what is wrong, then the usage; or a placement the template
// does not have).
int render_command(const std::vector<std::string>& args, const quillmere::engine::Executor& executor);
