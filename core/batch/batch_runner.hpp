#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/image_render.hpp"
#include "core/batch/preview_store.hpp"
#include "core/batch/render_control.hpp"
#include "core/batch/render_job.hpp"
#include "core/json_document.hpp"
#include "core/outcome.hpp"
#include "core/settings_store.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/pipeline/template_cache.hpp"

namespace quillmere::batch {

// What batches run on: the process's engine and template cache, the
// application data folder (the generated-roots registry), the previews the
// bridge serves, and the generated-files channel, told when a batch ends.
struct BatchEnvironment {
  engine::EngineContext& engine;
  engine::TemplateCache& templates;
  std::filesystem::path appData;
  PreviewStore& previews;
  std::function<void()> generatedChanged;
};

// The settings a batch reads (already normalised).
struct BatchSettings {
  std::string outputRoot;
  int exportDpi = 72;
  std::string defaultAlignment = "center";
  Json renderConcurrency = "auto";
  unsigned cores = 1;
};
BatchSettings batch_settings_from(const Json& normalised_settings, unsigned cores);

// A (job, PSD) pair of a staged batch, announced before its chunk runs.
struct PendingItem {
  std::string id;    // designId, ":" and the PSD path
  std::string name;  // design name, " → " and the PSD file name
};

struct PreviewItem {
  std::string itemId;
  std::string designId;
  std::string templateSetPath;
  std::string templatePath;
  std::string templateName;
  std::string outputName;  // file name of the planned relative path
  std::string url;
  int width = 0;
  int height = 0;
};

// Called one at a time, from the batch's threads.
struct StagedHandlers {
  std::function<void(const std::vector<PendingItem>&)> onItems;
  std::function<void(std::string_view stage)> onStage;  // "preview", "write"
  std::function<void(const PreviewItem&)> onPreview;
  std::function<void(const std::string& item_id)> onWriteStart;
  std::function<void(const std::string& item_id, const RenderedFileRecord&)> onWritten;
  std::function<void(const std::string& item_id, const std::string& message)> onItemFailed;
  std::function<void(const RenderProgress&)> onProgress;
};

// The next jobs of a plan, at most `max_jobs`; none when the plan is done.
// Throws (std::exception) when the plan fails.
using JobSource = std::function<std::vector<RenderJob>(std::size_t max_jobs)>;
inline constexpr std::size_t kJobsPerChunk = 32;

struct StagedOutcome {
  std::vector<RenderJobResult> results;
  std::string error;  // "Render failed: …" when the plan or a chunk failed
};

inline constexpr const char* kRenderAlreadyRunning = "A render is already running. Wait for it to finish.";

// The batches of one window: its render lock and render control, and the
// two ways of running jobs. Jobs run on the engine's threads, at most the
// pool size at a time (see render_pool_size); within a job its PSDs render
// one after another, each image's pixel loops spread over every engine
// thread.
class BatchRunner {
 public:
  BatchRunner(BatchEnvironment environment, std::string window);

  // Each image written right after it is rendered. `output_root` replaces
  // the settings' output root when not blank.
  Outcome<std::vector<RenderJobResult>> run_direct(const std::vector<RenderJob>& jobs,
                                                   const std::vector<ExportFormatPreset>& presets,
                                                   const BatchSettings& settings, std::string_view output_root,
                                                   const std::function<void(const RenderProgress&)>& on_progress);

  // Chunks of 32 jobs: every image of a chunk rendered into memory and
  // shown as a preview, then written one after another unless dropped.
  Outcome<StagedOutcome> run_staged(const JobSource& next_jobs, const std::vector<ExportFormatPreset>& presets,
                                    const BatchSettings& settings, const StagedHandlers& handlers);

  // Act only while a batch runs; false otherwise.
  bool pause();
  bool resume();
  bool cancel();
  // Marks a pending or previewed item as dropped: not rendered, not written.
  void drop(const std::string& item_id);
  // Forgets every preview of this window (their images are not written
  // by this; a running batch still writes what it holds).
  void release_previews();
  bool running() const { return lock_.held(); }

 private:
  struct StagedJob;
  struct JobStart;
  // One job's images and what the mode does with each.
  struct JobWork {
    const RenderJob& job;
    RenderJobResult& result;
    const std::vector<std::string>& psds;
    JobDesigns& designs;
    const ImageSettings& settings;
    std::function<void(const RenderProgress&)> onProgress;
    std::function<bool(const std::string& item_id)> dropped;  // none: nothing is dropped
    std::size_t& droppedCount;
    std::function<std::optional<std::string>(const std::string& psd, const std::string& item_id, RenderedImage)>
        deliver;
    std::function<void(const std::string& item_id, const std::string& message)> onFailed;
  };
  bool start_job(const RenderJob& job, const std::vector<ExportFormatPreset>& presets, const BatchSettings& settings,
                 RenderJobResult& result, JobStart& start);
  struct Finishing;
  void render_job_images(const JobWork& work, std::unique_ptr<Finishing>& finishing);
  // The text of the failure being handled: "cancelled" once the batch is.
  std::string failure_text() const;
  std::vector<RenderJobResult> run_staged_chunk(std::vector<RenderJob> jobs,
                                                const std::vector<ExportFormatPreset>& presets,
                                                const BatchSettings& settings, const StagedHandlers& handlers);
  using RunJob = std::function<void(std::size_t index, std::unique_ptr<Finishing>& finishing)>;
  void run_pool(std::size_t jobs, unsigned pool_size, const RunJob& run_job);
  bool dropped(const std::string& item_id) const;
  void finish();

  bool take_lock();

  BatchEnvironment env_;
  std::string window_;
  std::mutex start_lock_;
  RenderLock lock_;
  RenderControl control_;
  mutable std::mutex dropped_lock_;
  std::set<std::string> dropped_;
};

}  // namespace quillmere::batch
