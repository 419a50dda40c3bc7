// quillmere-engine: the engine's developer tool.
//
//   quillmere-engine inspect FILE [--pixels]
//   quillmere-engine scan FILE
//
// Prints the document model of a PSD or PSB as one JSON object. With
// --pixels the layer, mask and merged pixels are decoded too and reported
// by size and checksum. A reader error prints the error text alone on
// stderr and exits 1.
#include <filesystem>
#include <fstream>
#include <optional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine_error.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/resource_finder.hpp"
#include "engine/render/template_scan.hpp"
#include "tools/engine/inspect_json.hpp"

namespace {

int usage() {
  std::cerr << "usage: quillmere-engine inspect FILE [--pixels]\n"
               "       quillmere-engine scan FILE\n";
  return 2;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The template scan record; a scan never fails, so this always exits 0 for
// a readable file.
int scan(const std::string& path) {
  const auto bytes = read_file(path);
  if (!bytes) {
    std::cerr << "Cannot open '" << path << "'\n";
    return 1;
  }
  const std::string name = std::filesystem::path(path).filename().string();
  std::cout << quillmere::engine::to_json(quillmere::engine::scan_template(*bytes, path, name))
                   .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << "\n";
  return 0;
}

int inspect(const std::string& path, bool pixels) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "Cannot open '" << path << "'\n";
    return 1;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  quillmere::engine::psd::ReadOptions options;
  options.skipThumbnail = true;
  options.skipLinkedFilesData = true;
  options.skipCompositeImageData = !pixels;
  options.skipLayerImageData = !pixels;
  options.useImageData = pixels;
  try {
    const auto document = quillmere::engine::psd::read_document(bytes, options);
    const bool icc = quillmere::engine::psd::find_icc_profile(bytes).has_value();
    const bool xmp = quillmere::engine::psd::find_xmp(bytes).has_value();
    std::cout << quillmere::tools::inspect_json(document, icc, xmp, pixels)
                     .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << "\n";
    return 0;
  } catch (const quillmere::engine::EngineError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "Exceeded memory limit\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "scan") return scan(argv[2]);
  if (argc < 3 || std::string(argv[1]) != "inspect") return usage();
  bool pixels = false;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--pixels") pixels = true;
    else return usage();
  }
  return inspect(argv[2], pixels);
}
