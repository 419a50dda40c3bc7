#pragma once

#include <memory>
#include <string>

#include "core/hardware_threads.hpp"
#include "core/pending_automation.hpp"
#include "core/secure_token.hpp"
#include "shell/background_runtime.hpp"
#include "shell/bridge/http_bridge.hpp"
#include "shell/commands/shell_commands.hpp"
#include "shell/dedicated_command_thread.hpp"
#include "shell/dispatcher.hpp"
#include "shell/system_opener.hpp"
#include "shell/windows/window_host.hpp"

namespace quillmere::bench {

// The shell as serve mode runs it (every command, the bridge on a loopback
// port), inside the benchmark's own process.
struct InProcessShell {
  InProcessShell() {
    shell::register_all_commands(registry, services);
    port = bridge.start().value();
  }
  ~InProcessShell() { bridge.stop(); }

  PendingAutomation pending;
  shell::SystemOpener opener;
  shell::EventHub events;
  // Before the runners that may submit to it, so it ends after they stop.
  engine::TemplateCache templates;
  engine::EngineContext engine{hardware_threads()};
  shell::NoWindowHost windows;
  shell::DedicatedCommandThread command_thread;
  shell::BackgroundRuntime background{2};
  shell::BatchService batches{[this] {
    return batch::BatchEnvironment{engine, templates, {}, batches.previews(), {}};
  }};
  automation::AutomationRunner automation{automation::AutomationEnvironment{
      [] { return std::filesystem::path(); }, 1, batch::BatchEnvironment{engine, templates, {}, batches.previews(), {}},
      [this] { return pending.take_jobs(); }, nullptr, nullptr, nullptr}};
  shell::ShellServices services{command_thread, background, windows,   events,  pending,
                                opener,         engine,     templates, batches, automation};
  shell::CommandRegistry registry;
  shell::Dispatcher dispatcher{registry, command_thread, background};
  std::string token = make_secure_token();
  shell::HttpBridge bridge{dispatcher, events, token, std::nullopt};
  int port = 0;
};

}  // namespace quillmere::bench
