#pragma once

#include "core/pending_automation.hpp"
#include "shell/background_runtime.hpp"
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
};

}  // namespace quillmere::shell
