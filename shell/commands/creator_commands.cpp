#include "shell/commands/creator_commands.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "core/creator/creator_templates.hpp"
#include "core/creator/displaced_meshes.hpp"
#include "core/rendered_files.hpp"
#include "engine/codec/png_codec.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"

namespace quillmere::shell {
namespace {

using namespace results;

// The creator's latest preview of each window: a new one replaces (and
// releases) the one before, so a drag keeps one image in memory.
class CreatorPreviews {
 public:
  explicit CreatorPreviews(batch::PreviewStore& store) : store_(store) {}

  std::string replace(const std::string& window, batch::ImageBytes png) {
    // Under the lock from the put on, so two previews finishing together
    // leave the later one served and release the other.
    std::lock_guard lock(mutex_);
    const std::string id = store_.put(window, std::move(png), "image/png");
    if (const auto old = latest_.find(window); old != latest_.end()) store_.release(old->second);
    latest_[window] = id;
    return id;
  }

 private:
  batch::PreviewStore& store_;
  std::mutex mutex_;
  std::map<std::string, std::string> latest_;
};

}  // namespace

void register_creator_commands(CommandRegistry& registry, ShellServices& services) {
  auto photos = std::make_shared<creator::CreatorPhotos>(services.engine);
  auto meshes = std::make_shared<creator::DisplacedMeshes>(*photos);
  auto templates = std::make_shared<creator::CreatorTemplates>(services.engine, *photos);
  auto previews = std::make_shared<CreatorPreviews>(services.batches.previews());
  registry.add({"creator_displaced_mesh",
                {{"request", ArgType::Object}},
                RunOn::Background,
                [photos, meshes](const CommandArgs& args) -> Result {
                  auto request = creator::displacement_request_from_json(args.value("request"));
                  if (!request) return Failure{request.error()};
                  auto answer = meshes->displace(request.value());
                  if (!answer) return Failure{answer.error()};
                  return json(std::move(answer.value()));
                }});
  registry.add({"creator_psd_encode",
                {{"request", ArgType::Object}},
                RunOn::Background,
                [photos, templates](const CommandArgs& args) -> Result {
                  const Json& record = args.value("request");
                  auto document = creator::creator_document_from_json(record);
                  if (!document) return Failure{document.error()};
                  const auto output = record.find("outputPath");
                  if (output == record.end() || !output->is_string() ||
                      !std::filesystem::path(output->get<std::string>()).is_absolute())
                    return Failure{"`outputPath` must be an absolute file path"};
                  const std::string path = output->get<std::string>();
                  auto encoded = templates->encode(document.value());
                  if (const auto* failure = std::get_if<creator::SaveFailure>(&encoded))
                    return Failure{failure->capability ? "PsdCapabilityError: " + failure->text
                                                       : "Failed to save PSD '" + path + "': " + failure->text};
                  const auto& bytes = std::get<std::vector<std::uint8_t>>(encoded);
                  auto written = write_file_at_path(
                      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                  if (!written) return Failure{"Failed to save PSD '" + path + "': " + written.error()};
                  return json(Json{{"path", written.value()}, {"bytes", bytes.size()}});
                }});
  registry.add({"creator_composite",
                {{"window", ArgType::Text}, {"request", ArgType::Object}},
                RunOn::Background,
                [photos, templates, previews, &services](const CommandArgs& args) -> Result {
                  auto document = creator::creator_document_from_json(args.value("request"));
                  if (!document) return Failure{document.error()};
                  auto preview = templates->preview(document.value());
                  if (!preview) return Failure{preview.error()};
                  const engine::Raster8& image = preview.value();
                  auto png = std::make_shared<const std::vector<std::uint8_t>>(
                      engine::encode_png(image, 1, services.engine.executor()));
                  const std::string id = previews->replace(args.text("window"), std::move(png));
                  return json(Json{{"previewId", id},
                                   {"url", batch::PreviewStore::url_of(id)},
                                   {"width", image.width},
                                   {"height", image.height}});
                }});
}

}  // namespace quillmere::shell
