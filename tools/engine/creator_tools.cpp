#include "tools/engine/creator_tools.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <variant>

#include "core/creator/creator_templates.hpp"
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
  const Json record = Json::parse(in, nullptr, false);
  if (record.is_discarded()) {
    std::cerr << "'" << path << "' is not JSON\n";
    return std::nullopt;
  }
  auto document = quillmere::creator::creator_document_from_json(record, fs::absolute(path).parent_path());
  if (!document) {
    std::cerr << document.error() << "\n";
    return std::nullopt;
  }
  return std::move(document.value());
}

bool refuse_existing(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return false;
  std::cerr << "'" << path.string() << "' already exists\n";
  return true;
}

bool write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) return true;
  std::cerr << "Cannot write '" << path.string() << "'\n";
  return false;
}

}  // namespace

int creator_template_command(const std::vector<std::string>& args, quillmere::engine::EngineContext& engine) {
  if (args.size() != 2 || fs::path(args[1]).extension() != ".psd") {
    std::cerr << "usage: quillmere-engine creator-template DOCUMENT.json OUT.psd\n";
    return 2;
  }
  if (refuse_existing(args[1])) return 1;
  const auto document = read_document(args[0]);
  if (!document) return 1;
  quillmere::creator::CreatorPhotos photos(engine);
  quillmere::creator::CreatorTemplates templates(engine, photos);
  auto encoded = templates.encode(*document);
  if (const auto* failure = std::get_if<quillmere::creator::SaveFailure>(&encoded)) {
    std::cerr << failure->text << "\n";
    return 1;
  }
  return write_bytes(args[1], std::get<std::vector<std::uint8_t>>(encoded)) ? 0 : 1;
}

int creator_preview_command(const std::vector<std::string>& args, quillmere::engine::EngineContext& engine) {
  const auto extension = args.size() == 2 ? output_extension(fs::path(args[1]).extension().string()) : std::nullopt;
  if (!extension) {
    if (args.size() == 2) std::cerr << unsupported_output_text(fs::path(args[1]).extension().string()) << "\n";
    std::cerr << "usage: quillmere-engine creator-preview DOCUMENT.json OUT.png|OUT.jpg|OUT.webp\n";
    return 2;
  }
  if (refuse_existing(args[1])) return 1;
  const auto document = read_document(args[0]);
  if (!document) return 1;
  quillmere::creator::CreatorPhotos photos(engine);
  quillmere::creator::CreatorTemplates templates(engine, photos);
  auto preview = templates.preview(*document);
  if (!preview) {
    std::cerr << preview.error() << "\n";
    return 1;
  }
  const auto executor = engine.executor();
  const auto& raster = preview.value();
  const auto encoded = *extension == "png"    ? quillmere::engine::encode_png(raster, 3, executor)
                       : *extension == "webp" ? quillmere::engine::encode_webp(raster, 0.92)
                                              : quillmere::engine::encode_jpeg(raster, 0.92, executor);
  return write_bytes(args[1], encoded) ? 0 : 1;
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
