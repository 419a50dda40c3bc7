/*
 * Lets an engine thread and the waiting caller compete for one piece of work; the phase, changed
 * under the lock, lets just one of them run it.
 */
#include "core/batch/handoff.hpp"

namespace quillmere::batch {

bool Handoff::State::run_if_queued() {
  {
    std::lock_guard guard(lock);
    if (phase != Phase::Queued) return false;
    phase = Phase::Running;
  }
  try {
    work();
  } catch (...) {
    // Promised not to throw; whatever does must not leave a waiter hanging.
  }
  {
    std::lock_guard guard(lock);
    phase = Phase::Done;
    // Frees what the work captured before a waiter can see Done.
    work = nullptr;
  }
  done.notify_all();
  return true;
}

Handoff::Handoff(engine::EngineContext& engine, std::function<void()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  // The task shares ownership of the state, so it may start after the Handoff is gone; it then
  // finds nothing queued.
  engine.submit([state = state_] { state->run_if_queued(); });
}

Handoff::~Handoff() {
  wait();
}

void Handoff::wait() {
  if (state_->run_if_queued()) return;
  std::unique_lock guard(state_->lock);
  state_->done.wait(guard, [&] { return state_->phase == State::Phase::Done; });
}

}  // namespace quillmere::batch
