#include "shell/headless_jobs.hpp"

#include <string>

namespace quillmere::shell {

void run_headless_jobs(ShellServices& services, std::function<void(Outcome<void>)> done) {
  const auto jobs = services.pending.take_jobs();
  if (jobs.empty()) return done({});
  done(Failure{std::to_string(jobs.size()) + " queued job(s) cannot run: jobs run only in the automation window"});
}

}  // namespace quillmere::shell
