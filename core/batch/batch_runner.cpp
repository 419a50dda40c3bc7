#include "core/batch/batch_runner.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>

#include "core/batch/handoff.hpp"
#include "core/batch/image_render.hpp"
#include "core/batch/naming.hpp"
#include "core/generated_registry.hpp"
#include "core/library_listing.hpp"
#include "core/rendered_files.hpp"
#include "core/settings/export_presets.hpp"
#include "core/settings/settings_rules.hpp"

namespace quillmere::batch {
namespace {

constexpr std::size_t kPreviewsKeptAfterWriting = 64;

constexpr const char* kNoOutputRoot = "Choose a default output root in Settings first.";
constexpr const char* kNoPreset = "Export format is missing.";
constexpr const char* kNothingRendered = "No PSD files rendered.";
constexpr const char* kCancelled = "cancelled";

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string message_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "Exceeded memory limit";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

// The preset a job names, else the first; its DPI resolved for the render.
std::optional<ImageSettings> image_settings_for(const RenderJob& job, const std::vector<ExportFormatPreset>& presets,
                                                const BatchSettings& settings) {
  if (presets.empty()) return std::nullopt;
  auto preset = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == job.exportFormatId; });
  if (preset == presets.end()) preset = presets.begin();
  ImageSettings image;
  image.exportFormat = to_json(*preset);
  image.exportFormat["dpi"] = effective_dpi(*preset, settings.exportDpi);
  image.extension = preset->extension;
  image.defaultAlignment = effective_alignment(settings.defaultAlignment);
  return image;
}

std::vector<std::string> psds_of(const RenderJob& job) {
  if (!job.templatePaths.empty()) return job.templatePaths;
  auto listed = list_psd_files(job.selectedTemplateSetPath);
  if (!listed) throw std::runtime_error(listed.error());
  std::vector<std::string> paths;
  for (const auto& file : listed.value()) paths.push_back(file.path);
  return paths;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string item_id_of(const RenderJob& job, const std::string& psd) {
  return job.designId + ":" + psd;
}

// A job fails when nothing was written, with its error, else its failures,
// else "No PSD files rendered."; it also succeeds when it had only drops.
void settle(RenderJobResult& result, std::size_t dropped_count) {
  result.success = !result.files.empty() || (result.fileErrors.empty() && result.error.empty() && dropped_count > 0);
  if (result.success) {
    result.error.clear();
    return;
  }
  if (!result.error.empty()) return;
  for (const auto& failure : result.fileErrors) {
    if (!result.error.empty()) result.error += "; ";
    result.error += failure.file + ": " + failure.message;
  }
  if (result.error.empty()) result.error = kNothingRendered;
}

// Job progress: the share of the job's images done, the current one counted
// by its own percent. An image finishes on another thread while the next
// one renders, so reports come from two threads and never go backwards.
class JobProgress {
 public:
  JobProgress(std::string design_id, std::size_t total, std::function<void(const RenderProgress&)> sink)
      : design_id_(std::move(design_id)), total_(total), sink_(std::move(sink)) {}

  void report(std::string_view stage, const std::string& file, int image_percent = 0) {
    if (!sink_) return;
    std::lock_guard guard(lock_);
    RenderProgress progress;
    progress.designId = design_id_;
    progress.completedFiles = completed_;
    progress.totalFiles = total_;
    progress.currentFile = file;
    progress.percent = total_ == 0 ? 100.0
                                   : std::min(100.0, (static_cast<double>(completed_) + image_percent / 100.0) /
                                                         static_cast<double>(total_) * 100.0);
    progress.percent = std::max(progress.percent, last_percent_);
    last_percent_ = progress.percent;
    progress.stage = std::string(stage);
    sink_(progress);
  }
  // Engine stages of one image, each percent and stage once.
  ImageProgress for_image(const std::string& file) {
    return [this, file, last = std::string()](int percent, std::string_view stage) mutable {
      std::string key = std::to_string(percent) + std::string(stage);
      if (key == last) return;
      last = std::move(key);
      report(stage, file, percent);
    };
  }
  // One more image done (rendered, failed, dropped or cancelled).
  void completed_one(std::string_view stage, const std::string& file) {
    {
      std::lock_guard guard(lock_);
      ++completed_;
    }
    report(stage, file);
  }

 private:
  std::mutex lock_;
  std::string design_id_;
  std::size_t total_;
  std::size_t completed_ = 0;
  double last_percent_ = 0;
  std::function<void(const RenderProgress&)> sink_;
};

// Handlers are called from several job threads; they see one call at a time.
template <typename Handler>
auto serialised(std::mutex& lock, const Handler& handler) {
  return [&lock, &handler](const auto&... args) {
    if (!handler) return;
    std::lock_guard guard(lock);
    handler(args...);
  };
}

}  // namespace

