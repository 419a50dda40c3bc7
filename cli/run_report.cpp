/*
 * Turns the end of a job into one JSON object for scripts or into text for people. Both forms read
 * the job's result through field_or, so a null result, an absent field and a null field all come
 * out as the default. Failures of commands without a job skip the result and report only the
 * error.
 */
#include "cli/run_report.hpp"

namespace quillmere::cli {
namespace {

Json field_or(const Json& result, const char* key, Json fallback) {
  if (!result.is_object()) return fallback;
  const auto found = result.find(key);
  return found != result.end() && !found->is_null() ? *found : fallback;
}

std::string text_of(const Json& record, const char* key) {
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : "";
}

// A value that is not an integer, such as "3" or 2.5, counts as 0.
long count_of(const Json& result, const char* key) {
  const Json value = field_or(result, key, 0);
  return value.is_number_integer() ? value.get<long>() : 0;
}

}  // namespace

Json job_report(const std::string& job_id, const FollowedJob& job) {
  // Members are written out in the order they are assigned, and the test compares the dumped text,
  // so moving a line here changes the output.
  Json report = Json::object();
  report["ok"] = job.exit_code == 0;
  report["exitCode"] = job.exit_code;
  if (job.error) {
    report["code"] = job.error->code;
    report["message"] = job.error->message;
  }
  report["jobId"] = job_id;
  report["total"] = field_or(job.result, "total", 0);
  report["succeeded"] = field_or(job.result, "succeeded", 0);
  report["failed"] = field_or(job.result, "failed", 0);
  // Without a cancelled field the exit code decides: 130 gives true, 1 gives false.
  report["cancelled"] = field_or(job.result, "cancelled", job.exit_code == 130);
  for (const char* list : {"files", "failures", "missing", "ignored"})
    report[list] = field_or(job.result, list, Json::array());
  return report;
}

Json error_report(const CliError& error) {
  return Json{{"ok", false}, {"exitCode", exit_code_for(error.code)}, {"code", error.code}, {"message", error.message}};
}

std::string human_summary(const std::string& kind, const Json& result) {
  const bool render = kind == "render";
  const long succeeded = count_of(result, "succeeded");
  const long total = count_of(result, "total");
  std::string text = std::string(render ? "Rendered " : "Imported ") + std::to_string(succeeded) + " of " +
                     std::to_string(total) + (render ? " images" : " files") + "\n";
  for (const Json& failure : field_or(result, "failures", Json::array())) {
    std::string what = text_of(failure, "inputPath");
    // The arrow is added only when a template is named, so a failure without one shows the input
    // path alone.
    if (const std::string templ = text_of(failure, "templatePath"); !templ.empty()) what += " → " + templ;
    text += "Failed: " + what + ": " + text_of(failure, "message") + "\n";
  }
  // An entry that is not a string is shown as its JSON text, so it still gets a line.
  for (const Json& missing : field_or(result, "missing", Json::array()))
    text += "Missing from the library: " + (missing.is_string() ? missing.get<std::string>() : missing.dump()) + "\n";
  for (const Json& ignored : field_or(result, "ignored", Json::array()))
    text += "Ignored: " + text_of(ignored, "inputPath") + ": " + text_of(ignored, "message") + "\n";
  return text;
}

std::string error_line(const CliError& error) {
  return "quillmere: " + error.code + ": " + error.message;
}

}  // namespace quillmere::cli
