#pragma once

#include <mutex>
#include <utility>

#include "core/outcome.hpp"

namespace quillmere {

// A process-wide lock that remembers an unexpected failure inside it. When a
// body throws while holding the lock, the lock is marked broken for good:
// what it guards may be half-done, so every later use fails with
// "poisoned lock: another task failed inside" until the process restarts.
class PoisonableMutex {
 public:
  // Runs `body` (returning an Outcome) under the lock.
  template <class Body>
  auto run(Body&& body) -> decltype(body()) {
    std::lock_guard guard(mutex_);
    if (poisoned_) return Failure{"poisoned lock: another task failed inside"};
    try {
      return std::forward<Body>(body)();
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
};

}  // namespace quillmere