BatchSettings batch_settings_from(const Json& normalised, unsigned cores) {
  auto text = [&](const char* key, const char* fallback) {
    const auto found = normalised.find(key);
    return found != normalised.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
  };
  BatchSettings settings;
  settings.outputRoot = text("outputRoot", "");
  settings.exportDpi = normalize_export_dpi(normalised.value("exportDpi", Json(72)));
  settings.defaultAlignment = text("defaultAlignment", "center");
  settings.renderConcurrency = normalised.value("renderConcurrency", Json("auto"));
  settings.cores = cores;
  return settings;
}

BatchRunner::BatchRunner(BatchEnvironment environment, std::string window)
    : env_(std::move(environment)), window_(std::move(window)) {}

bool BatchRunner::take_lock() {
  // With the control's users kept out, so that a cancel or pause that comes
  // as the batch starts is never wiped by its beginning.
  std::lock_guard guard(start_lock_);
  if (!lock_.try_take()) return false;
  control_.begin();
  return true;
}

bool BatchRunner::pause() {
  std::lock_guard guard(start_lock_);
  if (!lock_.held()) return false;
  control_.pause();
  return true;
}

bool BatchRunner::resume() {
  std::lock_guard guard(start_lock_);
  if (!lock_.held()) return false;
  control_.resume();
  return true;
}

bool BatchRunner::cancel() {
  std::lock_guard guard(start_lock_);
  if (!lock_.held()) return false;
  control_.cancel();
  return true;
}

void BatchRunner::drop(const std::string& item_id) {
  std::lock_guard guard(dropped_lock_);
  dropped_.insert(item_id);
}

bool BatchRunner::dropped(const std::string& item_id) const {
  std::lock_guard guard(dropped_lock_);
  return dropped_.contains(item_id);
}

void BatchRunner::release_previews() {
  env_.previews.release_window(window_);
}

void BatchRunner::finish() {
  lock_.release();
  if (env_.generatedChanged) env_.generatedChanged();
}

// The last image of a worker's job, still finishing (encoding, writing)
// while the worker starts its next job: the next job's reading, decoding
// and first composite overlap it.
struct BatchRunner::Finishing {
  std::string file;
  RenderJobResult* result;
  std::shared_ptr<std::optional<std::string>> failure;
  std::unique_ptr<Handoff> handoff;

  // Waits for it and records its failure, if any, with its job.
  static void settle(std::unique_ptr<Finishing>& finishing) {
    if (!finishing) return;
    finishing->handoff->wait();
    if (*finishing->failure) finishing->result->fileErrors.push_back({finishing->file, **finishing->failure});
    finishing.reset();
  }
};

void BatchRunner::run_pool(std::size_t jobs, unsigned pool_size, const RunJob& run_job) {
  // Each worker is one engine task taking the next job index; the caller
  // waits. Images' row bands go to whichever engine threads are free, so a
  // job in its serial steps (reading, decoding, encoding) leaves the other
  // threads to the rest of the pool.
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::condition_variable all_done;
  unsigned running = pool_size;
  for (unsigned worker = 0; worker < pool_size; ++worker) {
    env_.engine.submit([&] {
      std::unique_ptr<Finishing> finishing;
      try {
        for (std::size_t index; (index = next.fetch_add(1)) < jobs;) run_job(index, finishing);
      } catch (...) {
        control_.cancel();  // only a handler's failure gets here: the batch stops rather than hangs
      }
      Finishing::settle(finishing);
      std::lock_guard guard(lock);
      if (--running == 0) all_done.notify_all();
    });
  }
  std::unique_lock guard(lock);
  all_done.wait(guard, [&] { return running == 0; });
}

