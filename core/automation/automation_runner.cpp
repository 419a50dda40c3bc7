/*
 * Collects queued requests into one job list and works through it on a single thread, importing
 * files into the library or rendering designs into PSD templates. drain() adds jobs and sets
 * start_at_; loop() waits for that time and gives each pending job to run_job(), which ends it
 * early or hands it to run_import() or run_render(). Those change the job through update(), which
 * also publishes the list, and report to the command-line tool through send_line() and finish().
 * lock_ guards the list and the flags and is released for file work, renders and the environment's
 * callbacks.
 */
#include "core/automation/automation_runner.hpp"

#include <algorithm>
#include <atomic>
#include <map>

#include "core/automation/import_job.hpp"
#include "core/automation/job_markers.hpp"
#include "core/automation/job_merging.hpp"
#include "core/automation/progress_lines.hpp"
#include "core/automation/render_target.hpp"
#include "core/automation/render_tracking.hpp"
#include "core/batch/naming.hpp"
#include "core/collections/collections_file.hpp"
#include "core/collections_store.hpp"
#include "core/debug_log.hpp"
#include "core/library_listing.hpp"
#include "core/settings/settings_loading.hpp"
#include "core/text.hpp"

namespace quillmere::automation {
namespace {

constexpr const char* kWindow = "automation";
constexpr const char* kCancelledBeforeStart = "Cancelled before it started.";
constexpr const char* kCancelled = "Cancelled.";
constexpr const char* kUnreadableRequest = "The request could not be read.";
constexpr const char* kClosedBeforeStart = "Quillmere was closed before this job ran.";
// How often the tool's waiting jobs are touched while another job renders.
constexpr auto kWaitingTouchInterval = std::chrono::seconds(2);
constexpr const char* kNoDesignImages = "No design images were found in the selection.";
constexpr const char* kNothingToImport = "Nothing to import: no files or folders were given.";
constexpr const char* kRenderFailed = "Render failed.";
constexpr const char* kImportFailed = "Import failed.";
constexpr auto kProgressPublishInterval = std::chrono::milliseconds(100);

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void log_failure(std::string_view event, const std::string& id, const std::string& error) {
  (void)append_debug_log(event, Json{{"jobId", id}, {"error", error}});
}

// The names of the sets, joined with ", ".
std::string set_names(const RenderTarget& target) {
  std::string names;
  for (const TemplateSetChoice& set : target.sets) {
    if (!names.empty()) names += ", ";
    names += set.name;
  }
  return names;
}

struct LoadedSettings {
  Json settings;
  std::vector<ExportFormatPreset> presets;
  std::string libraryRoot;
};

// A libraryRoot that is absent or not a string becomes an empty text, which is no failure here:
// the import and the render each report it as "library-root-missing".
Outcome<LoadedSettings> load_settings(const std::filesystem::path& app_data, unsigned cores) {
  auto settings = load_normalized_settings(app_data, cores);
  if (!settings) return Failure{settings.error()};
  auto presets = load_effective_presets(app_data);
  if (!presets) return Failure{presets.error()};
  // This refers into `settings`, so the root has to be read before the return below moves the
  // settings away.
  const Json& record = settings.value();
  std::string root = record.contains("libraryRoot") && record["libraryRoot"].is_string()
                         ? trim_white_space(record["libraryRoot"].get<std::string>())
                         : std::string();
  return LoadedSettings{std::move(settings).value(), std::move(presets).value(), std::move(root)};
}

std::string text_field(const Json& record, const char* key) {
  return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

// Runs `check` at once and then every `interval` on a thread of its own
// until stop() or destruction, whichever comes first.
class CancelPoll {
 public:
  CancelPoll(std::function<void()> check, std::chrono::milliseconds interval)
      : check_(std::move(check)), interval_(interval), thread_([this] { run(); }) {}
  ~CancelPoll() { stop(); }
  CancelPoll(const CancelPoll&) = delete;
  CancelPoll& operator=(const CancelPoll&) = delete;

  // Waits for a check that is under way, so once it returns the check will not run again and what
  // it refers to may go. It must not be called from within the check, where the thread would join
  // itself.
  void stop() {
    {
      std::lock_guard guard(lock_);
      stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(lock_);
    while (!stopped_) {
      lock.unlock();
      check_();
      lock.lock();
      wake_.wait_for(lock, interval_, [this] { return stopped_; });
    }
  }

  std::function<void()> check_;
  std::chrono::milliseconds interval_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopped_ = false;
  // Declared last and so built last: the thread starts in the initializer list and uses the lock,
  // the condition and the flag at once.
  std::thread thread_;
};

}  // namespace

// The job being run: what can stop it.
struct AutomationRunner::Running {
  std::string id;
  std::atomic<bool> cancelled{false};  // by the window or the command-line tool
};

AutomationRunner::AutomationRunner(AutomationEnvironment environment)
    : env_(std::move(environment)), batches_(env_.batch, kWindow) {
  thread_ = std::thread([this] { loop(); });
}

AutomationRunner::~AutomationRunner() {
  stop();
}

// Flags the running job, cancels its render and joins the thread; only then does this thread use
// app_data_. A call from the runner thread returns before the join. The tool's pending jobs end as
// Done with an error, and pending jobs from other sources stay Pending.
void AutomationRunner::stop() {
  {
    std::lock_guard guard(lock_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
    if (current_) current_->cancelled = true;
  }
  batches_.cancel();
  wake_.notify_all();
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
  // The tool's jobs that never ran are told so, rather than left waiting.
  std::vector<std::string> waiting;
  {
    std::lock_guard guard(lock_);
    for (const AutomationJob& job : jobs_)
      if (job.status == JobStatus::Pending && job.source == "cli") waiting.push_back(job.id);
  }
  app_data_ = env_.appData ? env_.appData() : std::filesystem::path();
  for (const std::string& id : waiting) end_with_error(id, {"render-failed", kClosedBeforeStart});
}

// Runs on the thread that calls drain() and on a render's poll thread, so it asks for the data
// folder itself instead of reading app_data_, which belongs to the runner thread.
void AutomationRunner::touch_waiting_cli_jobs() {
  std::vector<std::string> waiting;
  {
    std::lock_guard guard(lock_);
    for (const AutomationJob& job : jobs_)
      if (job.status == JobStatus::Pending && job.source == "cli") waiting.push_back(job.id);
  }
  if (waiting.empty()) return;
  const std::filesystem::path data = env_.appData ? env_.appData() : std::filesystem::path();
  for (const std::string& id : waiting)
    if (auto touched = touch_progress_file(data, id); !touched)
      log_failure("automation.progress-line-error", id, touched.error());
}

void AutomationRunner::drain() {
  std::vector<AutomationJobRequest> requests =
      env_.takeRequests ? env_.takeRequests() : std::vector<AutomationJobRequest>{};
  if (requests.empty()) return;
  {
    std::lock_guard guard(lock_);
    // Taken before the merge, whose new pending jobs would make it false; an empty list counts as
    // ended. Jobs that arrive while cancelled ones are still ending leave cancelling_ set and are
    // cancelled when their turn comes.
    const bool all_ended =
        std::all_of(jobs_.begin(), jobs_.end(), [](const AutomationJob& job) { return job.finished(); });
    if (merge_requests(jobs_, requests) == 0) return;
    if (all_ended) cancelling_ = false;
    // Each drain that changed the list moves the start back again: with the default 800 ms, drains
    // at 0, 300 and 600 ms start the run at 1400 ms.
    start_at_ = std::chrono::steady_clock::now() + env_.startDelay;
  }
  wake_.notify_all();
  touch_waiting_cli_jobs();
  publish(false);
}

// cancelling_ stays set until a drain finds all jobs ended, and run_job() ends every pending job
// it is given while the flag is set.
void AutomationRunner::cancel_all() {
  {
    std::lock_guard guard(lock_);
    cancelling_ = true;
    if (current_) current_->cancelled = true;
    // The pending jobs end at once rather than after the start delay.
    if (start_at_) start_at_ = std::chrono::steady_clock::now();
  }
  batches_.cancel();
  wake_.notify_all();
  publish(false);
}

Json AutomationRunner::snapshot() const {
  std::lock_guard guard(lock_);
  Json jobs = Json::array();
  for (const AutomationJob& job : jobs_) jobs.push_back(to_json(job));
  return {{"jobs", std::move(jobs)}, {"cancelling", cancelling_}};
}

void AutomationRunner::when_idle(std::function<void()> then) {
  std::unique_lock lock(lock_);
  if (idle_locked()) {
    lock.unlock();
    then();
    return;
  }
  idle_waiters_.push_back(std::move(then));
}

// A set start_at_ counts as busy even when no job is pending, because loop() still has a pass to
// make; that pass clears it and then calls the waiters.
bool AutomationRunner::idle_locked() const {
  return !running_ && !start_at_ && std::none_of(jobs_.begin(), jobs_.end(), [](const AutomationJob& job) {
    return job.status == JobStatus::Pending;
  });
}

// Takes the waiters out of the list before calling them, so each runs once and may call
// when_idle() again. The lock is free during the calls and held again on return, as loop()
// expects.
void AutomationRunner::notify_idle_locked(std::unique_lock<std::mutex>& lock) {
  if (!idle_locked() || idle_waiters_.empty()) return;
  auto waiters = std::exchange(idle_waiters_, {});
  lock.unlock();
  for (auto& waiter : waiters) waiter();
  lock.lock();
}

void AutomationRunner::loop() {
  std::unique_lock lock(lock_);
  while (!stopping_) {
    if (!start_at_) {
      wake_.wait(lock, [this] { return stopping_ || start_at_.has_value(); });
      continue;
    }
    if (std::chrono::steady_clock::now() < *start_at_) {
      wake_.wait_until(lock, *start_at_);
      continue;
    }
    // Cleared before the jobs run, so a value found during the pass comes from a newer drain. If
    // that time has passed, its jobs join this pass, and one more pass clears it.
    start_at_.reset();
    running_ = true;
    while (!stopping_) {
      // Requests drained meanwhile wait for their delay, so that a file
      // manager's launches still merge.
      if (start_at_ && std::chrono::steady_clock::now() < *start_at_) break;
      const auto next = std::find_if(jobs_.begin(), jobs_.end(),
                                     [](const AutomationJob& job) { return job.status == JobStatus::Pending; });
      if (next == jobs_.end()) break;
      // The id is copied because jobs_ can grow while the lock is released, which would leave
      // `next` dangling. run_job() must move the job out of Pending, or this loop would pick it
      // again and again.
      const std::string id = next->id;
      lock.unlock();
      run_job(id);
      lock.lock();
    }
    running_ = false;
    notify_idle_locked(lock);
  }
}

// `change` runs with lock_ held, so it must not call from_cli(), send_line() or publish(), which
// take the same lock. An unknown id changes and publishes nothing.
void AutomationRunner::update(const std::string& id, const std::function<void(AutomationJob&)>& change,
                              bool progress_only) {
  {
    std::lock_guard guard(lock_);
    const auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const AutomationJob& j) { return j.id == id; });
    if (job == jobs_.end()) return;
    change(*job);
  }
  publish(progress_only);
}

// publish_lock_ is taken before the snapshot, so an older list cannot be delivered after a newer
// one. It is still held during onJobsChanged, so that callback must not call drain() or
// cancel_all() on the same thread. snapshot() takes lock_, so callers must not hold it. A progress
// change within 100 ms of the last publication is dropped, not postponed; the update that ends a
// job is not progress-only and brings the final counts.
void AutomationRunner::publish(bool progress_only) {
  if (!env_.onJobsChanged) return;
  std::lock_guard order(publish_lock_);
  const auto now = std::chrono::steady_clock::now();
  if (progress_only && now - last_progress_publish_ < kProgressPublishInterval) return;
  last_progress_publish_ = now;
  env_.onJobsChanged(snapshot());
}

bool AutomationRunner::from_cli(const std::string& id) const {
  std::lock_guard guard(lock_);
  const auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const AutomationJob& j) { return j.id == id; });
  return job != jobs_.end() && job->source == "cli";
}

