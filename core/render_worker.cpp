/*
 * Answers JSON requests to scan, render or thumbnail a template by running them as jobs on the
 * engine. Request checks the type and submits a closure; inside it the helpers above turn message
 * fields into engine inputs, and each outcome goes out through the post callback. Progress answers
 * may come before the final one, and exceptions caught in the job become an error answer, so the
 * requester learns of failures by message.
 */
#include "core/render_worker.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/template_files.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"
#include "engine/pipeline/export_settings.hpp"
#include "engine/pipeline/render_pipeline.hpp"
#include "engine/pipeline/thumbnail.hpp"
#include "engine/render/template_scan.hpp"

namespace quillmere {
namespace {

namespace engine = quillmere::engine;

// A missing key and a value of the wrong type both give the fallback. On a message that is not an
// object, find returns end(), so this works there too.
std::string text_field(const Json& message, const char* key, const std::string& fallback = "") {
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// Anything but an object leaves both fields unset, and normalise_mode then decides the result, so
// absent and malformed modes are treated alike.
engine::PlacementMode mode_from(const Json& value) {
  engine::PlacementMode mode;
  if (value.is_object()) {
    mode.pastingMode = text_field(value, "pastingMode", "");
    mode.alignment = text_field(value, "alignment", "");
  }
  return engine::normalise_mode(mode);
}

// An id whose value is malformed still gets an entry, holding the normalised default, and so is
// not the same as an id left out.
std::map<std::string, engine::PlacementMode> modes_from(const Json& message, const char* key) {
  std::map<std::string, engine::PlacementMode> modes;
  const auto found = message.find(key);
  if (found != message.end() && found->is_object())
    for (const auto& [id, value] : found->items()) modes[id] = mode_from(value);
  return modes;
}

engine::DesignInput design_from(const std::string& path, const std::string& name, const std::string& mime) {
  engine::DesignInput input;
  input.bytes = read_engine_file(path);
  // The name is settled before the MIME type, because a missing type is derived from the name.
  // With path "/d/a.png" and nothing else, the name is "a.png" and the type follows from that.
  input.name = name.empty() ? std::filesystem::path(path).filename().string() : name;
  input.mimeType = mime.empty() ? engine::design_mime_type(input.name) : mime;
  return input;
}

engine::DesignInputs designs_from(const Json& message) {
  engine::DesignInputs designs;
  designs.primary = design_from(text_field(message, "primaryDesignPath"), text_field(message, "primaryDesignName"),
                                text_field(message, "primaryDesignMimeType"));
  // The const operator[] requires the key to exist, so contains has to be tested first.
  if (message.contains("placementDesignPaths") && message["placementDesignPaths"].is_object())
    for (const auto& [id, entry] : message["placementDesignPaths"].items())
      designs.byPlacementId[id] =
          design_from(text_field(entry, "path"), text_field(entry, "name"), text_field(entry, "mimeType"));
  return designs;
}

// What the message says besides the files: modes, underlay and export
// format. The export pass is the caller's (results keep the
// protocol's bytes).
engine::RenderSettings settings_from(const Json& message) {
  engine::RenderSettings settings;
  settings.modes.fallback = mode_from(message.value("placementMode", Json()));
  settings.modes.byPlacementId = modes_from(message, "placementModes");
  settings.modes.byLinkedFileId = modes_from(message, "placementModesByLinkedFileId");
  if (message.contains("placementUnderlay") && message["placementUnderlay"].is_object()) {
    const Json& colour = message["placementUnderlay"];
    // A channel that is missing or not a number counts as 0. Rounding comes before clamping, and
    // clamping before the narrowing cast, which would otherwise wrap: 127.5 becomes 128, 300
    // becomes 255 and -5 becomes 0.
    const auto channel = [&](const char* key) {
      const Json value = colour.value(key, Json(0.0));
      return static_cast<std::uint8_t>(
          std::clamp(std::lround(value.is_number() ? value.get<double>() : 0.0), 0l, 255l));
    };
    settings.underlay = engine::UnderlayColour{channel("r"), channel("g"), channel("b")};
  }
  // Only the format is taken from the preset; a message without one passes null.
  settings.exportFormat = engine::export_settings_from_preset(message.value("exportFormat", Json())).format;
  return settings;
}

// Without a numeric maxSize the limit is 320. Fractions are cut off and the result is at least 1,
// so 12.7 gives 12 and 0 gives 1.
int max_size_of(const Json& message) {
  const auto found = message.find("maxSize");
  return found != message.end() && found->is_number() ? std::max(1, found->get<int>()) : 320;
}

}  // namespace

// The engine and the template cache are kept by reference and must outlive the worker.
RenderWorker::RenderWorker(engine::EngineContext& engine, engine::TemplateCache& templates, Post post)
    : engine_(engine), templates_(templates), post_(std::move(post)) {}

void RenderWorker::request(const Json& message) {
  const std::string type = text_field(message, "type");
  // Other types are dropped without an answer. A message that is not an object has an empty type
  // and stops here too, before value() below, which throws on anything but an object.
  if (type != "SCAN_PSD" && type != "RENDER_PSD" && type != "THUMB_PSD" && type != "TEMPLATE_THUMBNAIL") return;
  const Json id = message.value("requestId", Json());
  // The message, type and id are copied because the job may run after the caller's message is
  // gone. The worker itself is captured by pointer, so it must live until its submitted jobs have
  // finished.
  engine_.submit([this, message, type, id] {
    const engine::Executor executor = engine_.executor();
    // Puts the request's id on each answer, progress and errors included, so that the receiver can
    // match them up; it is null when the request had none.
    const auto answer = [&](const std::string& answer_type, Json fields, std::vector<std::uint8_t> bytes = {}) {
      fields["requestId"] = id;
      post_(WorkerAnswer{answer_type, std::move(fields), std::move(bytes)});
    };
    try {
      if (type == "SCAN_PSD") {
        answer("PROGRESS", Json{{"percent", 10}, {"stage", "parse"}});
        const std::string path = text_field(message, "path");
        const auto scan = engine::scan_template(read_engine_file(path), path, text_field(message, "name"));
        answer("SCAN_PSD_RESULT", Json{{"result", engine::to_json(scan)}});
      } else if (type == "RENDER_PSD") {
        engine::RenderJob job;
        // The callbacks refer to locals of this job, job itself included, so they are valid only
        // while run_render is being called from here.
        job.prepare = [&] {
          return prepared_template_at(templates_, text_field(message, "templatePath"),
                                      text_field(message, "templateName"), executor);
        };
        job.settings = settings_from(message);
        // Files besides the template are read only once the scan accepted it.
        job.readDesigns = [&] {
          const std::string icc_path = text_field(message, "iccProfilePath");
          // Written into the job's settings through the reference, so the profile is there only
          // after this callback has run; code that reads it earlier finds none.
          if (!icc_path.empty()) job.settings.iccProfile = read_engine_file(icc_path);
          return designs_from(message);
        };
        const auto result = engine::run_render(job, executor, [&](int percent, std::string_view stage) {
          answer("PROGRESS", Json{{"percent", percent}, {"stage", std::string(stage)}});
        });
        // The image travels as raw bytes next to the JSON, which carries just its length and
        // description.
        answer("RENDER_PSD_RESULT",
               Json{{"result", Json{{"width", result.width},
                                    {"height", result.height},
                                    {"extension", result.extension},
                                    {"templatePath", result.templatePath},
                                    {"templateName", result.templateName},
                                    {"byteLength", result.bytes.size()}}}},
               result.bytes);
      } else {
        const auto bytes = read_engine_file(text_field(message, "path"));
        const bool quick = type == "THUMB_PSD";
        // The two thumbnail types share the reading, the size limit and the form of the result,
        // and differ in the engine function and the answer names.
        const auto thumb = quick ? engine::quick_thumbnail(bytes, max_size_of(message), executor)
                                 : engine::template_thumbnail(bytes, max_size_of(message), executor);
        answer(quick ? "THUMB_PSD_RESULT" : "TEMPLATE_THUMBNAIL_RESULT",
               Json{{"result", Json{{"width", thumb.width}, {"height", thumb.height}}}}, thumb.bytes);
      }
    } catch (const engine::EngineError& error) {
      // TEMPLATE_THUMBNAIL has an error type of its own; the other three requests, THUMB_PSD among
      // them, answer with the general one.
      answer(type == "TEMPLATE_THUMBNAIL" ? "TEMPLATE_THUMBNAIL_ERROR" : "ERROR", Json{{"message", error.what()}});
    } catch (const std::bad_alloc&) {
      // This handler must stand before the one for std::exception, the base class of bad_alloc, or
      // the fixed text would never be used.
      answer(type == "TEMPLATE_THUMBNAIL" ? "TEMPLATE_THUMBNAIL_ERROR" : "ERROR",
             Json{{"message", "Exceeded memory limit"}});
    } catch (const std::exception& error) {
      answer(type == "TEMPLATE_THUMBNAIL" ? "TEMPLATE_THUMBNAIL_ERROR" : "ERROR", Json{{"message", error.what()}});
    }
  });
}

}  // namespace quillmere
