#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/outcome.hpp"
#include "core/pending_automation.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/pipeline/template_cache.hpp"
#include "shell/background_runtime.hpp"
#include "shell/bridge/http_bridge.hpp"
#include "shell/command_registry.hpp"
#include "shell/dispatcher.hpp"
#include "shell/event_hub.hpp"
#include "shell/launch_request.hpp"
#include "shell/shell_services.hpp"
#include "shell/single_instance_listener.hpp"
#include "shell/system_opener.hpp"
#include "shell/task_runner.hpp"
#include "shell/windows/window_host.hpp"

namespace quillmere::shell {

// The running application, wired the same way in every start mode; a mode
// brings only its command thread and its window host.
//
// Built in this order: the engine context (sized by hardware_threads()) and
// the template cache, the pending-automation queues, the opener, the event
// hub, the background runtime, the command registry, the dispatcher and the
// bridge. start() binds the bridge, creates the window host (windows need
// the bridge's address), builds the services, registers every command and
// only then serves; post_setup() runs the setup on the command thread.
//
// stop() first ends the single-instance listener (no forwarded launch is
// taken after that), then cancels the running batches and waits for them,
// then stops everything that can submit engine work (the command thread,
// the bridge, the background runtime), then ends the engine context, which
// waits for its running tasks while everything they reach still lives.
class DesktopWiring {
 public:
  using MakeWindowHost = std::function<std::unique_ptr<WindowHost>(const HttpBridge& bridge, EventHub& events)>;

  explicit DesktopWiring(std::unique_ptr<TaskRunner> command_thread);
  ~DesktopWiring();  // stop()
  DesktopWiring(const DesktopWiring&) = delete;
  DesktopWiring& operator=(const DesktopWiring&) = delete;

  // Fails with the bridge's text when it cannot listen.
  Outcome<void> start(const MakeWindowHost& make_windows);

  // Runs the launch request's setup on the command thread and hands its
  // outcome to `done` there. After start().
  void post_setup(const LaunchRequest& request, std::function<void(Outcome<void>)> done);

  // Serves second launches at the single-instance socket for the rest of
  // the run: each forwarded command line is handled as a second instance
  // (handle_second_instance). After start(); only in the process that
  // acquired the single instance.
  void listen_for_second_launches(const std::filesystem::path& socket);

  // Stops the single-instance listener after handling the launches that
  // have already connected; a later launch finds no socket and starts on
  // its own.
  void stop_listening();

  // Stops the single-instance listener, the automation runner, the command
  // thread, the bridge and the background runtime, then the engine. Safe to
  // call more than once.
  void stop();

  // What the commands reach; from start() until stop().
  ShellServices& services() { return *services_; }
  const HttpBridge& bridge() const { return bridge_; }

 private:
  std::unique_ptr<engine::EngineContext> engine_;  // ended by stop()
  engine::TemplateCache templates_;
  PendingAutomation pending_;
  SystemOpener opener_;
  EventHub events_;
  BatchService batches_;
  automation::AutomationRunner automation_;
  BackgroundRuntime background_;
  CommandRegistry registry_;
  std::unique_ptr<TaskRunner> command_thread_;
  Dispatcher dispatcher_;
  HttpBridge bridge_;
  std::unique_ptr<WindowHost> windows_;
  std::optional<ShellServices> services_;
  std::mutex listener_lock_;
  std::unique_ptr<SingleInstanceListener> listener_;  // reaches services_
};

}  // namespace quillmere::shell
