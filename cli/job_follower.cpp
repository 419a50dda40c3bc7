/*
 * Polls a job's progress file until a line, a marker file, a process exit or a deadline settles
 * how the job ended. Each round of follow_job first extends the deadline from the file's
 * modification time and its new lines, then looks at interrupts, the started application's exit
 * and last the deadline, so an ending line read in a round settles the job before a timeout is
 * considered. The only file written here is the cancel marker.
 */
#include "cli/job_follower.hpp"

#include <fstream>
#include <thread>

#include "cli/progress_lines.hpp"
#include "core/automation/automation_paths.hpp"

namespace quillmere::cli {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace {

// The error_code overload does not throw; a failed lookup counts as absent, so the polling callers
// simply try again.
bool file_present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// The progress file's modification time; the application touches the file
// of a job it holds while the job waits in its queue.
std::optional<fs::file_time_type> modified(const fs::path& path) {
  // A file that is not there yet gives nullopt instead of an exception, so polling can start
  // before the first write.
  std::error_code error;
  const auto time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return time;
}

// Parses without exceptions. Broken text and valid JSON that is no object, such as 42 or [1], both
// become null, so callers meet either an object or null.
Json parse_line(const std::string& line) {
  Json parsed = Json::parse(line, nullptr, false);
  return parsed.is_discarded() || !parsed.is_object() ? Json(nullptr) : parsed;
}

std::string text_field(const Json& object, const char* key, const std::string& fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

bool flag_field(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The job's end as told by a "result" or "error" line; nothing for other lines.
std::optional<FollowedJob> ending_of(const Json& line) {
  if (!line.is_object()) return std::nullopt;
  const std::string type = text_field(line, "type", "");
  if (type == "result") {
    FollowedJob ended;
    ended.result = line;
    // Looked at before "ok": a line with "ok":false and "cancelled":true must exit 130, not 1.
    if (flag_field(line, "cancelled")) {
      ended.exit_code = 130;
      ended.error = CliError{"cancelled", "Cancelled."};
    } else {
      ended.exit_code = flag_field(line, "ok") ? 0 : 1;
    }
    return ended;
  }
  if (type == "error") {
    FollowedJob ended;
    // A missing or non-string code falls back to "render-failed", and the exit code is then
    // derived from whichever code was chosen.
    ended.error = CliError{text_field(line, "code", "render-failed"), text_field(line, "message", "")};
    ended.exit_code = exit_code_for(ended.error->code);
    return ended;
  }
  return std::nullopt;
}

// Returns in silence whether the file came or the limit passed; the caller goes on either way.
void wait_for_file(const fs::path& path, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
  const auto until = Clock::now() + limit;
  while (!file_present(path) && Clock::now() < until) std::this_thread::sleep_for(step);
}

std::string milliseconds_text(long ms) {
  return std::to_string(ms) + " ms";
}

}  // namespace

FollowedJob follow_job(const FollowSettings& settings) {
  ProgressLineReader reader(automation::progress_file_path(settings.data_dir, settings.id));
  const fs::path finished = automation::finished_marker_path(settings.data_dir, settings.id);
  const fs::path cancel = automation::cancel_marker_path(settings.data_dir, settings.id);

  const fs::path progress = automation::progress_file_path(settings.data_dir, settings.id);
  // Starts with the first-line limit; the first touch or line replaces it with the idle limit.
  auto deadline = Clock::now() + std::chrono::milliseconds(settings.limits.first_line_ms);
  bool any_line = false;
  // The last modification time seen. Holding a value also means the progress file has existed,
  // which rules out a launch failure below.
  std::optional<fs::file_time_type> touched;
  std::optional<Clock::time_point> cancel_asked;
  // A job given up on is cancelled, so the application never runs it later
  // with nobody following it.
  auto give_up = [&](FollowedJob job) {
    if (!cancel_asked) std::ofstream(cancel, std::ios::binary | std::ios::trunc) << "";
    return job;
  };
  for (;;) {
    // The application holds the job (and is alive) while it touches the file.
    if (const auto time = modified(progress); time && time != touched) {
      touched = time;
      deadline = Clock::now() + std::chrono::milliseconds(settings.limits.idle_ms);
    }
    for (const std::string& line : reader.read_new_lines()) {
      // A line that is not JSON counts too: it proves the application is at work and renews the
      // deadline.
      any_line = true;
      deadline = Clock::now() + std::chrono::milliseconds(settings.limits.idle_ms);
      const Json parsed = parse_line(line);
      if (settings.on_line) settings.on_line(line, parsed);
      if (auto ended = ending_of(parsed)) {
        wait_for_file(finished, settings.finished_wait, settings.poll_interval);
        // After an interrupt a reported error exits 130 whatever its code, though code and message
        // stay as written. A result without an error keeps its own exit code, so a job that
        // finished well before the cancel still exits 0.
        if (cancel_asked && ended->error) ended->exit_code = 130;
        return std::move(*ended);
      }
    }

    const auto now = Clock::now();
    // cancel_asked is set once, so further interrupts neither rewrite the marker nor restart the
    // cancel_wait period.
    if (!cancel_asked && settings.interrupts() > 0) {
      std::ofstream(cancel, std::ios::binary | std::ios::trunc) << "";
      cancel_asked = now;
    }
    if (cancel_asked) {
      if (file_present(finished)) {
        // The job may have ended on its own just before the cancel arrived.
        for (const std::string& line : reader.read_new_lines()) {
          const Json parsed = parse_line(line);
          if (settings.on_line) settings.on_line(line, parsed);
          if (auto ended = ending_of(parsed)) {
            if (ended->error) ended->exit_code = 130;
            return std::move(*ended);
          }
        }
        return {130, CliError{"cancelled", "Cancelled."}, nullptr};
      }
      if (now - *cancel_asked > settings.cancel_wait)
        return {130, CliError{"interrupted", "Interrupted: the application did not confirm the cancellation in time."},
                nullptr};
    }

    if (settings.app) {
      const auto status = settings.app->poll_exit();
      // With neither a line nor a progress file seen, the application never reached the job. A
      // zero status ends nothing here; the loop keeps waiting for lines until the deadline.
      if (status && *status != 0 && !any_line && !touched) {
        std::string message = settings.app->last_error_line();
        if (message.empty()) message = "The application ended with status " + std::to_string(*status);
        return give_up({5, CliError{"app-launch-failed", message}, nullptr});
      }
      // The application this tool started ran the job and died.
      if (status && *status != 0)
        return give_up({5,
                        CliError{"app-timeout", "The application ended (status " + std::to_string(*status) +
                                                    ") before it finished the job"},
                        nullptr});
    }
    // Once a cancel was asked for, cancel_wait alone limits the wait, so this deadline is ignored.
    if (!cancel_asked && now >= deadline) {
      const std::string message =
          any_line ? "No progress from the application for " + milliseconds_text(settings.limits.idle_ms)
                   : "The application did not start the job within " + milliseconds_text(settings.limits.first_line_ms);
      return give_up({5, CliError{"app-timeout", message}, nullptr});
    }
    if (settings.on_poll) settings.on_poll();
    std::this_thread::sleep_for(settings.poll_interval);
  }
}

}  // namespace quillmere::cli
