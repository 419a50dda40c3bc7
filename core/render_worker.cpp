#include "core/render_worker.hpp"

#include <cmath>
#include <filesystem>
#include <memory>

#include "core/fs_paths.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"
#include "engine/parallel/row_bands.hpp"
#include "engine/render/render_request.hpp"
#include "engine/render/template_scan.hpp"
#include "engine/render/thumbnail.hpp"

namespace quillmere {
namespace {

namespace engine = quillmere::engine;

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) throw engine::EngineError(bytes.error());
  return std::move(bytes).value();
}

std::string text_field(const Json& message, const char* key, const std::string& fallback = "") {
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : fallback;
}

engine::PlacementMode mode_from(const Json& value) {
  engine::PlacementMode mode;
  if (value.is_object()) {
    mode.pastingMode = text_field(value, "pastingMode", "");
    mode.alignment = text_field(value, "alignment", "");
  }
  return engine::normalise_mode(mode);
}

std::map<std::string, engine::PlacementMode> modes_from(const Json& message, const char* key) {
  std::map<std::string, engine::PlacementMode> modes;
  const auto found = message.find(key);
  if (found != message.end() && found->is_object())
    for (const auto& [id, value] : found->items()) modes[id] = mode_from(value);
  return modes;
}

engine::ExportFormat export_format_from(const Json& message) {
  engine::ExportFormat format;
  const auto found = message.find("exportFormat");
  if (found == message.end() || !found->is_object()) return format;
  const Json& preset = *found;
  format.extension = text_field(preset, "extension", "png");
  if (preset.contains("dpi") && preset["dpi"].is_number()) format.dpi = preset["dpi"].get<double>();
  format.sizeMode = text_field(preset, "sizeMode", "mockup-original");
  if (preset.contains("customSize") && preset["customSize"].is_object()) {
    const Json& size = preset["customSize"];
    format.customSize = engine::ExportFormat::CustomSize{size.value("width", 0), size.value("height", 0),
                                                         text_field(size, "fit", "contain")};
  }
  format.compression = text_field(preset, "compression", "none");
  return format;
}

engine::DesignInput design_from(const std::string& path, const std::string& name, const std::string& mime) {
  engine::DesignInput input;
  input.bytes = read_bytes(path);
  input.name = name.empty() ? std::filesystem::path(path).filename().string() : name;
  input.mimeType = mime.empty() ? engine::design_mime_type(input.name) : mime;
  return input;
}

// The request around template bytes already read; designs are read here.
engine::RenderRequest render_request_from(const Json& message, std::vector<std::uint8_t> template_bytes) {
  engine::RenderRequest request;
  request.templatePath = text_field(message, "templatePath");
  request.templateName = text_field(message, "templateName");
  request.templateBytes = std::move(template_bytes);
  request.primaryDesign = design_from(text_field(message, "primaryDesignPath"), text_field(message, "primaryDesignName"),
                                      text_field(message, "primaryDesignMimeType"));
  if (message.contains("placementDesignPaths") && message["placementDesignPaths"].is_object())
    for (const auto& [id, entry] : message["placementDesignPaths"].items())
      request.placementDesigns[id] =
          design_from(text_field(entry, "path"), text_field(entry, "name"), text_field(entry, "mimeType"));
  request.modes.fallback = mode_from(message.value("placementMode", Json()));
  request.modes.byPlacementId = modes_from(message, "placementModes");
  request.modes.byLinkedFileId = modes_from(message, "placementModesByLinkedFileId");
  if (message.contains("placementUnderlay") && message["placementUnderlay"].is_object()) {
    const Json& colour = message["placementUnderlay"];
    const auto channel = [&](const char* key) {
      return static_cast<std::uint8_t>(std::clamp(std::lround(colour.value(key, 0.0)), 0l, 255l));
    };
    request.underlay = engine::UnderlayColour{channel("r"), channel("g"), channel("b")};
  }
  request.exportFormat = export_format_from(message);
  const std::string icc_path = text_field(message, "iccProfilePath");
  if (!icc_path.empty()) request.iccProfile = read_bytes(icc_path);
  return request;
}

