#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/parallel/executor.hpp"

namespace quillmere::batch {

// What the user does to a running batch: pause, resume, cancel. Images check
// it before they start and while waiting between chunks; pausing never
// interrupts an image, cancelling does, through the engine's token, within
// one band of pixels. One per window.
class RenderControl {
 public:
  // Clears both flags, releases every waiter and gives renders a fresh token.
  void begin();
  // Sets cancelled, clears paused, releases waiters, stops running renders.
  void cancel();
  // Sets paused unless cancelled.
  void pause();
  // Clears paused and releases waiters.
  void resume();
  // Returns at once when not paused or when cancelled, else waits for the
  // next release.
  void wait_while_paused();

  bool cancelled() const;
  bool paused() const;
  // The token the renders of this run check; kept alive by its holders.
  std::shared_ptr<const engine::CancellationToken> token() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable released_;
  bool cancelled_ = false;
  bool paused_ = false;
  std::shared_ptr<engine::CancellationToken> token_ = std::make_shared<engine::CancellationToken>();
};

// Set while a batch runs in a window; a second batch is refused.
class RenderLock {
 public:
  bool try_take() { return !held_.exchange(true); }
  void release() { held_.store(false); }
  bool held() const { return held_.load(); }

 private:
  std::atomic<bool> held_{false};
};

}  // namespace quillmere::batch