// Renders the PSDs of one job in order. Each image's composite (parallel)
// runs on the job's thread; its encoding, export pass and delivery (mostly
// serial) are handed to another engine thread while the next image
// composites, and images are delivered one after another in PSD order.
// `deliver` writes or keeps the image and returns a failure text, if any;
// it runs on the finishing thread. The job's last image may still be
// finishing when this returns (`finishing`); the pool settles it.
void BatchRunner::render_job_images(const JobWork& work, std::unique_ptr<Finishing>& finishing) {
  const RenderJob& job = work.job;
  RenderJobResult& result = work.result;
  const auto progress = std::make_shared<JobProgress>(job.designId, work.psds.size(), work.onProgress);
  progress->report("starting", work.psds.empty() ? std::string() : file_name_of(work.psds.front()));
  const auto token = control_.token();
  const engine::Executor executor = env_.engine.executor(token.get());

  for (const std::string& psd : work.psds) {
    const std::string file = file_name_of(psd);
    const std::string item = item_id_of(job, psd);
    if (control_.paused()) Finishing::settle(finishing);  // the image in progress lands before the pause
    control_.wait_while_paused();
    if (control_.cancelled()) {
      Finishing::settle(finishing);
      result.fileErrors.push_back({file, kCancelled});
      progress->completed_one("cancelled", file);
      continue;
    }
    if (work.dropped && work.dropped(item)) {
      Finishing::settle(finishing);
      ++work.droppedCount;
      progress->completed_one("deleted", file);
      continue;
    }
    auto composed = std::make_shared<ComposedImage>();
    try {
      *composed = compose_image(env_.templates, executor, psd, work.designs, work.settings, progress->for_image(file));
    } catch (...) {
      const std::string message = failure_text();
      Finishing::settle(finishing);
      result.fileErrors.push_back({file, message});
      progress->completed_one("failed", file);
      if (work.onFailed) work.onFailed(item, message);
      continue;
    }
    Finishing::settle(finishing);  // the previous image is delivered first
    auto failure = std::make_shared<std::optional<std::string>>();
    // Everything the finishing half reaches is its own: it may outlive
    // this call.
    auto finish = [this, composed, failure, progress, token, executor, job, psd, item, file, settings = work.settings,
                   deliver = work.deliver, on_failed = work.onFailed] {
      try {
        RenderedImage image =
            finish_image(std::move(*composed), executor, job, psd, settings, progress->for_image(file));
        *failure = deliver(psd, item, std::move(image));
      } catch (...) {
        *failure = failure_text();
      }
      progress->completed_one(*failure ? "failed" : "rendered", file);
      if (*failure && on_failed) on_failed(item, **failure);
    };
    finishing = std::make_unique<Finishing>(
        Finishing{file, &result, failure, std::make_unique<Handoff>(env_.engine, std::move(finish))});
  }
}

std::string BatchRunner::failure_text() const {
  return control_.cancelled() ? std::string(kCancelled) : message_of(std::current_exception());
}

// What a job needs before its images: its preset, its PSDs and its designs;
// a failure here is the job's own error.
struct BatchRunner::JobStart {
  std::optional<ImageSettings> settings;
  std::vector<std::string> psds;
  std::optional<JobDesigns> designs;
};

bool BatchRunner::start_job(const RenderJob& job, const std::vector<ExportFormatPreset>& presets,
                            const BatchSettings& settings, RenderJobResult& result, JobStart& start) {
  if (control_.cancelled()) {
    // A job the cancel reached before it began: its images are cancelled,
    // and none of its files is read.
    for (const auto& psd : job.templatePaths) result.fileErrors.push_back({file_name_of(psd), kCancelled});
    if (job.templatePaths.empty()) result.error = kCancelled;
    return false;
  }
  start.settings = image_settings_for(job, presets, settings);
  if (!start.settings) {
    result.error = kNoPreset;
    return false;
  }
  try {
    start.psds = psds_of(job);
    start.designs.emplace(job);
  } catch (...) {
    result.error = message_of(std::current_exception());
    return false;
  }
  return true;
}

