/*
 * Starts the wiring on a dedicated command thread, waits for setup, then blocks until a
 * ProcessStop supplies the exit status. Serve mode only announces its address; headless job mode
 * also posts its work to the command thread, and that work finishes the stop.
 */
#include "shell/windowless_run.hpp"

#include <future>
#include <iostream>

#include "shell/dedicated_command_thread.hpp"
#include "shell/desktop_wiring.hpp"
#include "shell/headless_jobs.hpp"
#include "shell/process_stop.hpp"
#include "shell/start_failure.hpp"

namespace quillmere::shell {

int run_without_windows(StartMode mode, const LaunchRequest& request,
                        const std::optional<std::filesystem::path>& single_instance_socket) {
  ProcessStop stop;  // outlives the wiring, whose threads may finish it
  DesktopWiring wiring(std::make_unique<DedicatedCommandThread>());
  auto started = wiring.start([](const HttpBridge&, EventHub&) { return std::make_unique<NoWindowHost>(); });
  if (!started) return fail_start(started.error());

  std::promise<Outcome<void>> setup_done;
  // The callback refers to a local promise, which is sound because the get() below blocks until it
  // has been fulfilled.
  wiring.post_setup(request, [&setup_done](Outcome<void> setup) { setup_done.set_value(std::move(setup)); });
  if (single_instance_socket) wiring.listen_for_second_launches(*single_instance_socket);
  if (auto setup = setup_done.get_future().get(); !setup) return fail_start(setup.error());

  // Printed after setup has succeeded; std::endl flushes, so a reader on a pipe gets the line at
  // once.
  if (mode == StartMode::Serve) std::cout << "Quillmere is serving at " << wiring.bridge().launch_url() << std::endl;
  if (mode == StartMode::HeadlessJobs) {
    ShellServices& services = wiring.services();
    // The captured references stay valid because this function waits below until the stop is
    // finished.
    services.command_thread.post([&services, &stop, &wiring] {
      run_headless_jobs(
          services, [&wiring] { wiring.stop_listening(); },
          [&stop](Outcome<void> ran) { stop.finish(ran ? 0 : fail_start(ran.error())); });
    });
  }

  const int exit_status = stop.wait();
  wiring.stop();
  return exit_status;
}

}  // namespace quillmere::shell
