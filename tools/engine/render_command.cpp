// The render from the command line: the template, its designs, an export
// preset, and the exported file written to OUT (never over an existing
// file). --progress prints each progress report as a JSON line;
// --embedded-designs renders each placement with its own embedded content
// in full bleed, which must reproduce the editor's merged image.
#include "tools/engine/render_command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <variant>

#include "core/fs_paths.hpp"
#include "core/settings_store.hpp"
#include "core/template_files.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"
#include "engine/pipeline/export_settings.hpp"
#include "engine/pipeline/render_pipeline.hpp"
#include "engine/render/template_alignment.hpp"
#include "tools/engine/output_format.hpp"

namespace {

namespace engine = quillmere::engine;

// What parse() collects. An empty string or optional means the argument was not given, and
// placement_designs is keyed by the whole id, such as "placement-2".
struct Arguments {
  std::string template_path, out_path, preset_path, alignment;
  std::optional<std::string> primary_design;
  std::map<std::string, std::string> placement_designs;
  std::optional<double> dpi;
  bool progress = false, embedded = false;
};

constexpr const char* kUsage =
    "usage: quillmere-engine render TEMPLATE OUT --design FILE [--design placement-N=FILE ...]\n"
    "       [--preset PRESET.json] [--dpi N] [--alignment A] [--progress] [--embedded-designs]\n";

// The arguments, or the text that says what is wrong with them.
std::variant<Arguments, std::string> parse(const std::vector<std::string>& args) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    const bool takes_value = arg == "--design" || arg == "--preset" || arg == "--dpi" || arg == "--alignment";
    // Tested before any branch reads args[++i], which would otherwise run past the end. The next
    // argument is taken whatever it looks like, so "--preset --progress" names a preset file
    // called "--progress".
    if (takes_value && !has_value) return arg + " needs a value";
    if (arg == "--design") {
      const std::string value = args[++i];
      const auto equals = value.find('=');
      // Both the prefix and an equals sign are needed: "placement-2=a.png" fills placement 2,
      // while "placement-2.png" is an ordinary path and becomes the primary design.
      if (value.starts_with("placement-") && equals != std::string::npos) {
        const std::string id = value.substr(0, equals);
        const std::string number = id.substr(10);
        // Skips the 10 characters of "placement-" and accepts plain digits without a leading zero.
        // That refuses "placement-0", and also "placement-01", which would be a second spelling of
        // "placement-1" and slip past the duplicate check.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number[0] == '0')
          return "--design " + value + ": a placement id is placement-N with N from 1";
        // The split is at the first equals sign, so the path may contain more of them. emplace
        // leaves an existing entry alone and reports false, which is how a repeated id is noticed.
        if (!parsed.placement_designs.emplace(id, value.substr(equals + 1)).second)
          return "--design " + id + " is given twice";
      } else {
        if (parsed.primary_design)
          return "--design FILE is given twice (one primary design; use placement-N=FILE for others)";
        parsed.primary_design = value;
      }
    } else if (arg == "--preset") {
      parsed.preset_path = args[++i];
    } else if (arg == "--dpi") {
      const std::string value = args[++i];
      char* end = nullptr;
      const double dpi = std::strtod(value.c_str(), &end);
      // strtod stops at the first character it cannot use, so "300dpi" leaves end on "d" and is
      // refused. An empty value leaves end on the terminator and needs its own test; "inf" and
      // "nan" parse, so isfinite has to catch them.
      if (value.empty() || *end != '\0' || !std::isfinite(dpi) || dpi <= 0 || dpi > 100000)
        return "--dpi " + value + ": the DPI must be a number above 0";
      parsed.dpi = dpi;
    } else if (arg == "--alignment") {
      parsed.alignment = args[++i];
      if (!engine::is_alignment(parsed.alignment))
        return "--alignment " + parsed.alignment + ": use center, top, bottom, left or right";
    } else if (arg == "--progress") {
      parsed.progress = true;
    } else if (arg == "--embedded-designs") {
      parsed.embedded = true;
    } else if (arg.starts_with("--")) {
      return "unknown option " + arg;
    } else if (parsed.template_path.empty()) {
      // Positional arguments fill TEMPLATE first, then OUT, and may stand anywhere among the
      // options.
      parsed.template_path = arg;
    } else if (parsed.out_path.empty()) {
      parsed.out_path = arg;
    } else {
      return "unexpected argument " + arg;
    }
  }
  if (parsed.template_path.empty() || parsed.out_path.empty()) return "a template and an output file are needed";
  // From here on exactly one source of designs holds: files given with --design, or the template's
  // embedded content, never both and never neither.
  const bool designs = parsed.primary_design || !parsed.placement_designs.empty();
  if (!designs && !parsed.embedded) return "at least one --design is needed (or --embedded-designs)";
  if (designs && parsed.embedded) return "--embedded-designs renders the template's own content: give no --design";
  return parsed;
}

