#include "shell/desktop_wiring.hpp"

#include "core/hardware_threads.hpp"
#include "core/secure_token.hpp"
#include "shell/bridge/frontend_assets.hpp"
#include "shell/commands/shell_commands.hpp"
#include "shell/startup_setup.hpp"

namespace quillmere::shell {

DesktopWiring::DesktopWiring(std::unique_ptr<TaskRunner> command_thread)
    : engine_(std::make_unique<engine::EngineContext>(hardware_threads())),
      command_thread_(std::move(command_thread)),
      dispatcher_(registry_, *command_thread_, background_),
      bridge_(dispatcher_, events_, make_secure_token(), find_frontend_assets()) {}

DesktopWiring::~DesktopWiring() {
  stop();
}

Outcome<void> DesktopWiring::start(const MakeWindowHost& make_windows) {
  // Bound first: the windows need the page address. Nothing is answered
  // until the commands are registered and serve() runs.
  if (auto bound = bridge_.bind(); !bound) return Failure{bound.error()};
  windows_ = make_windows(bridge_, events_);
  services_.emplace(
      ShellServices{*command_thread_, background_, *windows_, events_, pending_, opener_, *engine_, templates_});
  register_all_commands(registry_, *services_);
  bridge_.serve();
  return {};
}

void DesktopWiring::post_setup(const LaunchRequest& request, std::function<void(Outcome<void>)> done) {
  command_thread_->post([this, request, done = std::move(done)] { done(run_setup(request, *services_)); });
}

void DesktopWiring::stop() {
  command_thread_->stop();
  bridge_.stop();
  background_.stop();
  engine_.reset();
}

}  // namespace quillmere::shell
