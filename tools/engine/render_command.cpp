// The render request end to end from the command line: the template, its
// designs, an export preset, and the exported file written to OUT (never
// over an existing file). --progress prints each progress report as a JSON
// line; --embedded-designs renders each placement with its own embedded
// content in full bleed, which must reproduce the editor's merged image.
#include "tools/engine/render_command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "core/fs_paths.hpp"
#include "core/settings_store.hpp"
#include "engine/codec/export_pass.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/resource_finder.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/render_request.hpp"
#include "engine/render/template_alignment.hpp"
#include "engine/render/template_scan.hpp"

namespace {

namespace engine = quillmere::engine;

struct Arguments {
  std::string template_path, out_path, preset_path, alignment;
  std::string primary_design;
  std::vector<std::pair<std::string, std::string>> placement_designs;
  std::optional<double> dpi;
  bool progress = false, embedded = false;
};

std::optional<Arguments> parse(const std::vector<std::string>& args) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--design" && has_value) {
      const std::string value = args[++i];
      const auto equals = value.find('=');
      if (value.rfind("placement-", 0) == 0 && equals != std::string::npos)
        parsed.placement_designs.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      else
        parsed.primary_design = value;
    } else if (arg == "--preset" && has_value) {
      parsed.preset_path = args[++i];
    } else if (arg == "--dpi" && has_value) {
      try {
        parsed.dpi = std::stod(args[++i]);
      } catch (...) {
        return std::nullopt;
      }
    } else if (arg == "--alignment" && has_value) {
      parsed.alignment = args[++i];
    } else if (arg == "--progress") {
      parsed.progress = true;
    } else if (arg == "--embedded-designs") {
      parsed.embedded = true;
    } else if (parsed.template_path.empty() && arg.rfind("--", 0) != 0) {
      parsed.template_path = arg;
    } else if (parsed.out_path.empty() && arg.rfind("--", 0) != 0) {
      parsed.out_path = arg;
    } else {
      return std::nullopt;
    }
  }
  if (parsed.template_path.empty() || parsed.out_path.empty()) return std::nullopt;
  if (parsed.primary_design.empty() && parsed.placement_designs.empty() && !parsed.embedded) return std::nullopt;
  return parsed;
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  auto bytes = quillmere::read_file_bytes(path);
  if (!bytes) throw engine::EngineError(bytes.error());
  return std::move(bytes).value();
}

engine::DesignInput design_input(const std::string& path) {
  engine::DesignInput input;
  input.bytes = read_bytes(path);
  input.name = std::filesystem::path(path).filename().string();
  input.mimeType = engine::design_mime_type(input.name);
  return input;
}

// Each placement's embedded content: its linked file decoded (a nested
// PSD composited from its layers).
engine::PreparedDesigns embedded_designs(const std::vector<std::uint8_t>& template_bytes) {
  engine::psd::ReadOptions options;
  options.skipCompositeImageData = options.skipThumbnail = options.skipLayerImageData = true;
  const engine::psd::Document document = engine::psd::read_document(template_bytes, options);
  engine::PreparedDesigns designs;
  int n = 0;
  for (const engine::psd::Layer* layer : engine::placed_layers_in_order(document.children)) {
    const std::string id = "placement-" + std::to_string(++n);
    const auto& linked_id = layer->placedLayer->id;
    const auto file = std::find_if(document.linkedFiles.begin(), document.linkedFiles.end(),
                                   [&](const engine::psd::LinkedFile& f) { return linked_id && f.id == *linked_id; });
    if (file == document.linkedFiles.end() || file->data.empty())
      throw engine::EngineError("Placement \"" + layer->name + "\" has no embedded content");
    const auto& data = file->data;
    if (data.size() >= 4 && std::equal(data.begin(), data.begin() + 4, "8BPS")) {
      const auto inner = engine::psd::read_document(data, engine::composite_read_options());
      engine::CompositeContext context;
      context.fileBytes = data;
      designs.byPlacementId.emplace(id, engine::make_design(engine::composite_document(inner, context)));
    } else {
      designs.byPlacementId.emplace(id, engine::make_design(engine::decode_image(data, engine::design_mime_type(file->name))));
    }
  }
  return designs;
}

