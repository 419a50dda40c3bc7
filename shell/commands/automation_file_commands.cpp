#include "shell/commands/automation_file_commands.hpp"

#include <chrono>
#include <cstdint>

#include "core/automation/automation_settings.hpp"
#include "core/automation/cli_docs.hpp"
#include "core/automation/file_locations.hpp"
#include "core/automation/job_markers.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"

namespace quillmere::shell {
namespace {

using namespace results;
namespace fs = std::filesystem;

std::int64_t unix_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void register_automation_file_commands(CommandRegistry& registry) {
  registry.add({"append_automation_progress",
                {{"jobId", ArgType::Text}, {"line", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return with_app_data([&](const fs::path& app_data) {
                    return done_or_failure(
                        automation::append_progress_line(app_data, args.text("jobId"), args.text("line")));
                  });
                }});
  registry.add({"finish_automation_job",
                {{"jobId", ArgType::Text}, {"ok", ArgType::Boolean}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return with_app_data([&](const fs::path& app_data) {
                    return done_or_failure(
                        automation::finish_job(app_data, args.text("jobId"), args.boolean("ok"), unix_now_ms()));
                  });
                }});
  registry.add(
      {"is_automation_job_cancelled", {{"jobId", ArgType::Text}}, RunOn::CommandThread, [](const CommandArgs& args) {
         return with_app_data([&](const fs::path& app_data) {
           return json_or_failure(automation::is_job_cancelled(app_data, args.text("jobId")));
         });
       }});
  registry.add({"read_automation_settings", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data([](const fs::path& app_data) {
                    return json_or_null(automation::read_automation_settings(app_data));
                  });
                }});
  registry.add(
      {"write_automation_settings", {{"json", ArgType::Text}}, RunOn::CommandThread, [](const CommandArgs& args) {
         return with_app_data([&](const fs::path& app_data) {
           return done_or_failure(automation::write_automation_settings(app_data, args.text("json")));
         });
       }});
  registry.add({"get_automation_file_locations", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data([](const fs::path& app_data) -> Result {
                    auto locations = automation::automation_file_locations(app_data);
                    if (!locations) return Failure{locations.error()};
                    return json(automation::to_json(locations.value()));
                  });
                }});
  registry.add({"read_cli_docs", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return json(Json(std::string(automation::cli_docs_text())));
                }});
}

}  // namespace quillmere::shell
