/*
 * Carries pause and cancel from the controlling thread to render threads through two flags and a
 * token under one mutex. Cancelled stays set until begin, which swaps in a new token because the
 * old one may already be cancelled.
 */
#include "core/batch/render_control.hpp"

namespace quillmere::batch {

void RenderControl::begin() {
  {
    std::lock_guard guard(lock_);
    cancelled_ = false;
    paused_ = false;
    token_ = std::make_shared<engine::CancellationToken>();
  }
  released_.notify_all();
}

void RenderControl::cancel() {
  {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    paused_ = false;
    token_->cancel();
  }
  released_.notify_all();
}

void RenderControl::pause() {
  std::lock_guard guard(lock_);
  if (!cancelled_) paused_ = true;
}

void RenderControl::resume() {
  {
    std::lock_guard guard(lock_);
    paused_ = false;
  }
  released_.notify_all();
}

void RenderControl::wait_while_paused() {
  std::unique_lock guard(lock_);
  if (!paused_ || cancelled_) return;
  // Any release ends the wait, as a resume or cancel would.
  const auto seen = token_;
  // The token check covers a begin followed by a pause before this thread wakes: paused is set
  // again, but the token differs, so the wait still ends.
  released_.wait(guard, [&] { return !paused_ || cancelled_ || token_ != seen; });
}

bool RenderControl::cancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

bool RenderControl::paused() const {
  std::lock_guard guard(lock_);
  return paused_;
}

std::shared_ptr<const engine::CancellationToken> RenderControl::token() const {
  std::lock_guard guard(lock_);
  return token_;
}

}  // namespace quillmere::batch
