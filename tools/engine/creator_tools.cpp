/*
 * Turns command-line arguments into finished files and gives back the process's exit code. The two
 * creator commands share a path: check the arguments, let creator_run refuse a taken output and
 * read the document, have its templates service encode or preview it, then store the bytes through
 * write_new. The step that fails prints its own reason, so its caller just returns the code. The
 * samples command hands its folder to the sample library and prints the paths it gets back.
 */
#include "tools/engine/creator_tools.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>

#include "core/creator/creator_templates.hpp"
#include "core/rendered_files.hpp"
#include "core/sample_library.hpp"
#include "engine/codec/jpeg_codec.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/codec/webp_codec.hpp"
#include "tools/engine/output_format.hpp"

namespace {

namespace fs = std::filesystem;
using quillmere::Json;

std::optional<quillmere::creator::CreatorDocument> read_document(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "Cannot open '" << path << "'\n";
    return std::nullopt;
  }
  // The last argument turns exceptions off: malformed text comes back as a discarded value, tested
  // next.
  const Json record = Json::parse(in, nullptr, false);
  if (record.is_discarded()) {
    std::cerr << "'" << path << "' is not JSON\n";
    return std::nullopt;
  }
  // The base folder is made absolute first: `card.json` alone has an empty parent path, while
  // /work/card.json gives /work for the document's relative paths.
  auto document = quillmere::creator::creator_document_from_json(record, fs::absolute(path).parent_path());
  if (!document) {
    std::cerr << document.error() << "\n";
    return std::nullopt;
  }
  return std::move(document.value());
}

// Written whole under a name nobody took, else why not.
bool write_new(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  auto written =
      quillmere::write_new_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (written) return true;
  // Told apart by the exact error text: if write_new_file words it differently, a taken name falls
  // through to the general message.
  std::cerr << (written.error() == "Output target already exists"
                    ? "'" + path.string() + "' already exists"
                    : "Cannot write '" + path.string() + "': " + written.error())
            << "\n";
  return false;
}

// The document of a creator command whose output is still free, with the
// services that save or preview it; none after saying why not.
struct CreatorRun {
  quillmere::creator::CreatorDocument document;
  // Declared before templates, which is built on it, so it is destroyed after it. On the heap its
  // address also survives moving the run out of creator_run.
  std::unique_ptr<quillmere::creator::CreatorPhotos> photos;
  std::unique_ptr<quillmere::creator::CreatorTemplates> templates;
};
std::optional<CreatorRun> creator_run(const std::string& document_path, const fs::path& out,
                                      quillmere::engine::EngineContext& engine) {
  std::error_code error;
  // Checked before the document is read, so a taken name costs no work; write_new still refuses a
  // file that appears in the meantime.
  if (fs::exists(out, error)) {
    std::cerr << "'" << out.string() << "' already exists\n";
    return std::nullopt;
  }
  auto document = read_document(document_path);
  if (!document) return std::nullopt;
  CreatorRun run{std::move(*document), std::make_unique<quillmere::creator::CreatorPhotos>(engine), nullptr};
  run.templates = std::make_unique<quillmere::creator::CreatorTemplates>(engine, *run.photos);
  return run;
}

}  // namespace

int creator_template_command(const std::vector<std::string>& args, quillmere::engine::EngineContext& engine) {
  // The count is tested first because args[1] may not exist. The comparison is case-sensitive:
  // OUT.PSD gets the usage text.
  if (args.size() != 2 || fs::path(args[1]).extension() != ".psd") {
    std::cerr << "usage: quillmere-engine creator-template DOCUMENT.json OUT.psd\n";
    return 2;
  }
  auto run = creator_run(args[0], args[1], engine);
  if (!run) return 1;
  auto encoded = run->templates->encode(run->document);
  if (const auto* failure = std::get_if<quillmere::creator::SaveFailure>(&encoded)) {
    std::cerr << failure->text << "\n";
    return 1;
  }
  return write_new(args[1], std::get<std::vector<std::uint8_t>>(encoded)) ? 0 : 1;
}

int creator_preview_command(const std::vector<std::string>& args, quillmere::engine::EngineContext& engine) {
  const auto extension = args.size() == 2 ? output_extension(fs::path(args[1]).extension().string()) : std::nullopt;
  if (!extension) {
    // A wrong argument count also leaves the extension empty, so the reason is printed only when
    // there is an args[1] to name.
    if (args.size() == 2) std::cerr << unsupported_output_text(fs::path(args[1]).extension().string()) << "\n";
    std::cerr << "usage: quillmere-engine creator-preview DOCUMENT.json OUT.png|OUT.jpg|OUT.webp\n";
    return 2;
  }
  auto run = creator_run(args[0], args[1], engine);
  if (!run) return 1;
  auto preview = run->templates->preview(run->document);
  if (!preview) {
    std::cerr << preview.error() << "\n";
    return 1;
  }
  const auto executor = engine.executor();
  const auto& raster = preview.value();
  // Whatever is neither png nor webp is encoded as JPEG, so a format added to output_extension
  // needs its own branch here.
  const auto encoded = *extension == "png"    ? quillmere::engine::encode_png(raster, 3, executor)
                       : *extension == "webp" ? quillmere::engine::encode_webp(raster, 0.92)
                                              : quillmere::engine::encode_jpeg(raster, 0.92, executor);
  return write_new(args[1], encoded) ? 0 : 1;
}

int samples_command(const std::vector<std::string>& args, const quillmere::engine::Executor& executor) {
  if (args.size() != 1) {
    std::cerr << "usage: quillmere-engine samples FOLDER\n";
    return 2;
  }
  auto written = quillmere::write_sample_library(args[0], executor);
  if (!written) {
    std::cerr << written.error() << "\n";
    return 1;
  }
  for (const fs::path& path : written.value()) std::cout << path.string() << "\n";
  return 0;
}