int max_size_of(const Json& message) {
  const auto found = message.find("maxSize");
  return found != message.end() && found->is_number() ? std::max(1, found->get<int>()) : 320;
}

}  // namespace

RenderWorker::RenderWorker(Post post) : post_(std::move(post)) {}

void RenderWorker::request(const Json& message) {
  const std::string type = text_field(message, "type");
  if (type != "SCAN_PSD" && type != "RENDER_PSD" && type != "THUMB_PSD" && type != "TEMPLATE_THUMBNAIL") return;
  const Json id = message.value("requestId", Json());
  engine::submit_engine_task([post = post_, message, type, id] {
    const auto answer = [&](const std::string& answer_type, Json fields, std::vector<std::uint8_t> bytes = {}) {
      fields["requestId"] = id;
      post(WorkerAnswer{answer_type, std::move(fields), std::move(bytes)});
    };
    try {
      if (type == "SCAN_PSD") {
        answer("PROGRESS", Json{{"percent", 10}, {"stage", "parse"}});
        const std::string path = text_field(message, "path");
        const auto scan = engine::scan_template(read_bytes(path), path, text_field(message, "name"));
        answer("SCAN_PSD_RESULT", Json{{"result", engine::to_json(scan)}});
      } else if (type == "RENDER_PSD") {
        // The scan comes before anything else is read, so an unsupported
        // template reports only its reason.
        answer("PROGRESS", Json{{"percent", 5}, {"stage", "scan"}});
        const std::string template_path = text_field(message, "templatePath");
        auto template_bytes = read_bytes(template_path);
        engine::require_usable(engine::scan_template(template_bytes, template_path, text_field(message, "templateName")));
        answer("PROGRESS", Json{{"percent", 15}, {"stage", "decode"}});
        engine::RenderRequest request = render_request_from(message, std::move(template_bytes));
        engine::PreparedDesigns designs = engine::decode_designs(request);
        request.primaryDesign.bytes.clear();
        request.placementDesigns.clear();
        const auto result = engine::render_prepared(request, std::move(designs), [&](int percent, std::string_view stage) {
          answer("PROGRESS", Json{{"percent", percent}, {"stage", std::string(stage)}});
        });
        answer("RENDER_PSD_RESULT",
               Json{{"result", Json{{"width", result.width}, {"height", result.height}, {"extension", result.extension},
                                    {"templatePath", result.templatePath}, {"templateName", result.templateName},
                                    {"byteLength", result.bytes.size()}}}},
               result.bytes);
      } else {
        const auto bytes = read_bytes(text_field(message, "path"));
        const bool quick = type == "THUMB_PSD";
        const auto thumb = quick ? engine::quick_thumbnail(bytes, max_size_of(message))
                                 : engine::template_thumbnail(bytes, max_size_of(message));
        answer(quick ? "THUMB_PSD_RESULT" : "TEMPLATE_THUMBNAIL_RESULT",
               Json{{"result", Json{{"width", thumb.width}, {"height", thumb.height}}}}, thumb.bytes);
      }
    } catch (const engine::EngineError& error) {
      answer(type == "TEMPLATE_THUMBNAIL" ? "TEMPLATE_THUMBNAIL_ERROR" : "ERROR", Json{{"message", error.what()}});
    } catch (const std::bad_alloc&) {
      answer(type == "TEMPLATE_THUMBNAIL" ? "TEMPLATE_THUMBNAIL_ERROR" : "ERROR", Json{{"message", "Exceeded memory limit"}});
    } catch (const std::exception& error) {
      answer(type == "TEMPLATE_THUMBNAIL" ? "TEMPLATE_THUMBNAIL_ERROR" : "ERROR", Json{{"message", error.what()}});
    }
  });
}

}  // namespace quillmere
