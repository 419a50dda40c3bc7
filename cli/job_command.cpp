/*
 * Runs one job through the application from start to exit status. It checks the limits, the data
 * folder, the job and the executable before writing the job file, so a run refused by those checks
 * leaves no file behind. It then starts the application on that file and follows the job, passing
 * progress lines to the display and, on request, to standard output. The final report is JSON or a
 * text summary, and the job id ties together the job, progress, finished and cancel files.
 */
#include "cli/job_command.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "cli/app_process.hpp"
#include "cli/cli_output.hpp"
#include "cli/interrupts.hpp"
#include "cli/job_follower.hpp"
#include "cli/job_submission.hpp"
#include "cli/progress_display.hpp"
#include "cli/run_report.hpp"
#include "cli/wait_limits.hpp"
#include "core/app_data_dir.hpp"
#include "core/automation/automation_paths.hpp"

namespace quillmere::cli {
namespace fs = std::filesystem;
namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Only the exact value "1" keeps the files; "true" or "yes" does not.
bool keep_job_files() {
  const char* keep = std::getenv("QUILLMERE_KEEP_JOB_FILES");
  return keep && std::string(keep) == "1";
}

void remove_job_files(const fs::path& data_dir, const std::string& id) {
  for (const fs::path& path :
       {automation::job_file_path(data_dir, id), automation::progress_file_path(data_dir, id),
        automation::finished_marker_path(data_dir, id), automation::cancel_marker_path(data_dir, id)}) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

}  // namespace

int run_job_command(const CommandLine& line) {
  const long pid = static_cast<long>(::getpid());
  const std::string id = new_job_id(now_ms(), pid);
  // With --json even an early failure prints a full job report with the id and a null result, so a
  // script can always parse the output.
  const auto fail = [&](const CliError& error) {
    if (!line.json) return report_failure(error, false);
    print_json(job_report(id, FollowedJob{exit_code_for(error.code), error, nullptr}));
    return exit_code_for(error.code);
  };
  const auto limits = wait_limits_from_environment();
  if (!limits) return fail(limits.error());
  const auto data_dir = app_data_dir();
  if (!data_dir) return fail({"render-failed", data_dir.error()});

  auto job = build_job_file(line, id, now_ms(), pid);
  if (!job) return fail(job.error());
  const auto executable = resolve_app_executable();
  if (!executable) return fail(executable.error());
  const auto job_path = write_job_file(data_dir.value(), job.value());
  if (!job_path) return fail(job_path.error());

  // Installed before the application starts, so a Ctrl+C during the start is already counted when
  // following begins.
  install_interrupt_handlers(automation::cancel_marker_path(data_dir.value(), id).string());
  auto app = AppProcess::start(executable.value(), job_path.value());
  if (!app) return fail(app.error());

  // Progress is drawn on stderr, which keeps stdout free for the report and the raw progress
  // lines.
  ProgressDisplay display(stderr, ::isatty(STDERR_FILENO) == 1);
  FollowSettings settings;
  settings.data_dir = data_dir.value();
  settings.id = id;
  settings.limits = limits.value();
  settings.app = app.value();
  settings.interrupts = interrupt_count;
  settings.on_line = [&](const std::string& text, const Json& parsed) {
    if (line.progress_json) std::cout << text << "\n" << std::flush;
    display.show(parsed);
  };
  settings.on_poll = [&] { display.tick(); };
  const FollowedJob followed = follow_job(settings);
  display.finish();

  if (line.json) {
    print_json(job_report(id, followed));
  } else {
    if (followed.result.is_object()) std::cout << human_summary(job.value()["kind"], followed.result) << std::flush;
    if (followed.error) std::cerr << error_line(*followed.error) << "\n";
  }
  // Files of a failed or cancelled job stay on disk.
  if (followed.exit_code == 0 && !keep_job_files()) remove_job_files(data_dir.value(), id);
  return followed.exit_code;
}

}  // namespace quillmere::cli
