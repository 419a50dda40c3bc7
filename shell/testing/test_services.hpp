#pragma once

#include "core/app_data_dir.hpp"
#include "core/pending_automation.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/pipeline/template_cache.hpp"
#include "shell/background_runtime.hpp"
#include "shell/batch_service.hpp"
#include "shell/command_registry.hpp"
#include "shell/dedicated_command_thread.hpp"
#include "shell/dispatcher.hpp"
#include "shell/event_hub.hpp"
#include "shell/opener.hpp"
#include "shell/shell_services.hpp"
#include "shell/testing/recording_window_host.hpp"

namespace quillmere::shell::testing {

// Hands nothing to the system.
class NullOpener final : public Opener {
 public:
  Outcome<void> open_url(const std::string&) override { return {}; }
  Outcome<void> open_path(const std::string&) override { return {}; }
  Outcome<void> reveal_path(const std::string&) override { return {}; }
};

// The shell's services over real parts for command tests: windows that
// record what they were asked, a dedicated command thread, one background
// thread, a one-thread engine, and the test's opener; commands registered
// in `registry` answer through `dispatcher`.
template <class OpenerType = NullOpener>
struct TestServices {
  OpenerType opener;
  RecordingWindowHost windows;
  EventHub events;
  PendingAutomation pending;
  DedicatedCommandThread command_thread;
  BackgroundRuntime background{1};
  engine::EngineContext engine{1};
  engine::TemplateCache templates;
  BatchService batches{[this] { return batch::BatchEnvironment{engine, templates, {}, batches.previews(), {}}; }};
  // Takes the jobs queued through the services; they never start by
  // themselves (a test runs jobs through the runner's own tests).
  automation::AutomationRunner automation{automation::AutomationEnvironment{
      [] {
        auto dir = app_data_dir();
        return dir ? dir.value() : std::filesystem::path();
      },
      1, batch::BatchEnvironment{engine, templates, {}, batches.previews(), {}}, [this] { return pending.take_jobs(); },
      [this](const Json& snapshot) { events.emit_all("automation-jobs-changed", snapshot); }, nullptr, nullptr,
      std::chrono::hours(24)}};
  ShellServices services{command_thread, background, windows,   events,  pending,
                         opener,         engine,     templates, batches, automation};
  CommandRegistry registry;
  Dispatcher dispatcher{registry, command_thread, background};
};

}  // namespace quillmere::shell::testing
