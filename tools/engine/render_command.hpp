#pragma once

#include <string>
#include <vector>

// quillmere-engine render TEMPLATE OUT --design FILE [--design placement-N=FILE …]
//   [--preset PRESET.json] [--dpi N] [--alignment A] [--progress] [--embedded-designs]
int render_command(const std::vector<std::string>& args);
