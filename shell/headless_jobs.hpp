#pragma once

#include <functional>

#include "core/outcome.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// Headless job mode's work, started on the command thread once setup has
// queued the launch's jobs: the automation runner takes them (and every job
// a second launch forwards meanwhile) and runs them on the process's engine.
// Once nothing is pending or running, `stop_forwarding` ends the
// single-instance listener, the jobs the last forwarded launches queued are
// taken and run, and then `done` is called once, from any thread.
void run_headless_jobs(ShellServices& services, std::function<void()> stop_forwarding,
                       std::function<void(Outcome<void>)> done);

}  // namespace quillmere::shell
