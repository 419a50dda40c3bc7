#include "cli/job_follower.hpp"

#include <fstream>
#include <thread>

#include "cli/progress_lines.hpp"
#include "core/automation/automation_paths.hpp"

namespace quillmere::cli {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace {

bool file_present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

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
    ended.error = CliError{text_field(line, "code", "render-failed"), text_field(line, "message", "")};
    ended.exit_code = exit_code_for(ended.error->code);
    return ended;
  }
  return std::nullopt;
}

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

  auto deadline = Clock::now() + std::chrono::milliseconds(settings.limits.first_line_ms);
  bool any_line = false;
  std::optional<Clock::time_point> cancel_asked;
  for (;;) {
    for (const std::string& line : reader.read_new_lines()) {
      any_line = true;
      deadline = Clock::now() + std::chrono::milliseconds(settings.limits.idle_ms);
      const Json parsed = parse_line(line);
      if (settings.on_line) settings.on_line(line, parsed);
      if (auto ended = ending_of(parsed)) {
        wait_for_file(finished, settings.finished_wait, settings.poll_interval);
        if (cancel_asked && ended->error) ended->exit_code = 130;
        return std::move(*ended);
      }
    }

    const auto now = Clock::now();
    if (!cancel_asked && settings.interrupts() > 0) {
      std::ofstream(cancel, std::ios::binary | std::ios::trunc) << "";
      cancel_asked = now;
    }
    if (cancel_asked) {
      if (file_present(finished)) return {130, CliError{"cancelled", "Cancelled."}, nullptr};
      if (now - *cancel_asked > settings.cancel_wait)
        return {130, CliError{"interrupted", "Interrupted: the application did not confirm the cancellation in time."},
                nullptr};
    }

    if (settings.app) {
      const auto status = settings.app->poll_exit();
      if (status && *status != 0 && !any_line) {
        std::string message = settings.app->last_error_line();
        if (message.empty()) message = "The application ended with status " + std::to_string(*status);
        return {5, CliError{"app-launch-failed", message}, nullptr};
      }
    }
    if (!cancel_asked && now >= deadline) {
      const std::string message =
          any_line ? "No progress from the application for " + milliseconds_text(settings.limits.idle_ms)
                   : "The application did not start the job within " + milliseconds_text(settings.limits.first_line_ms);
      return {5, CliError{"app-timeout", message}, nullptr};
    }
    if (settings.on_poll) settings.on_poll();
    std::this_thread::sleep_for(settings.poll_interval);
  }
}

}  // namespace quillmere::cli
