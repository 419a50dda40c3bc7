/*
 * Turns a parsed command line into the JSON job handed to the application. build_job_file checks
 * the paths and fills the object; write_job_file then names the file after that object's "id",
 * which must therefore be present as a string. Time and process id are passed in, so the result
 * depends only on the arguments and the file system.
 */
#include "cli/job_submission.hpp"

#include "core/automation/automation_paths.hpp"
#include "core/automation/json_text_file.hpp"
#include "core/launch/input_paths.hpp"
#include "core/path_text.hpp"

namespace quillmere::cli {
namespace fs = std::filesystem;
namespace {

// Folds "." and ".." by text alone, so "a/../b" becomes "b" under the working folder without
// looking at "a" on disk. If no absolute path can be formed, the path stays as typed.
std::string absolute_text(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) return path;
  return path_text(absolute.lexically_normal());
}

bool is_folder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string new_job_id(std::int64_t now_ms, long pid) {
  return "cli-" + std::to_string(now_ms) + "-" + std::to_string(pid);
}

CliOutcome<Json> build_job_file(const CommandLine& line, const std::string& id, std::int64_t now_ms, long pid) {
  std::vector<std::string> inputs;
  for (const auto& input : line.inputs) {
    std::error_code error;
    // A lookup that fails also gives false, so an input that cannot be examined is reported as not
    // existing.
    if (!fs::exists(input, error)) return CliError{"input-not-found", "Input path '" + input + "' does not exist"};
    inputs.push_back(absolute_text(input));
  }
  const bool render = line.command == "render";
  if (render) {
    // The images found only decide whether there is anything to render; the job carries the inputs
    // as given, made absolute.
    auto designs = launch::resolve_input_paths(inputs, true, false);
    if (!designs) return CliError{"input-not-found", designs.error()};
    if (designs.value().empty())
      return CliError{"no-design-images", "No design images were found in the given files and folders."};
  }
  std::optional<std::string> output;
  if (line.output) {
    if (!is_folder(*line.output))
      return CliError{"output-root-missing", "Output folder '" + *line.output + "' does not exist"};
    output = absolute_text(*line.output);
  }

  Json job = Json::object();
  job["id"] = id;
  job["kind"] = render ? "render" : "import";
  job["inputs"] = inputs;
  job["collection"] = optional_text(line.collection);
  job["target"] = optional_text(line.target);
  // No sets are sent as null, not as an empty array.
  if (line.sets.empty()) {
    job["sets"] = nullptr;
  } else {
    Json sets = Json::array();
    for (const auto& set : line.sets) sets.push_back(is_folder(set) ? absolute_text(set) : set);
    job["sets"] = std::move(sets);
  }
  job["formatId"] = optional_text(line.format);
  job["outputRoot"] = optional_text(output);
  job["source"] = "cli";
  job["createdAt"] = now_ms;
  job["cliPid"] = pid;
  return job;
}

CliOutcome<fs::path> write_job_file(const fs::path& data_dir, const Json& job) {
  const fs::path path = fs::absolute(automation::job_file_path(data_dir, job["id"].get<std::string>()));
  if (auto written = automation::write_json_text(path, to_pretty_json(job) + "\n", "automation job file"); !written)
    return CliError{"render-failed", written.error()};
  return path;
}

}  // namespace quillmere::cli
