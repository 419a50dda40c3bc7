/*
 * Builds the shared parts of the application and governs how long each one lives. Construction
 * ties batches and automation to the engine, the template cache and the event hub; start() adds
 * the windows and services and lets the bridge answer. Setup and second launches both work on
 * those services, so they need a start() that succeeded. stop() takes the parts down so that
 * running work never loses what it uses.
 */
#include "shell/desktop_wiring.hpp"

#include "core/app_data_dir.hpp"
#include "core/hardware_threads.hpp"
#include "core/secure_token.hpp"
#include "shell/bridge/frontend_assets.hpp"
#include "shell/commands/shell_commands.hpp"
#include "shell/second_launch.hpp"
#include "shell/startup_setup.hpp"

namespace quillmere::shell {

DesktopWiring::DesktopWiring(std::unique_ptr<TaskRunner> command_thread)
    : engine_(std::make_unique<engine::EngineContext>(hardware_threads())),
      batches_([this] {
        // A data folder that cannot be found becomes an empty path instead of failing the
        // construction.
        auto app_data = app_data_dir();
        return batch::BatchEnvironment{*engine_, templates_, app_data ? app_data.value() : std::filesystem::path(),
                                       batches_.previews(),
                                       [this] { events_.emit_all("generated-files-changed", nullptr); }};
      }),
      automation_([this] {
        // Unlike the function given to batches_, this one is called on the spot, so it may read
        // only members declared before automation_. Moving engine_, templates_ or batches_ below
        // it would hand out unbuilt objects.
        auto app_data = app_data_dir();
        const std::filesystem::path data = app_data ? app_data.value() : std::filesystem::path();
        automation::AutomationEnvironment environment{
            [data] { return data; },
            hardware_threads(),
            batch::BatchEnvironment{*engine_, templates_, app_data ? app_data.value() : std::filesystem::path(),
                                    batches_.previews(),
                                    [this] { events_.emit_all("generated-files-changed", nullptr); }},
            [this] { return pending_.take_jobs(); },
            [this](const Json& snapshot) { events_.emit_all("automation-jobs-changed", snapshot); },
            [this] { events_.emit_all("automation-library-changed", nullptr); },
            [this] { events_.emit_all("automation-generated-changed", nullptr); }};
        return environment;
      }()),
      command_thread_(std::move(command_thread)),
      dispatcher_(registry_, *command_thread_, background_),
      bridge_(dispatcher_, events_, make_secure_token(), find_frontend_assets()) {
  bridge_.serve_previews(batches_.previews());
}

DesktopWiring::~DesktopWiring() {
  stop();
}

Outcome<void> DesktopWiring::start(const MakeWindowHost& make_windows) {
  // Bound first: the windows need the page address. Nothing is answered
  // until the commands are registered and serve() runs.
  if (auto bound = bridge_.bind(); !bound) return Failure{bound.error()};
  windows_ = make_windows(bridge_, events_);
  // Held in an optional because the services need the window host, which does not exist before
  // this point.
  services_.emplace(ShellServices{*command_thread_, background_, *windows_, events_, pending_, opener_, *engine_,
                                  templates_, batches_, automation_});
  register_all_commands(registry_, *services_);
  bridge_.serve();
  return {};
}

void DesktopWiring::post_setup(const LaunchRequest& request, std::function<void(Outcome<void>)> done) {
  // The request is copied into the task, which may run after the caller's own is gone.
  command_thread_->post([this, request, done = std::move(done)] { done(run_setup(request, *services_)); });
}

void DesktopWiring::listen_for_second_launches(const std::filesystem::path& socket) {
  listener_ = std::make_unique<SingleInstanceListener>(
      socket, [this](std::vector<std::string> args) { handle_second_instance(*services_, args); });
}

void DesktopWiring::stop_listening() {
  std::lock_guard guard(listener_lock_);
  // The listener is only told to finish; stop() destroys it. Without one, this does nothing.
  if (listener_) listener_->stop_after_pending();
}

void DesktopWiring::stop() {
  {
    // Headless mode may be stopping the listener from the runner's thread.
    std::lock_guard guard(listener_lock_);
    // Goes first because its callback uses services_. On a repeated stop() it is already null.
    listener_.reset();
  }
  automation_.stop();
  batches_.stop();
  command_thread_->stop();
  bridge_.stop();
  background_.stop();
  engine_.reset();
}

}  // namespace quillmere::shell
