#pragma once

#include "core/automation/automation_runner.hpp"
#include "core/pending_automation.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/pipeline/template_cache.hpp"
#include "shell/background_runtime.hpp"
#include "shell/batch_service.hpp"
#include "shell/event_hub.hpp"
#include "shell/opener.hpp"
#include "shell/task_runner.hpp"
#include "shell/windows/window_host.hpp"

namespace quillmere::shell {

// What the commands reach: the process-wide state and services, created once
// at start-up and living as long as the process.
struct ShellServices {
  TaskRunner& command_thread;  // the user-interface thread when windows are shown
  BackgroundRuntime& background;
  WindowHost& windows;
  EventHub& events;
  PendingAutomation& pending;
  Opener& opener;
  // The process's one engine: every render and scan runs on its threads, so
  // the engine never keeps more threads busy than the machine has.
  engine::EngineContext& engine;
  // Templates prepared once and reused by every render of the process.
  engine::TemplateCache& templates;
  // Render batches, one runner per window.
  BatchService& batches;
  // Automation jobs from the command-line tool and the file manager.
  automation::AutomationRunner& automation;
};

}  // namespace quillmere::shell
