// quillmere-engine: the engine's developer tool.
//
//   quillmere-engine inspect FILE [--pixels]
//   quillmere-engine scan FILE
//   quillmere-engine composite FILE OUT.png|OUT.jpg|OUT.webp
//   quillmere-engine thumbnail FILE OUT.jpg [--max N] [--merged]
//   quillmere-engine fidelity [--peer] FILE...
//   quillmere-engine render TEMPLATE OUT --design FILE [...] (render_command.cpp)
//   quillmere-engine creator-template | creator-preview | samples (creator_tools.cpp)
//
// Every command holds at most 2 GiB of pixels at once ("Exceeded memory
// limit" otherwise).
//
// Prints the document model of a PSD or PSB as one JSON object. With
// --pixels the layer, mask and merged pixels are decoded too and reported
// by size and checksum. A reader error prints the error text alone on
// stderr and exits 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "core/child_process.hpp"
#include "core/hardware_threads.hpp"

#include "engine/codec/jpeg_codec.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/codec/webp_codec.hpp"
#include "engine/engine_error.hpp"
#include "engine/pipeline/thumbnail.hpp"
#include "engine/pixel_budget.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/resource_finder.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/merged_image_closeness.hpp"
#include "engine/render/template_scan.hpp"
#include "tools/engine/creator_tools.hpp"
#include "tools/engine/inspect_json.hpp"
#include "tools/engine/output_format.hpp"
#include "tools/engine/render_command.hpp"