// Progress lines and the finish call are for the command-line tool only;
// their failures are logged and never stop the job.
void AutomationRunner::send_line(const std::string& id, const Json& line) {
  if (!from_cli(id)) return;
  if (auto sent = append_progress_line(app_data_, id, to_compact_json(line)); !sent)
    log_failure("automation.progress-line-error", id, sent.error());
}

void AutomationRunner::finish(const std::string& id, bool ok) {
  if (!from_cli(id)) return;
  if (auto finished = finish_job(app_data_, id, ok, now_ms()); !finished)
    log_failure("automation.finish-error", id, finished.error());
}

// Stores the error first, then sends the tool its error line and the finish call. Only the code
// "cancelled" gives the status Cancelled; any other gives Done with the error set. Counters and
// files already recorded are kept.
void AutomationRunner::end_with_error(const std::string& id, const JobError& error) {
  update(id, [&](AutomationJob& job) {
    job.status = error.code == "cancelled" ? JobStatus::Cancelled : JobStatus::Done;
    job.error = error;
    job.currentFile.clear();
    job.currentFilePercent = 0;
    job.finishedAt = now_ms();
  });
  send_line(id, error_line(error));
  finish(id, false);
}

// Settles whether the job runs under one hold of lock_, so a cancel either comes before and ends
// it unstarted, or comes after and finds it in current_. An exception from the import or render
// ends only this job.
void AutomationRunner::run_job(const std::string& id) {
  app_data_ = env_.appData ? env_.appData() : std::filesystem::path();
  Running running;
  running.id = id;
  std::optional<JobError> early;
  std::string kind;
  // The tool may have given up on the job while it waited.
  const auto marker = from_cli(id) ? is_job_cancelled(app_data_, id) : Outcome<bool>(false);
  const bool cancelled_by_tool = marker && marker.value();
  {
    std::lock_guard guard(lock_);
    const auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const AutomationJob& j) { return j.id == id; });
    if (job == jobs_.end()) return;
    kind = job->kind;
    if (cancelling_ || stopping_ || cancelled_by_tool) {
      early = JobError{"cancelled", kCancelledBeforeStart};
    } else {
      job->status = JobStatus::Running;
      job->startedAt = now_ms();
      if (job->error)
        early = JobError{job->error->code, job->error->message.empty() ? kUnreadableRequest : job->error->message};
      else if (job->paths.empty())
        early = JobError{"no-inputs", job->kind == "import" ? kNothingToImport : kNoDesignImages};
      else
        current_ = &running;
    }
  }
  if (early) {
    end_with_error(id, *early);
    return;
  }
  publish(false);
  try {
    if (kind == "import")
      run_import(id, running);
    else
      run_render(id, running);
  } catch (const std::exception& error) {
    end_with_error(id, {"render-failed", error.what()});
  } catch (...) {
    end_with_error(id, {"render-failed", kRenderFailed});
  }
  std::lock_guard guard(lock_);
  // current_ points at the local `running`, and cancel_all() and stop() write through it, so it is
  // cleared under the lock before `running` goes out of scope.
  current_ = nullptr;
}