// Writes the file only when nothing is there yet.
void write_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw engine::EngineError("Cannot create '" + path + "': " + std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      ::close(fd);
      std::filesystem::remove(path);
      throw engine::EngineError("Cannot write '" + path + "'");
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

int render_command(const std::vector<std::string>& args) {
  const auto parsed = parse(args);
  if (!parsed) {
    std::cerr << "usage: quillmere-engine render TEMPLATE OUT --design FILE [--design placement-N=FILE ...]\n"
                 "       [--preset PRESET.json] [--dpi N] [--alignment A] [--progress] [--embedded-designs]\n";
    return 2;
  }
  try {
    engine::RenderRequest request;
    request.templatePath = parsed->template_path;
    request.templateName = std::filesystem::path(parsed->template_path).filename().string();
    request.templateBytes = read_bytes(parsed->template_path);

    std::string out_extension = std::filesystem::path(parsed->out_path).extension().string();
    if (!out_extension.empty()) out_extension.erase(0, 1);
    std::transform(out_extension.begin(), out_extension.end(), out_extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    engine::ExportFormat& format = request.exportFormat;
    format.extension = out_extension.empty() ? "png" : out_extension;
    engine::PresetPlacement placement;
    if (!parsed->preset_path.empty()) {
      const auto text = quillmere::read_whole_file(parsed->preset_path);
      if (!text) throw engine::EngineError("Cannot read '" + parsed->preset_path + "': " + text.error());
      const auto json = quillmere::parse_json(text.value());
      if (!json) throw engine::EngineError("Invalid preset: " + json.error());
      const auto preset = quillmere::preset_from_json(json.value());
      if (!preset) throw engine::EngineError("Invalid preset: " + preset.error());
      const auto& p = preset.value();
      format.extension = p.extension;
      format.dpi = static_cast<double>(p.dpi);
      format.sizeMode = p.sizeMode;
      if (p.customSize)
        format.customSize = engine::ExportFormat::CustomSize{static_cast<int>(p.customSize->width),
                                                             static_cast<int>(p.customSize->height), p.customSize->fit};
      format.compression = p.compression;
      placement = {p.pastingMode, p.alignment, p.alignmentOverride.value_or(false)};
    }
    if (parsed->dpi) format.dpi = parsed->dpi;
    if (format.extension != "png" && format.extension != "jpg" && format.extension != "jpeg" && format.extension != "webp")
      throw engine::EngineError("Unsupported output format '" + format.extension + "' (use png, jpg or webp)");

    const auto xmp = engine::psd::find_xmp(request.templateBytes);
    const auto saved = engine::read_template_alignment(xmp.value_or(""));
    request.modes = engine::placement_modes_for_template(saved, placement, parsed->alignment);

    const auto report = [&](int percent, std::string_view stage) {
      if (parsed->progress)
        std::cout << R"({"type":"PROGRESS","percent":)" << percent << R"(,"stage":")" << stage << "\"}" << std::endl;
    };
    engine::RenderResult result;
    if (parsed->embedded) {
      request.modes = {};  // full bleed everywhere
      report(5, "scan");
      engine::require_usable(engine::scan_template(request.templateBytes, request.templatePath, request.templateName));
      report(15, "decode");
      result = engine::render_prepared(request, embedded_designs(request.templateBytes), report);
    } else {
      if (!parsed->primary_design.empty()) request.primaryDesign = design_input(parsed->primary_design);
      else request.primaryDesign = design_input(parsed->placement_designs.front().second);
      for (const auto& [id, path] : parsed->placement_designs) request.placementDesigns[id] = design_input(path);
      result = engine::render_mockup(request, report);
    }
    // The preset's compression level, as the export pass after a render.
    if (engine::compression_quality(format.compression)) {
      result.bytes = engine::export_pass(result.bytes, format.extension, format.dpi, format.compression).bytes;
    }
    write_new_file(parsed->out_path, result.bytes);
    std::cout << R"({"type":"RENDER_PSD_RESULT","width":)" << result.width << R"(,"height":)" << result.height
              << R"(,"extension":")" << result.extension << R"(","bytes":)" << result.bytes.size() << "}" << std::endl;
    return 0;
  } catch (const engine::EngineError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "Exceeded memory limit\n";
    return 1;
  }
}
