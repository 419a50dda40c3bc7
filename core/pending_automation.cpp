#include "core/pending_automation.hpp"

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
  std::lock_guard guard(lock);
  return std::exchange(queue, {});
}

}  // namespace

bool PendingAutomation::append_jobs(std::vector<AutomationJobRequest> jobs) {
  return append_locked(jobs_lock_, jobs_, std::move(jobs));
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