Outcome<std::vector<RenderJobResult>> BatchRunner::run_direct(
    const std::vector<RenderJob>& jobs, const std::vector<ExportFormatPreset>& presets, const BatchSettings& settings,
    std::string_view output_root, const std::function<void(const RenderProgress&)>& on_progress) {
  if (lock_.held()) return Failure{kRenderAlreadyRunning};
  const std::string root = trimmed(output_root).empty() ? settings.outputRoot : std::string(output_root);
  std::vector<RenderJobResult> results(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) results[i].job = jobs[i];
  if (trimmed(root).empty()) {
    for (auto& result : results) result.error = kNoOutputRoot;
    return results;
  }
  if (!take_lock()) return Failure{kRenderAlreadyRunning};
  std::mutex handler_lock;
  const auto progress_sink = serialised(handler_lock, on_progress);

  const unsigned pool = render_pool_size(settings.renderConcurrency, settings.cores, jobs.size());
  run_pool(jobs.size(), pool, [&](std::size_t index, std::unique_ptr<Finishing>& finishing) {
    RenderJobResult& result = results[index];
    JobStart start;
    if (!start_job(jobs[index], presets, settings, result, start)) return;
    std::size_t dropped_count = 0;
    const RenderJob* job = &jobs[index];
    render_job_images(
        JobWork{*job,
                result,
                start.psds,
                *start.designs,
                *start.settings,
                progress_sink,
                {},
                dropped_count,
                [this, &root, job, files = &result.files](const std::string& psd, const std::string& item,
                                                          RenderedImage image) -> std::optional<std::string> {
                  if (auto remembered = remember_generated_root(env_.appData, root); !remembered)
                    return remembered.error();
                  auto written = write_rendered_bytes(root, image.relativePath, as_text(*image.bytes));
                  if (!written) return written.error();
                  files->push_back({item, job->designId, job->selectedTemplateSetPath, psd, written.value(),
                                    image.width, image.height});
                  return std::nullopt;
                },
                {}},
        finishing);
  });

  // Only a written file makes a direct job a success.
  for (auto& result : results) {
    settle(result, 0);
    if (result.files.empty()) result.success = false;
  }
  finish();
  return results;
}

// One job of a staged chunk, between its two stages.
struct BatchRunner::StagedJob {
  struct Image {
    std::string psd;
    std::string itemId;
    std::string previewId;
    RenderedImage image;
  };
  std::vector<Image> kept;
  std::size_t droppedCount = 0;
};

Outcome<StagedOutcome> BatchRunner::run_staged(const JobSource& next_jobs,
                                               const std::vector<ExportFormatPreset>& presets,
                                               const BatchSettings& settings, const StagedHandlers& handlers) {
  if (!take_lock()) return Failure{kRenderAlreadyRunning};
  {
    std::lock_guard guard(dropped_lock_);
    dropped_.clear();
  }
  release_previews();
  StagedOutcome outcome;
  try {
    for (;;) {
      control_.wait_while_paused();
      if (control_.cancelled()) break;
      std::vector<RenderJob> chunk = next_jobs(kJobsPerChunk);
      if (chunk.empty()) break;
      if (handlers.onItems) {
        std::vector<PendingItem> items;
        for (const auto& job : chunk) {
          std::vector<std::string> psds;
          try {
            psds = psds_of(job);
          } catch (const std::exception&) {
            continue;  // nothing to announce: the job fails with the listing's text
          }
          const std::string design = job_design_name(job);
          for (const auto& psd : psds) items.push_back({item_id_of(job, psd), design + " → " + file_name_of(psd)});
        }
        handlers.onItems(items);
      }
      auto results = run_staged_chunk(std::move(chunk), presets, settings, handlers);
      std::move(results.begin(), results.end(), std::back_inserter(outcome.results));
    }
  } catch (...) {
    outcome.error = "Render failed: " + message_of(std::current_exception());
  }
  finish();
  return outcome;
}

