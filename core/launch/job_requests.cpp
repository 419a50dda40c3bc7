/*
 * Turns the jobs named on a command line into automation requests, one for each job and in the
 * same order. std::visit picks the RequestBuilder overload for each job's type; a problem with an
 * input or a job file becomes a request that carries an error, so the other jobs still go through.
 * File-manager jobs take their ids from a counter shared by the whole process, while a job file
 * brings its own request.
 */
#include "core/launch/job_requests.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>

#include "core/automation/job_id.hpp"
#include "core/automation/job_request.hpp"
#include "core/fs_paths.hpp"
#include "core/launch/input_paths.hpp"
#include "core/path_text.hpp"

namespace quillmere::launch {
namespace {

// Atomic, so calls from several threads still get different numbers.
std::atomic<std::uint64_t> explorer_job_counter{0};

AutomationJobRequest plain_request(std::string id, std::string kind, std::string source) {
  AutomationJobRequest request;
  request.id = std::move(id);
  request.kind = std::move(kind);
  request.source = std::move(source);
  return request;
}

std::string explorer_job_id(std::int64_t now_ms) {
  return "explorer-" + std::to_string(now_ms) + "-" + std::to_string(next_explorer_job_number());
}

std::string retired_slot_text(const std::string& slot) {
  return "\"Render with Set " + slot +
         "\" no longer exists: mockup sets A-D were replaced by collections. Open Quillmere once to refresh the "
         "right-click menu, then use Render with > <collection> (collections are managed in Library > Mockup PSDs).";
}

// Holds the reader by reference, so the reader must outlive the builder. Each LaunchJob
// alternative needs an overload here, or std::visit does not compile.
struct RequestBuilder {
  const JobFileReader& read_job_file;
  std::int64_t now_ms;

  AutomationJobRequest operator()(const RunCollection& job) const {
    // The id is made before the inputs are resolved, so a failed render uses up a number too.
    const std::string id = explorer_job_id(now_ms);
    auto inputs = resolve_input_paths({job.input_path}, true, false);
    AutomationJobRequest request = inputs ? plain_request(id, "render", "explorer")
                                          : automation::failed_request(id, "render", "explorer", inputs.error());
    if (inputs) request.inputs = std::move(inputs).value();
    // Set after both outcomes, so an error request also tells which collection was asked for.
    request.collection = job.collection_id;
    return request;
  }

  AutomationJobRequest operator()(const AddToLibrary& job) const {
    AutomationJobRequest request = plain_request(explorer_job_id(now_ms), "import", "explorer");
    // The path is passed on as named, without a check that it exists or a look inside a folder.
    request.inputs = {job.input_path};
    request.target = job.target;
    return request;
  }

  AutomationJobRequest operator()(const RunSlot& job) const {
    return automation::failed_request(explorer_job_id(now_ms), "render", "explorer", retired_slot_text(job.slot));
  }

  AutomationJobRequest operator()(const RunJob& job) const {
    auto request = read_job_file(job.job_file);
    if (request) return std::move(request).value();
    // The file's own kind and source are not known here, so fixed ones are used.
    return automation::failed_request(unreadable_job_id(job.job_file, now_ms), "render", "cli", request.error());
  }
};

}  // namespace

std::uint64_t next_explorer_job_number() {
  // fetch_add returns the value before the addition, hence the + 1.
  return explorer_job_counter.fetch_add(1) + 1;
}

std::string unreadable_job_id(const std::string& job_file, std::int64_t now_ms) {
  const std::string name = std::filesystem::path(job_file).filename().string();
  const std::string stem = stem_of(name);
  // A path such as "/jobs/" has an empty file name and gets the time-based id. A stem has to pass
  // both checks: 64 letters are kept as the id, while "my job" is not.
  if (!name.empty() && is_valid_utf8(stem) && automation::check_job_id(stem)) return stem;
  return "unreadable-" + std::to_string(now_ms);
}

std::vector<AutomationJobRequest> build_job_requests(const std::vector<LaunchJob>& jobs,
                                                     const JobFileReader& read_job_file, std::int64_t now_ms) {
  std::vector<AutomationJobRequest> requests;
  requests.reserve(jobs.size());
  const RequestBuilder build{read_job_file, now_ms};
  // Jobs are visited in order, so file-manager numbers rise with the position in the list.
  for (const LaunchJob& job : jobs) requests.push_back(std::visit(build, job));
  return requests;
}

std::vector<AutomationJobRequest> build_job_requests(const std::vector<LaunchJob>& jobs,
                                                     const JobFileReader& read_job_file) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return build_job_requests(jobs, read_job_file, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace quillmere::launch
