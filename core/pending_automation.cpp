/*
 * Holds two independent queues that producers append to and a consumer empties in one step. Both
 * take functions and the path append share the small locked helpers; appending jobs has its own
 * loop, because it must search the queue and change it under the same lock.
 */
#include "core/pending_automation.hpp"

#include <algorithm>
#include <iterator>

namespace quillmere {
namespace {

template <class T>
bool append_locked(std::mutex& lock, std::vector<T>& queue, std::vector<T> items) {
  if (items.empty()) return false;
  std::lock_guard guard(lock);
  queue.insert(queue.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return true;
}

template <class T>
std::vector<T> take_locked(std::mutex& lock, std::vector<T>& queue) {
  // The old contents are moved out before the guard is released, so an item appended concurrently
  // lands either in this result or in the next one.
  std::lock_guard guard(lock);
  return std::exchange(queue, {});
}

bool is_mergeable(const AutomationJobRequest& request) {
  return request.source == "explorer" && !request.error;
}

// Checks the queued side only; append_jobs has already tested the incoming one.
bool same_explorer_job(const AutomationJobRequest& queued, const AutomationJobRequest& incoming) {
  return is_mergeable(queued) && queued.kind == incoming.kind && queued.collection == incoming.collection &&
         queued.target == incoming.target;
}

// The list grows during the loop, so repeats within the incoming inputs collapse too: {"/a"} plus
// {"/b", "/a", "/b"} gives {"/a", "/b"}.
void append_missing_inputs(AutomationJobRequest& queued, std::vector<std::string>&& inputs) {
  for (std::string& input : inputs)
    if (std::find(queued.inputs.begin(), queued.inputs.end(), input) == queued.inputs.end())
      queued.inputs.push_back(std::move(input));
}

}  // namespace

// Requests of one batch can merge with each other, since earlier ones are already queued. The
// result is true even if every request was merged.
bool PendingAutomation::append_jobs(std::vector<AutomationJobRequest> jobs) {
  if (jobs.empty()) return false;
  std::lock_guard guard(jobs_lock_);
  for (AutomationJobRequest& incoming : jobs) {
    if (is_mergeable(incoming)) {
      const auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const AutomationJobRequest& queued) {
        return same_explorer_job(queued, incoming);
      });
      if (same != jobs_.end()) {
        append_missing_inputs(*same, std::move(incoming.inputs));
        continue;
      }
    }
    jobs_.push_back(std::move(incoming));
  }
  return true;
}

bool PendingAutomation::append_open_paths(std::vector<std::string> paths) {
  return append_locked(open_paths_lock_, open_paths_, std::move(paths));
}

std::vector<AutomationJobRequest> PendingAutomation::take_jobs() {
  return take_locked(jobs_lock_, jobs_);
}

std::vector<std::string> PendingAutomation::take_open_paths() {
  return take_locked(open_paths_lock_, open_paths_);
}

}  // namespace quillmere
