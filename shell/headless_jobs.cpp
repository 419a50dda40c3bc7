#include "shell/headless_jobs.hpp"

namespace quillmere::shell {

void run_headless_jobs(ShellServices& services, std::function<void()> stop_forwarding,
                       std::function<void(Outcome<void>)> done) {
  services.automation.drain();
  services.automation.when_idle([&services, stop_forwarding = std::move(stop_forwarding), done = std::move(done)] {
    stop_forwarding();
    // The listener handled every launch that had connected and posted its
    // queueing before it stopped; this runs after them.
    services.command_thread.post([&services, done] {
      services.automation.drain();
      services.automation.when_idle([done] { done({}); });
    });
  });
}

}  // namespace quillmere::shell
