// quillmere-engine: the engine's developer tool.
//
//   quillmere-engine inspect FILE [--pixels]
//   quillmere-engine scan FILE
//   quillmere-engine composite FILE OUT.png|OUT.jpg
//   quillmere-engine thumbnail FILE OUT.jpg [--max N] [--merged]
//   quillmere-engine fidelity FILE...
//
// Prints the document model of a PSD or PSB as one JSON object. With
// --pixels the layer, mask and merged pixels are decoded too and reported
// by size and checksum. A reader error prints the error text alone on
// stderr and exits 1.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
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
#include "engine/codec/jpeg_codec.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/render/thumbnail.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/template_scan.hpp"
#include "tools/engine/inspect_json.hpp"

namespace {

int usage() {
  std::cerr << "usage: quillmere-engine inspect FILE [--pixels]\n"
               "       quillmere-engine scan FILE\n"
               "       quillmere-engine composite FILE OUT.png|OUT.jpg\n"
               "       quillmere-engine thumbnail FILE OUT.jpg [--max N] [--merged]\n"
               "       quillmere-engine fidelity FILE...\n";
  return 2;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return std::nullopt;
  return bytes;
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
  const auto file = read_file(path);
  if (!file) {
    std::cerr << "Cannot open '" << path << "'\n";
    return 1;
  }
  const std::vector<std::uint8_t>& bytes = *file;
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

quillmere::engine::psd::ReadOptions render_options(bool with_merged) {
  quillmere::engine::psd::ReadOptions options;
  options.skipCompositeImageData = !with_merged;
  options.skipThumbnail = options.skipLinkedFilesData = true;
  options.useImageData = true;
  return options;
}

// The document composited from its layers, without designs (smart objects
// show their own pixels), written as PNG.
int composite(const std::string& path, const std::string& out_path) {
  const auto bytes = read_file(path);
  if (!bytes) {
    std::cerr << "Cannot open '" << path << "'\n";
    return 1;
  }
  try {
    const auto document = quillmere::engine::psd::read_document(*bytes, render_options(false));
    const auto raster = quillmere::engine::composite_document(document);
    const std::string extension = std::filesystem::path(out_path).extension().string();
    const auto encoded = extension == ".jpg" || extension == ".jpeg" ? quillmere::engine::encode_jpeg(raster, 0.92)
                                                                     : quillmere::engine::encode_png(raster);
    std::ofstream out(out_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    if (!out) {
      std::cerr << "Cannot write '" << out_path << "'\n";
      return 1;
    }
    return 0;
  } catch (const quillmere::engine::EngineError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}

// A template thumbnail (composited from the layers) or, with --merged, the
// quick thumbnail from the file's merged image; JPEG at quality 0.82.
int thumbnail(const std::vector<std::string>& args) {
  std::string in_path, out_path;
  int max_size = 320;
  bool merged = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--merged") {
      merged = true;
    } else if (args[i] == "--max" && i + 1 < args.size()) {
      max_size = std::max(1, std::atoi(args[++i].c_str()));
    } else if (in_path.empty()) {
      in_path = args[i];
    } else if (out_path.empty()) {
      out_path = args[i];
    } else {
      return usage();
    }
  }
  if (out_path.empty()) return usage();
  const auto bytes = read_file(in_path);
  if (!bytes) {
    std::cerr << "Cannot open '" << in_path << "'\n";
    return 1;
  }
  try {
    const auto thumb = merged ? quillmere::engine::quick_thumbnail(*bytes, max_size)
                              : quillmere::engine::template_thumbnail(*bytes, max_size);
    std::ofstream out(out_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(thumb.bytes.data()), static_cast<std::streamsize>(thumb.bytes.size()));
    if (!out) {
      std::cerr << "Cannot write '" << out_path << "'\n";
      return 1;
    }
    std::cout << thumb.width << "x" << thumb.height << "\n";
    return 0;
  } catch (const quillmere::engine::EngineError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}

// Our composite beside the file's own merged image: the share of pixels
// within ±2 levels on every channel (colours weighted by alpha), the mean
// absolute difference and the largest difference.
int fidelity(const std::vector<std::string>& paths) {
  int compared = 0;
  double share_sum = 0;
  for (const auto& path : paths) {
    const auto bytes = read_file(path);
    if (!bytes) {
      std::cout << path << ": cannot open\n";
      continue;
    }
    try {
      const auto document = quillmere::engine::psd::read_document(*bytes, render_options(true));
      if (!document.imageData) {
        std::cout << path << ": no merged image\n";
        continue;
      }
      if (document.children.empty()) {
        std::cout << path << ": no layers (the merged image is the document)\n";
        continue;
      }
      const auto merged = quillmere::engine::psd::to_8bit(*document.imageData);
      auto ours = quillmere::engine::composite_document(document);
      const std::size_t pixels = static_cast<std::size_t>(ours.width) * static_cast<std::size_t>(ours.height);
      // A merged image without transparency was flattened onto white by
      // the editor: flatten ours the same way before comparing.
      bool merged_opaque = true;
      for (std::size_t p = 0; p < pixels && merged_opaque; ++p) merged_opaque = merged.data[p * 4 + 3] == 255;
      if (merged_opaque) {
        for (std::size_t p = 0; p < pixels; ++p) {
          std::uint8_t* px = ours.data.data() + p * 4;
          const double alpha = px[3] / 255.0;
          for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(std::lround(px[c] * alpha + 255 * (1 - alpha)));
          px[3] = 255;
        }
      }
      std::size_t close = 0;
      double total = 0;
      int largest = 0;
      for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* a = ours.data.data() + p * 4;
        const std::uint8_t* b = merged.data.data() + p * 4;
        int worst = std::abs(a[3] - b[3]);
        for (int c = 0; c < 3; ++c) {
          const double weighted_a = a[c] * a[3] / 255.0, weighted_b = b[c] * b[3] / 255.0;
          worst = std::max(worst, static_cast<int>(std::lround(std::abs(weighted_a - weighted_b))));
        }
        close += worst <= 2;
        total += worst;
        largest = std::max(largest, worst);
      }
      const double share = pixels ? 100.0 * close / pixels : 100.0;
      std::printf("%s: %.2f%% within 2 levels, mean difference %.3f, largest %d\n", path.c_str(), share,
                  pixels ? total / pixels : 0.0, largest);
      share_sum += share;
      ++compared;
    } catch (const quillmere::engine::EngineError& error) {
      std::cout << path << ": " << error.what() << "\n";
    }
  }
  std::printf("compared %d of %zu files; mean share within 2 levels %.2f%%\n", compared, paths.size(),
              compared ? share_sum / compared : 0.0);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "scan") return scan(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "composite") return composite(argv[2], argv[3]);
  if (argc >= 4 && std::string(argv[1]) == "thumbnail") return thumbnail(std::vector<std::string>(argv + 2, argv + argc));
  if (argc >= 3 && std::string(argv[1]) == "fidelity") return fidelity(std::vector<std::string>(argv + 2, argv + argc));
  if (argc < 3 || std::string(argv[1]) != "inspect") return usage();
  bool pixels = false;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--pixels") pixels = true;
    else return usage();
  }
  return inspect(argv[2], pixels);
}
