// Writes the render benchmark's template (engine/psd/testing/render_template.hpp):
//
//   build/bin/make_render_template OUT.psd [--width W] [--height H]
//
// 4000 x 3000 unless told otherwise.
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "engine/psd/testing/render_template.hpp"

// Parses the command line, has the test PSD writer build the template in memory and writes the
// bytes to the named file. The first argument without a leading "--" is the output path, and
// anything unexpected leads to the usage text. Exit code 2 means bad arguments, 1 a failed build
// or write.
int main(int argc, char** argv) {
  std::string out;
  unsigned long width = 4000, height = 3000;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--width" && i + 1 < argc)
        width = std::stoul(argv[++i]);
      else if (arg == "--height" && i + 1 < argc)
        height = std::stoul(argv[++i]);
      else if (out.empty() && arg.rfind("--", 0) != 0)
        out = arg;
      else
        throw std::invalid_argument(arg);
    }
  } catch (const std::logic_error&) {
    // std::stoul's invalid_argument and out_of_range are both logic errors, so an emptied path
    // sends every parse failure to the usage check below.
    out.clear();
  }
  if (out.empty() || width < 16 || height < 16 || width > 30000 || height > 30000) {
    std::cerr << "usage: make_render_template OUT.psd [--width W] [--height H]   (16..30000 pixels a side)\n";
    return 2;
  }
  try {
    const auto bytes = quillmere::engine::psd::testing::make_render_template(static_cast<std::uint32_t>(width),
                                                                             static_cast<std::uint32_t>(height));
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Writes are buffered, so a full disk may only show at the flush.
    if (!file.flush()) {
      std::cerr << "cannot write " << out << "\n";
      return 1;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