void AutomationRunner::run_import(const std::string& id, Running& running) {
  auto settings = load_settings(app_data_, env_.cores);
  if (!settings) return end_with_error(id, {"render-failed", settings.error()});
  ImportRequest request;
  request.libraryRoot = settings.value().libraryRoot;
  {
    std::lock_guard guard(lock_);
    const auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const AutomationJob& j) { return j.id == id; });
    request.paths = job->paths;
    request.target = job->libraryTarget;
  }
  if (is_blank(request.libraryRoot)) return end_with_error(id, {"library-root-missing", kNoLibraryRoot});
  const bool cli = from_cli(id);

  std::size_t reported = 0;
  ImportHooks hooks;
  hooks.stopped = [&] {
    // A cancel is kept in running.cancelled, so the marker is looked up only until one is seen,
    // and only for the tool's jobs.
    if (cli && !running.cancelled) {
      auto marker = is_job_cancelled(app_data_, id);
      if (marker && marker.value()) running.cancelled = true;
    }
    return running.cancelled.load();
  };
  hooks.onStep = [&](const ImportStep& step) {
    // The first step sends the discovered line with the planned count, ahead of any file line; an
    // import without steps sends one with zero after it returns.
    if (reported++ == 0) send_line(id, discovered_line(step.planned));
    FileLine file{step.index, step.planned, step.item.sourcePath, std::nullopt, std::nullopt};
    send_line(id, start_file_line(file));
    if (step.copied) file.outputPath = step.copied.value();
    send_line(id, finish_file_line(file, static_cast<bool>(step.copied),
                                   step.copied ? std::nullopt : std::optional<std::string>(step.copied.error())));
    update(id, [&](AutomationJob& job) {
      job.total = step.planned;
      job.finishedCount = step.index;
      job.currentFile = step.item.name;
      job.currentFilePercent = 100;
      if (step.copied) {
        ++job.succeededCount;
        job.outputPaths.push_back(step.copied.value());
      } else {
        ++job.failedCount;
      }
    });
  };
  auto imported = automation::run_import(request, hooks);
  if (!imported) {
    // Only the error's text tells a missing library root from other failures, so both sides have
    // to use kNoLibraryRoot unchanged.
    const bool no_root = imported.error() == kNoLibraryRoot;
    return end_with_error(id, {no_root ? "library-root-missing" : "render-failed", imported.error()});
  }
  const ImportOutcome& outcome = imported.value();
  if (reported == 0) send_line(id, discovered_line(0));

  const bool cancelled = outcome.stopped || running.cancelled;
  AutomationJob finished;
  update(id, [&](AutomationJob& job) {
    job.files = outcome.present;
    job.files.insert(job.files.end(), outcome.copied.begin(), outcome.copied.end());
    job.failures = outcome.failures;
    for (JobFailure& failure : job.failures)
      if (failure.message.empty()) failure.message = kImportFailed;
    job.ignored = outcome.ignored;
    job.outputPaths.clear();
    for (const JobFileRecord& copied : outcome.copied) job.outputPaths.push_back(copied.outputPath);
    // The larger count wins, so the total does not fall below the steps already reported: 3
    // copied, 2 present and 1 failed give 6, even if only 4 steps were reported.
    const std::size_t total =
        std::max(outcome.copied.size() + outcome.present.size() + outcome.failures.size(), reported);
    job.total = total;
    job.finishedCount = total;
    job.succeededCount = outcome.copied.size();
    job.presentCount = outcome.present.size();
    job.failedCount = outcome.failures.size();
    job.currentFile.clear();
    job.currentFilePercent = 0;
    // A cancelled job keeps its status here and gets Cancelled from end_with_error() below, after
    // its files and counts are stored.
    if (!cancelled) {
      job.status = JobStatus::Done;
      job.finishedAt = now_ms();
    }
    finished = job;
  });
  if (env_.onLibraryChanged) env_.onLibraryChanged();
  if (cancelled) return end_with_error(id, {"cancelled", kCancelled});
  send_line(id, result_line(finished, false));
  finish(id, outcome.failures.empty());
}