std::vector<RenderJobResult> BatchRunner::run_staged_chunk(std::vector<RenderJob> jobs,
                                                           const std::vector<ExportFormatPreset>& presets,
                                                           const BatchSettings& settings,
                                                           const StagedHandlers& handlers) {
  std::vector<RenderJobResult> results(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) results[i].job = jobs[i];
  if (trimmed(settings.outputRoot).empty()) {
    for (auto& result : results) result.error = kNoOutputRoot;
    for (auto& result : results) settle(result, 0);
    return results;
  }
  std::mutex handler_lock;
  const auto progress_sink = serialised(handler_lock, handlers.onProgress);
  const auto on_preview = serialised(handler_lock, handlers.onPreview);
  const auto on_failed = serialised(handler_lock, handlers.onItemFailed);
  if (handlers.onStage) handlers.onStage("preview");

  std::vector<StagedJob> staged(jobs.size());
  const unsigned pool = render_pool_size(settings.renderConcurrency, settings.cores, jobs.size());
  run_pool(jobs.size(), pool, [&](std::size_t index, std::unique_ptr<Finishing>& finishing) {
    const RenderJob& job = jobs[index];
    StagedJob& kept = staged[index];
    JobStart start;
    if (!start_job(job, presets, settings, results[index], start)) return;
    render_job_images(
        JobWork{job, results[index], start.psds, *start.designs, *start.settings, progress_sink,
                [this](const std::string& item) { return dropped(item); }, kept.droppedCount,
                [this, job = &job, kept = &kept, &on_preview](const std::string& psd, const std::string& item,
                                                              RenderedImage image) -> std::optional<std::string> {
                  const std::string preview = env_.previews.put(window_, image.bytes, image.mimeType);
                  const PreviewItem announced{item,
                                              job->designId,
                                              job->selectedTemplateSetPath,
                                              psd,
                                              file_name_of(psd),
                                              file_name_of(image.relativePath),
                                              PreviewStore::url_of(preview),
                                              image.width,
                                              image.height};
                  kept->kept.push_back({psd, item, preview, std::move(image)});
                  on_preview(announced);
                  return std::nullopt;
                },
                on_failed},
        finishing);
  });

  const auto discard = [&](StagedJob::Image& image) {
    env_.previews.release(image.previewId);
    image.image = {};
  };
  if (control_.cancelled()) {
    // Nothing of a cancelled preview stage reaches the disk.
    for (std::size_t i = 0; i < staged.size(); ++i) {
      for (auto& image : staged[i].kept) {
        discard(image);
        results[i].fileErrors.push_back({file_name_of(image.psd), kCancelled});
      }
      settle(results[i], staged[i].droppedCount);
    }
    return results;
  }

  if (handlers.onStage) handlers.onStage("write");
  std::deque<std::string> recently_written;
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    const RenderJob& job = jobs[index];
    RenderJobResult& result = results[index];
    StagedJob& kept = staged[index];
    JobProgress progress(job.designId, kept.kept.size(), handlers.onProgress);
    if (!kept.kept.empty()) progress.report("writing", file_name_of(kept.kept.front().psd));
    for (auto& image : kept.kept) {
      const std::string file = file_name_of(image.psd);
      control_.wait_while_paused();
      if (control_.cancelled()) {
        result.fileErrors.push_back({file, kCancelled});
        discard(image);
        progress.completed_one("cancelled", file);
        continue;
      }
      if (dropped(image.itemId)) {
        ++kept.droppedCount;
        discard(image);
        progress.completed_one("deleted", file);
        continue;
      }
      if (handlers.onWriteStart) handlers.onWriteStart(image.itemId);
      auto remembered = remember_generated_root(env_.appData, settings.outputRoot);
      Outcome<std::string> written =
          remembered ? write_rendered_bytes(settings.outputRoot, image.image.relativePath, as_text(*image.image.bytes))
                     : Outcome<std::string>(Failure{remembered.error()});
      const int width = image.image.width, height = image.image.height;
      if (written) {
        RenderedFileRecord record{image.itemId, job.designId, job.selectedTemplateSetPath, image.psd, written.value(),
                                  width,        height};
        result.files.push_back(record);
        progress.completed_one("written", file);
        if (handlers.onWritten) handlers.onWritten(image.itemId, record);
        // The interface switches to the file when it hears of it, a moment
        // later; the last few written previews stay until then, so an image
        // it asks for meanwhile is still there (the rest go with the window's
        // release or the next batch).
        recently_written.push_back(image.previewId);
        image.image = {};
        if (recently_written.size() > kPreviewsKeptAfterWriting) {
          env_.previews.release(recently_written.front());
          recently_written.pop_front();
        }
      } else {
        discard(image);
        result.fileErrors.push_back({file, written.error()});
        progress.completed_one("failed", file);
        if (handlers.onItemFailed) handlers.onItemFailed(image.itemId, written.error());
      }
    }
    settle(result, kept.droppedCount);
  }
  return results;
}

}  // namespace quillmere::batch
