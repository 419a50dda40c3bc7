#pragma once

#include <functional>

#include "core/outcome.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// Headless job mode's work, started on the command thread once setup has
// queued the launch's jobs: runs the queued automation jobs without a window
// on the process's engine, then calls `done` once, from any thread, when the
// queue is empty; with the reason when the jobs could not be run.
//
// The automation runner plugs in here. Until it does, an empty queue is done
// at once and queued jobs are refused.
void run_headless_jobs(ShellServices& services, std::function<void(Outcome<void>)> done);

}  // namespace quillmere::shell
