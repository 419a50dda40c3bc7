#include "shell/commands/template_commands.hpp"

#include <memory>

#include "core/library_caches.hpp"
#include "core/path_text.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"
#include "shell/render_worker_requests.hpp"
#include "shell/serial_jobs.hpp"

namespace quillmere::shell {
namespace {

using namespace results;

constexpr int kThumbnailMaxSize = 320;

// The worker's error text, as the command's failure.
Failure worker_failure(const WorkerAnswer& answer) {
  const Json& message = answer.fields["message"];
  return Failure{message.is_string() ? message.get<std::string>() : "The render engine failed"};
}

Json thumbnail_record(const std::string& path) {
  return Json{{"path", path}};
}

// Scans on the engine's threads and answers from there.
void start_scan(RenderWorkerRequests& requests, const std::string& path, Answer answer) {
  Json request{{"type", "SCAN_PSD"}, {"path", path}, {"name", file_name(path)}};
  requests.send(std::move(request), [answer = std::move(answer)](WorkerAnswer scanned) {
    if (scanned.type != "SCAN_PSD_RESULT") return answer(worker_failure(scanned));
    answer(json(std::move(scanned.fields["result"])));
  });
}

// One thumbnail job: the cached one when the PSD has not changed since it
// was stored, else one made by the worker and stored.
void make_or_reuse_thumbnail(RenderWorkerRequests& requests, const std::filesystem::path& app_data,
                             const std::string& psd_path, Answer answer, SerialJobs::Finished finished) {
  // A PSD whose metadata cannot be read is left to the worker, which
  // answers with the engine's text.
  const auto cached = cached_thumbnail(app_data, psd_path, kTemplateThumbnailRevision);
  if (cached && cached.value()) {
    answer(json(thumbnail_record(*cached.value())));
    finished();
    return;
  }
  Json request{{"type", "TEMPLATE_THUMBNAIL"}, {"path", psd_path}, {"maxSize", kThumbnailMaxSize}};
  requests.send(std::move(request),
                [app_data, psd_path, answer = std::move(answer), finished = std::move(finished)](WorkerAnswer made) {
                  if (made.type != "TEMPLATE_THUMBNAIL_RESULT") {
                    answer(worker_failure(made));
                  } else {
                    const std::string_view jpeg(reinterpret_cast<const char*>(made.bytes.data()), made.bytes.size());
                    auto stored = store_template_thumbnail(app_data, psd_path, kTemplateThumbnailRevision, jpeg);
                    answer(stored ? json(thumbnail_record(stored.value())) : Result(Failure{stored.error()}));
                  }
                  finished();
                });
}

// Queues the thumbnail behind the ones already asked for.
void start_thumbnail(const std::shared_ptr<RenderWorkerRequests>& requests, SerialJobs& thumbnails,
                     const std::string& psd_path, Answer answer) {
  auto app_data = app_data_dir();
  if (!app_data) return answer(Failure{app_data.error()});
  thumbnails.add(
      [requests, app_data = app_data.value(), psd_path, answer = std::move(answer)](SerialJobs::Finished finished) {
        make_or_reuse_thumbnail(*requests, app_data, psd_path, answer, std::move(finished));
      });
}

}  // namespace

void register_template_commands(CommandRegistry& registry, ShellServices& services) {
  auto requests = std::make_shared<RenderWorkerRequests>(services.engine, services.templates);
  auto thumbnails = SerialJobs::on(services.background);
  registry.add(answering_later("scan_template", {{"path", ArgType::Text}}, RunOn::Background,
                               [requests](const CommandArgs& args, Answer answer) {
                                 start_scan(*requests, args.text("path"), std::move(answer));
                               }));
  registry.add(answering_later("template_thumbnail", {{"psdPath", ArgType::Text}}, RunOn::Background,
                               [requests, thumbnails](const CommandArgs& args, Answer answer) {
                                 start_thumbnail(requests, *thumbnails, args.text("psdPath"), std::move(answer));
                               }));
}

}  // namespace quillmere::shell