void AutomationRunner::run_render(const std::string& id, Running& running) {
  auto loaded = load_settings(app_data_, env_.cores);
  if (!loaded) return end_with_error(id, {"render-failed", loaded.error()});
  const LoadedSettings& settings = loaded.value();
  if (settings.libraryRoot.empty()) return end_with_error(id, {"library-root-missing", kNoLibraryRoot});

  AutomationJob job;
  {
    std::lock_guard guard(lock_);
    job = *std::find_if(jobs_.begin(), jobs_.end(), [&](const AutomationJob& j) { return j.id == id; });
  }
  const std::string mockups = (std::filesystem::path(settings.libraryRoot) / std::string(kMockupsFolder)).string();
  auto sets = list_template_sets(mockups);
  if (!sets) return end_with_error(id, {"render-failed", sets.error()});
  // Filled only for a job that names a collection, so an unreadable collections file does not stop
  // renders of plain template sets. `library` points into it, so it has to stay in place until the
  // target is resolved.
  std::optional<collections::CollectionsFile> collections;
  if (job.collection) {
    auto text = read_library_collections(settings.libraryRoot);
    if (!text) return end_with_error(id, {"collections-unreadable", text.error()});
    auto parsed = collections::parse_collections(text.value().value_or(""));
    if (!parsed) return end_with_error(id, {"collections-unreadable", parsed.error()});
    collections = std::move(parsed).value();
  }
  const TargetLibrary library{mockups,
                              sets.value(),
                              collections ? &*collections : nullptr,
                              text_field(settings.settings, "defaultExportFormatId"),
                              text_field(settings.settings, "outputRoot"),
                              settings.presets};
  auto resolved = resolve_render_target(job, library);
  if (auto* error = std::get_if<JobError>(&resolved)) return end_with_error(id, *error);
  const RenderTarget target = std::get<RenderTarget>(std::move(resolved));

  std::vector<batch::RenderJob> jobs;
  std::size_t total = 0;
  // One render for each pair of input and set, leaving out sets without PSDs: 2 inputs with sets
  // of 3 and 0 PSDs give 2 renders and a total of 6. The joined designId tells the pairs apart.
  for (const std::string& input : job.paths)
    for (const TemplateSetChoice& set : target.sets) {
      if (set.psds.empty()) continue;
      batch::RenderJob render;
      render.designId = input + "::" + set.path;
      render.primaryDesignPath = input;
      render.selectedTemplateSetPath = set.path;
      render.templatePaths = set.psds;
      render.exportFormatId = target.formatId;
      total += set.psds.size();
      jobs.push_back(std::move(render));
    }
  update(id, [&](AutomationJob& j) {
    j.target = target;
    j.total = total;
  });
  send_line(id, discovered_line(total));
  if (total == 0)
    return end_with_error(id, {"no-inputs", "Mockup set \"" + set_names(target) + "\" has no PSD files."});

  const batch::BatchSettings render_settings = batch::batch_settings_from(settings.settings, env_.cores);
  std::mutex tracking_lock;
  RenderTracking tracking(jobs, total);

  // Cancellation: the window's Cancel, or the tool's cancel marker looked
  // at twice a second; meanwhile the tool's waiting jobs are touched.
  const bool cli = job.source == "cli";
  // `asked` takes the answer of batches_.cancel(), so a cancel answered with false is asked again
  // at the next check; once it is true, only the touching goes on. With the defaults of 500 ms and
  // 2 s, the waiting jobs are touched at about every fourth check.
  CancelPoll poll(
      [&, asked = false, touched = std::chrono::steady_clock::now()]() mutable {
        if (std::chrono::steady_clock::now() - touched >= kWaitingTouchInterval) {
          touch_waiting_cli_jobs();
          touched = std::chrono::steady_clock::now();
        }
        if (asked) return;
        if (cli && !running.cancelled) {
          auto marker = is_job_cancelled(app_data_, id);
          if (marker && marker.value()) running.cancelled = true;
        }
        if (running.cancelled) asked = batches_.cancel();
      },
      env_.cancelPoll);

  auto on_progress = [&](const batch::RenderProgress& report) {
    // Handles one report at a time, which keeps its lines together and the counters in step with
    // them. update() takes lock_ and publish_lock_ while this is held, so code holding either must
    // not wait for tracking_lock.
    std::lock_guard guard(tracking_lock);
    for (const Json& line : tracking.lines_for(report)) send_line(id, line);
    update(
        id,
        [&](AutomationJob& j) {
          j.currentFile = tracking.current_file();
          j.currentFilePercent = tracking.current_percent();
          j.finishedCount = tracking.finished();
          j.succeededCount = tracking.succeeded();
          j.failedCount = tracking.finished() - tracking.succeeded();
        },
        true);
  };
  Outcome<std::vector<batch::RenderJobResult>> results = Failure{"Render cancelled"};
  if (!running.cancelled)
    results = batches_.run_direct(jobs, settings.presets, render_settings, target.outputRoot, on_progress);
  poll.stop();

  if (!results && !running.cancelled) {
    if (env_.onGeneratedChanged) env_.onGeneratedChanged();
    return end_with_error(id, {"render-failed", results.error()});
  }

  // The outcome: every written file, and the failures matched to the PSDs
  // they belong to.
  std::map<std::string, const batch::RenderJob*> by_design;
  for (const batch::RenderJob& render : jobs) by_design[render.designId] = &render;
  std::vector<JobFileRecord> files;
  std::vector<JobFailure> failures;
  std::size_t planned_psds = 0;
  if (results) {
    for (const batch::RenderJobResult& result : results.value()) {
      const std::string input = result.job.primaryDesignPath;
      planned_psds += result.job.templatePaths.size();
      for (const batch::RenderedFileRecord& record : result.files)
        files.push_back({input, record.templatePath, record.outputPath, true, "", false});
      // Errors are matched by file name, not path, so `used` gives each PSD at most one: with
      // a/front.psd and b/front.psd, the first error for front.psd goes to a and the second to b.
      // An error that matches no unused PSD is kept without a template.
      std::vector<bool> used(result.job.templatePaths.size(), false);
      for (const batch::FileError& error : result.fileErrors) {
        std::optional<std::string> template_path;
        for (std::size_t i = 0; i < result.job.templatePaths.size(); ++i)
          if (!used[i] && batch::file_name_of(result.job.templatePaths[i]) == error.file) {
            used[i] = true;
            template_path = result.job.templatePaths[i];
            break;
          }
        failures.push_back({input, template_path, error.message.empty() ? kRenderFailed : error.message});
      }
      // A render can fail as a whole without naming a file; it then gets one failure with no
      // template, so that it still shows in the record.
      if (!result.success && result.fileErrors.empty())
        failures.push_back({input, std::nullopt, result.error.empty() ? kRenderFailed : result.error});
    }
  }
  // Read once, because a cancel may still arrive: the update and the ending below must agree on
  // whether the job is Done.
  const bool cancelled = running.cancelled;
  AutomationJob finished;
  update(id, [&](AutomationJob& j) {
    // Taking the largest count keeps the unsigned subtraction for failedCount from wrapping. With
    // 6 planned PSDs and 4 written files, 2 count as failed, and after a cancel that includes PSDs
    // that were never rendered.
    const std::size_t all = std::max({total, planned_psds, files.size()});
    j.files = files;
    j.failures = failures;
    j.outputPaths.clear();
    for (const JobFileRecord& file : files) j.outputPaths.push_back(file.outputPath);
    j.total = all;
    j.finishedCount = all;
    j.succeededCount = files.size();
    j.failedCount = all - files.size();
    j.currentFile.clear();
    j.currentFilePercent = 0;
    if (!cancelled) {
      j.status = JobStatus::Done;
      j.finishedAt = now_ms();
    }
    finished = j;
  });
  if (cancelled) {
    end_with_error(id, {"cancelled", kCancelled});
  } else {
    send_line(id, result_line(finished, false));
    finish(id, finished.failedCount == 0);
  }
  if (env_.onGeneratedChanged) env_.onGeneratedChanged();
}

}  // namespace quillmere::automation