namespace {

int usage() {
  std::cerr << "usage: quillmere-engine inspect FILE [--pixels]\n"
               "       quillmere-engine scan FILE\n"
               "       quillmere-engine composite FILE OUT.png|OUT.jpg|OUT.webp\n"
               "       quillmere-engine thumbnail FILE OUT.jpg [--max N] [--merged]\n"
               "       quillmere-engine fidelity [--peer] FILE...\n"
               "       quillmere-engine render TEMPLATE OUT --design FILE [--design placement-N=FILE ...]\n"
               "               [--preset PRESET.json] [--dpi N] [--alignment A] [--progress] [--embedded-designs]\n"
               "       quillmere-engine creator-template DOCUMENT.json OUT.psd (creator_tools.hpp)\n"
               "       quillmere-engine creator-preview DOCUMENT.json OUT.png|OUT.jpg|OUT.webp\n"
               "       quillmere-engine samples FOLDER\n";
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
  auto options = quillmere::engine::composite_read_options();
  options.skipCompositeImageData = !with_merged;
  return options;
}

// The scan's reason when it refuses the document's layers; a document
// without placements is not refused here (it still composites).
std::optional<std::string> refused_layers(const quillmere::engine::psd::Document& document) {
  const auto scanned = quillmere::engine::scan_document(document, {});
  const std::string reason = scanned.unsupportedReason.value_or("");
  if (scanned.status == "usable" || reason == "No supported smart-object placements detected") return std::nullopt;
  return reason;
}

// The document composited from its layers, without designs (smart objects
// show their own pixels), written as PNG.
// Layers the scan refuses are refused here too, with the scan's reason (a
// template without placements still composites).
int composite(const std::string& path, const std::string& out_path, const quillmere::engine::Executor& executor) {
  const auto extension = output_extension(std::filesystem::path(out_path).extension().string());
  if (!extension) {
    std::cerr << unsupported_output_text(std::filesystem::path(out_path).extension().string()) << "\n";
    return 2;
  }
  const auto bytes = read_file(path);
  if (!bytes) {
    std::cerr << "Cannot open '" << path << "'\n";
    return 1;
  }
  try {
    const auto document = quillmere::engine::psd::read_document(*bytes, render_options(false), executor);
    if (const auto reason = refused_layers(document)) {
      std::cerr << *reason << "\n";
      return 1;
    }
    quillmere::engine::CompositeContext context;
    context.fileBytes = *bytes;
    context.executor = executor;
    const auto raster = quillmere::engine::composite_document(document, context);
    const auto encoded = *extension == "png"    ? quillmere::engine::encode_png(raster, 3, executor)
                         : *extension == "webp" ? quillmere::engine::encode_webp(raster, 0.92)
                                                : quillmere::engine::encode_jpeg(raster, 0.92, executor);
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
int thumbnail(const std::vector<std::string>& args, const quillmere::engine::Executor& executor) {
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
    const auto thumb = merged ? quillmere::engine::quick_thumbnail(*bytes, max_size, executor)
                              : quillmere::engine::template_thumbnail(*bytes, max_size, executor);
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

// psd-tools (Debian's python3-psd-tools) compositing the same file: its
// composite(force=True) as "W H\n" and RGBA bytes in a temporary file.
constexpr const char* kPeerScript = R"(import sys
from psd_tools import PSDImage
image = PSDImage.open(sys.argv[1]).composite(force=True).convert("RGBA")
with open(sys.argv[2], "wb") as out:
    out.write(b"%d %d\n" % image.size)
    out.write(image.tobytes())
)";

// The peer's composite, or the reason it has none.
std::variant<quillmere::engine::Raster8, std::string> peer_composite(const std::string& path) {
  const std::string out_path =
      (std::filesystem::temp_directory_path() / ("quillmere-peer-" + std::to_string(::getpid()) + ".rgba")).string();
  const auto run =
      quillmere::run_child({"/usr/bin/python3", "-c", kPeerScript, path, out_path}, std::chrono::minutes(10));
  if (!run) return "peer did not start: " + run.error();
  const auto bytes = read_file(out_path);
  std::filesystem::remove(out_path);
  if (!run.value().finished || run.value().status != 0 || !bytes) {
    std::string text = run.value().stderr_text;
    const auto last = text.find_last_not_of('\n');
    text = last == std::string::npos ? "" : text.substr(0, last + 1);
    const auto line = text.rfind('\n');
    return "peer failed: " + (line == std::string::npos ? text : text.substr(line + 1));
  }
  const auto newline = std::find(bytes->begin(), bytes->end(), '\n');
  quillmere::engine::Raster8 raster;
  if (std::sscanf(std::string(bytes->begin(), newline).c_str(), "%d %d", &raster.width, &raster.height) != 2 ||
      newline == bytes->end())
    return std::string("peer wrote no image");
  raster.data.assign(newline + 1, bytes->end());
  if (raster.data.size() != static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height) * 4)
    return std::string("peer wrote a short image");
  return raster;
}

// Our composite (and with --peer psd-tools') beside each file's own merged
// image: per file the share of pixels within ±2 levels on every channel,
// the mean difference and the largest; files that cannot be compared are
// listed with the reason; a summary line ends the report.
int fidelity(const std::vector<std::string>& args, const quillmere::engine::Executor& executor) {
  std::vector<std::string> paths;
  bool peer = false;
  for (const auto& arg : args) {
    if (arg == "--peer")
      peer = true;
    else
      paths.push_back(arg);
  }
  int compared = 0, ours_close = 0, peer_compared = 0, peer_close = 0, peer_worse = 0;
  double share_sum = 0;
  for (const auto& path : paths) {
    const auto bytes = read_file(path);
    if (!bytes) {
      std::cout << path << ": cannot open\n";
      continue;
    }
    try {
      const auto document = quillmere::engine::psd::read_document(*bytes, render_options(true), executor);
      if (!document.imageData) {
        std::cout << path << ": no merged image\n";
        continue;
      }
      if (document.children.empty()) {
        std::cout << path << ": no layers (the merged image is the document)\n";
        continue;
      }
      // Only layers the scan accepts are meant to look as in the editor.
      if (const auto reason = refused_layers(document)) {
        std::cout << path << ": unsupported layers (" << *reason << ")\n";
        continue;
      }
      if (!quillmere::engine::psd::has_real_merged_image(*bytes)) {
        std::cout << path << ": the merged image is a placeholder (saved without maximised compatibility)\n";
        continue;
      }
      const auto merged = quillmere::engine::psd::to_8bit(*document.imageData);
      quillmere::engine::CompositeContext context;
      context.fileBytes = *bytes;
      context.executor = executor;
      const quillmere::engine::Closeness ours =
          compare_with_merged(quillmere::engine::composite_document(document, context), merged);
      std::printf("%s: %.2f%% within 2 levels, mean difference %.3f, largest %d", path.c_str(), ours.share, ours.mean,
                  ours.largest);
      share_sum += ours.share;
      ++compared;
      ours_close += ours.share >= 99;
      if (peer) {
        auto theirs = peer_composite(path);
        if (auto* raster = std::get_if<quillmere::engine::Raster8>(&theirs);
            raster && raster->width == static_cast<int>(merged.width) &&
            raster->height == static_cast<int>(merged.height)) {
          const quillmere::engine::Closeness other = compare_with_merged(std::move(*raster), merged);
          std::printf(" | psd-tools %.2f%%, mean %.3f, largest %d%s", other.share, other.mean, other.largest,
                      other.share > ours.share + 0.005 ? " (better)" : "");
          ++peer_compared;
          peer_close += other.share >= 99;
          peer_worse += other.share > ours.share + 0.005;
        } else {
          std::printf(" | psd-tools: %s",
                      raster ? "a composite of another size" : std::get<std::string>(theirs).c_str());
        }
      }
      std::printf("\n");
    } catch (const quillmere::engine::EngineError& error) {
      std::cout << path << ": " << error.what() << "\n";
    }
  }
  std::printf("compared %d of %zu files; %d with at least 99%% of pixels within 2 levels; mean share %.2f%%\n",
              compared, paths.size(), ours_close, compared ? share_sum / compared : 0.0);
  if (peer)
    std::printf("psd-tools: compared %d; %d with at least 99%% within 2 levels; closer than ours on %d\n",
                peer_compared, peer_close, peer_worse);
  return 0;
}

int main(int argc, char** argv) {
  // One engine context for the process, with the threads it may use.
  quillmere::engine::EngineContext engine(quillmere::hardware_threads());
  const quillmere::engine::PixelMemoryScope pixel_memory(&engine.pixel_memory());
  // One pixel budget for the command (2 GiB): its read, composite, resize and
  // encoders share it, so a file claiming a huge canvas stops with "Exceeded
  // memory limit" before its canvas exists.
  quillmere::engine::PixelBudget pixel_budget;
  const quillmere::engine::PixelBudgetScope budget_scope(&pixel_budget);
  const quillmere::engine::Executor executor = engine.executor();
  if (argc == 3 && std::string(argv[1]) == "scan") return scan(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "composite") return composite(argv[2], argv[3], executor);
  if (argc >= 4 && std::string(argv[1]) == "thumbnail")
    return thumbnail(std::vector<std::string>(argv + 2, argv + argc), executor);
  if (argc >= 2 && std::string(argv[1]) == "render")
    return render_command(std::vector<std::string>(argv + 2, argv + argc), executor);
  if (argc >= 2 && std::string(argv[1]) == "creator-template")
    return creator_template_command(std::vector<std::string>(argv + 2, argv + argc), engine);
  if (argc >= 2 && std::string(argv[1]) == "creator-preview")
    return creator_preview_command(std::vector<std::string>(argv + 2, argv + argc), engine);
  if (argc >= 2 && std::string(argv[1]) == "samples")
    return samples_command(std::vector<std::string>(argv + 2, argv + argc), executor);
  if (argc >= 3 && std::string(argv[1]) == "fidelity")
    return fidelity(std::vector<std::string>(argv + 2, argv + argc), executor);
  if (argc < 3 || std::string(argv[1]) != "inspect") return usage();
  bool pixels = false;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--pixels")
      pixels = true;
    else
      return usage();
  }
  return inspect(argv[2], pixels);
}