engine::DesignInput design_input(const std::string& path) {
  engine::DesignInput input;
  input.bytes = quillmere::read_engine_file(path);
  input.name = std::filesystem::path(path).filename().string();
  // The type is derived from the file name, not from the bytes just read.
  input.mimeType = engine::design_mime_type(input.name);
  return input;
}

// The preset file's export settings; its record is checked as stored
// presets are.
engine::ExportSettings preset_settings(const std::string& path) {
  const auto text = quillmere::read_whole_file(path);
  if (!text) throw engine::EngineError("Cannot read '" + path + "': " + text.error());
  const auto json = quillmere::parse_json(text.value());
  if (!json) throw engine::EngineError("Invalid preset: " + json.error());
  // The converted preset is used only for this check; the export settings below are taken from the
  // same JSON.
  if (const auto preset = quillmere::preset_from_json(json.value()); !preset)
    throw engine::EngineError("Invalid preset: " + preset.error());
  return engine::export_settings_from_preset(json.value());
}

// Writes the file only when nothing is there yet.
void write_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // O_EXCL makes the existence test and the creation one step, so a file that appears in between
  // is still not overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw engine::EngineError("Cannot create '" + path + "': " + std::strerror(errno));
  std::size_t written = 0;
  // write() may take fewer bytes than it is offered, so the loop continues from the count already
  // written.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      ::close(fd);
      // This call created the file, so removing it loses nobody else's data, and a second try with
      // the same OUT is not refused because of a partial file.
      std::filesystem::remove(path);
      throw engine::EngineError("Cannot write '" + path + "'");
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

int render_command(const std::vector<std::string>& args, const engine::Executor& executor) {
  const auto parsed_or_error = parse(args);
  if (const auto* error = std::get_if<std::string>(&parsed_or_error)) {
    std::cerr << "quillmere-engine render: " << *error << "\n" << kUsage;
    return 2;
  }
  const Arguments& parsed = std::get<Arguments>(parsed_or_error);
  try {
    engine::ExportSettings settings;
    const std::string out_extension = std::filesystem::path(parsed.out_path).extension().string();
    // The format follows OUT's name, with png when it has no extension. A preset then replaces the
    // settings as a whole, so its format counts instead of OUT's.
    settings.format.extension = out_extension.empty() ? "png" : out_extension.substr(1);
    if (!parsed.preset_path.empty()) settings = preset_settings(parsed.preset_path);
    // Checked before the job is built, so an unusable format ends the command without any
    // rendering.
    const auto extension = output_extension(settings.format.extension);
    if (!extension) {
      std::cerr << unsupported_output_text(settings.format.extension) << "\n";
      return 2;
    }
    settings.format.extension = *extension;
    // Applied after the preset, so --dpi wins over the preset's own value.
    if (parsed.dpi) settings.format.dpi = parsed.dpi;

    engine::RenderJob job;
    // The template is read when this callback runs, not here. It captures locals by reference, so
    // the job must not outlive this function.
    job.prepare = [&] {
      return engine::prepare_template(quillmere::read_engine_file(parsed.template_path), parsed.template_path,
                                      std::filesystem::path(parsed.template_path).filename().string(), executor);
    };
    // With --embedded-designs the callback stays unset; otherwise parse() has made sure there is
    // at least one design to read.
    if (!parsed.embedded)
      job.readDesigns = [&] {
        engine::DesignInputs designs;
        if (parsed.primary_design) designs.primary = design_input(*parsed.primary_design);
        for (const auto& [id, path] : parsed.placement_designs) designs.byPlacementId[id] = design_input(path);
        return designs;
      };
    job.settings.exportFormat = settings.format;
    job.settings.compress = true;
    job.presetPlacement = settings.placement;
    job.defaultAlignment = parsed.alignment;

    const auto report = [&](int percent, std::string_view stage) {
      // endl flushes each line, so a program reading the pipe sees progress as it happens.
      if (parsed.progress)
        std::cout << R"({"type":"PROGRESS","percent":)" << percent << R"(,"stage":")" << stage << "\"}" << std::endl;
    };
    const engine::RenderResult result = engine::run_render(job, executor, report);
    // OUT is created only once the render has succeeded, so a failed render leaves no file; the
    // result line follows only after a complete write.
    write_new_file(parsed.out_path, result.bytes);
    std::cout << R"({"type":"RENDER_PSD_RESULT","width":)" << result.width << R"(,"height":)" << result.height
              << R"(,"extension":")" << result.extension << R"(","bytes":)" << result.bytes.size() << "}" << std::endl;
    return 0;
  } catch (const engine::UnknownPlacementError& error) {
    // Exits 2 as wrong arguments do, because a --design named the placement, but without the usage
    // text.
    std::cerr << "quillmere-engine render: " << error.what() << "\n";
    return 2;
  } catch (const engine::EngineError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "Exceeded memory limit\n";
    return 1;
  }
}
