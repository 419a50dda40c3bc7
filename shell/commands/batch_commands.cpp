#include <chrono>
#include <map>
#include <memory>

#include "core/batch/batch_plan.hpp"
#include "core/batch/selection_json.hpp"
#include "core/hardware_threads.hpp"
#include "core/settings/export_presets.hpp"
#include "core/settings/settings_loading.hpp"
#include "shell/batch_service.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/batch_commands.hpp"
#include "shell/commands/command_results.hpp"

namespace quillmere::shell {
namespace {

using namespace results;
namespace fs = std::filesystem;

// Events of a staged batch, sent to the window that started it.
batch::StagedHandlers events_for(EventHub& events, const std::string& window) {
  batch::StagedHandlers handlers;
  handlers.onItems = [&events, window](const std::vector<batch::PendingItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) list.push_back(Json{{"id", item.id}, {"name", item.name}});
    events.emit_to(window, "render-batch-items", Json{{"items", std::move(list)}});
  };
  handlers.onStage = [&events, window](std::string_view stage) {
    events.emit_to(window, "render-batch-stage", Json{{"stage", std::string(stage)}});
  };
  handlers.onPreview = [&events, window](const batch::PreviewItem& item) {
    events.emit_to(window, "render-batch-preview",
                   Json{{"itemId", item.itemId},
                        {"designId", item.designId},
                        {"templateSetPath", item.templateSetPath},
                        {"templatePath", item.templatePath},
                        {"templateName", item.templateName},
                        {"outputName", item.outputName},
                        {"url", item.url},
                        {"width", item.width},
                        {"height", item.height}});
  };
  handlers.onWriteStart = [&events, window](const std::string& item) {
    events.emit_to(window, "render-batch-write-start", Json{{"itemId", item}});
  };
  handlers.onWritten = [&events, window](const std::string& item, const batch::RenderedFileRecord& record) {
    events.emit_to(window, "render-batch-written", Json{{"itemId", item}, {"record", batch::to_json(record)}});
  };
  handlers.onItemFailed = [&events, window](const std::string& item, const std::string& message) {
    events.emit_to(window, "render-batch-item-failed", Json{{"itemId", item}, {"message", message}});
  };
  // A job's progress moves many times per image: every stage change and
  // every completed image is sent, and within a stage at most ten updates a
  // second.
  struct Sent {
    std::string stage;
    std::size_t completed = 0;
    std::chrono::steady_clock::time_point at;
  };
  handlers.onProgress =
      [&events, window, sent = std::make_shared<std::map<std::string, Sent>>()](const batch::RenderProgress& progress) {
        const auto now = std::chrono::steady_clock::now();
        Sent& last = (*sent)[progress.designId];
        if (last.stage == progress.stage && last.completed == progress.completedFiles &&
            now - last.at < std::chrono::milliseconds(100))
          return;
        last = {progress.stage, progress.completedFiles, now};
        events.emit_to(window, "render-batch-progress", batch::to_json(progress));
      };
  return handlers;
}

// The presets of a batch: the one the user chose with its unsaved edits,
// else the stored list.
Outcome<std::vector<ExportFormatPreset>> presets_for(const Json& chosen, const fs::path& app_data) {
  if (chosen.is_object()) {
    auto presets = normalize_export_presets(Json::array({chosen}));
    if (presets.empty()) return Failure{"Export format is missing."};
    return presets;
  }
  return load_effective_presets(app_data);
}

Result start_render_batch(ShellServices& services, const CommandArgs& args) {
  return with_app_data([&](const fs::path& app_data) -> Result {
    auto selection = batch::selection_from_json(args.value("selection"));
    if (!selection) return Failure{selection.error()};
    const unsigned cores = hardware_threads();
    auto settings = load_normalized_settings(app_data, cores);
    if (!settings) return Failure{settings.error()};
    auto presets = presets_for(args.value("preset"), app_data);
    if (!presets) return Failure{presets.error()};
    const batch::BatchSettings batch_settings = batch::batch_settings_from(settings.value(), cores);
    if (auto refused = batch::plan_check(selection.value(), batch_settings.outputRoot)) return Failure{*refused};

    const std::string window = args.text("window");
    const std::string planned = batch::planned_image_count(selection.value());
    auto plan = std::make_shared<batch::BatchPlan>(std::move(selection.value()));
    batch::BatchRunner& runner = services.batches.runner(window);
    EventHub& events = services.events;
    const bool started = services.batches.start(
        window, [&runner, &events, window, plan, presets = std::move(presets.value()), batch_settings] {
          const auto outcome = runner.run_staged([plan](std::size_t max_jobs) { return plan->next_chunk(max_jobs); },
                                                 presets, batch_settings, events_for(events, window));
          // Sent once the window may start its next batch.
          return [&events, window, outcome] {
            Json finished = Json::object();
            if (!outcome) {
              finished["error"] = outcome.error();
            } else {
              Json list = Json::array();
              for (const auto& result : outcome.value().results) list.push_back(batch::to_json(result));
              finished["results"] = std::move(list);
              if (!outcome.value().error.empty()) finished["error"] = outcome.value().error;
            }
            events.emit_to(window, "render-batch-finished", finished);
          };
        });
    if (!started) return Failure{batch::kRenderAlreadyRunning};
    return json(Json{{"plannedImages", planned}});
  });
}

}  // namespace

void register_batch_commands(CommandRegistry& registry, ShellServices& services) {
  registry.add({"start_render_batch",
                {{"window", ArgType::Text}, {"selection", ArgType::Object}, {"preset", ArgType::Any}},
                RunOn::CommandThread,
                [&services](const CommandArgs& args) { return start_render_batch(services, args); }});
  using Control = bool (batch::BatchRunner::*)();
  const std::pair<const char*, Control> controls[] = {{"pause_render_batch", &batch::BatchRunner::pause},
                                                      {"resume_render_batch", &batch::BatchRunner::resume},
                                                      {"cancel_render_batch", &batch::BatchRunner::cancel}};
  for (const auto& [name, control] : controls) {
    registry.add(
        {name, {{"window", ArgType::Text}}, RunOn::CommandThread, [&services, control](const CommandArgs& args) {
           return json((services.batches.runner(args.text("window")).*control)());
         }});
  }
  registry.add({"drop_render_item",
                {{"window", ArgType::Text}, {"itemId", ArgType::Text}},
                RunOn::CommandThread,
                [&services](const CommandArgs& args) {
                  services.batches.runner(args.text("window")).drop(args.text("itemId"));
                  return null_result();
                }});
  registry.add({"release_render_previews",
                {{"window", ArgType::Text}},
                RunOn::CommandThread,
                [&services](const CommandArgs& args) {
                  services.batches.runner(args.text("window")).release_previews();
                  return null_result();
                }});
}

}  // namespace quillmere::shell
