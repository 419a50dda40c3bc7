#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "engine/engine_error.hpp"
#include "engine/pixel_memory.hpp"

namespace quillmere::engine {

// Asks running work to stop. Shared between whoever may cancel (a batch's
// cancel button, Ctrl+C) and the render it stops; checked between stages
// and between row bands, so a render stops within one band of pixels.
class CancellationToken {
 public:
  void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
};

// What a cancelled render throws; an EngineError so that every caller that
// reports engine failures reports this one too.
class CancelledError : public EngineError {
 public:
  CancelledError() : EngineError("Render cancelled") {}
};

class EngineContext;

// Where a piece of engine work runs its pixel loops and when it must stop:
// a view of an engine context (or of none: every loop on the caller) and of
// an optional cancellation token. Cheap to copy; the context must outlive it.
class Executor {
 public:
  // Every loop on the calling thread, never cancelled.
  Executor() = default;
  Executor(EngineContext* context, const CancellationToken* cancel) : context_(context), cancel_(cancel) {}

  // Runs `body(first_row, end_row)` over [0, rows) in bands of `grain`
  // rows. The caller takes bands too and counts as one of the context's
  // threads (up to threads − 1 others help) and only waits for bands
  // another thread has started, so a loop inside a loop, or inside a
  // submitted task, never deadlocks. Bands never overlap, so a body that
  // writes only its own rows gives the same bytes for any number of
  // threads. The first exception thrown by a body is rethrown after every
  // started band is done. When the token is cancelled no further band
  // starts and CancelledError is thrown.
  void for_each_row_band(int rows, int grain, const std::function<void(int first_row, int end_row)>& body) const;

  // Throws CancelledError when the token was cancelled.
  void check_cancelled() const {
    if (cancel_ && cancel_->cancelled()) throw CancelledError();
  }

 private:
  EngineContext* context_ = nullptr;
  const CancellationToken* cancel_ = nullptr;
};

// The engine's threads and pixel memory, owned by whoever uses the engine:
// the application and each tool create one, sized from the threads the
// process may use; tests and benchmarks make their own. Whole requests
// (submit) and the row bands of their pixel loops share the same threads,
// row bands first, so the engine never keeps more threads busy than it was
// given. Destroying the context waits for its running tasks and drops the
// queued ones.
class EngineContext {
 public:
  // `threads` ≥ 1: the threads the context keeps busy at most (a caller
  // outside the context counts as one while it runs a loop).
  explicit EngineContext(unsigned threads);
  ~EngineContext();
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  unsigned threads() const noexcept;

  // Queues a whole piece of work (a render, a scan) for a context thread.
  // The task must not throw.
  void submit(std::function<void()> task);

  Executor executor(const CancellationToken* cancel = nullptr) { return Executor(this, cancel); }

  // Freed large pixel blocks kept for the next render; the context's own
  // threads use it, and a caller's thread while it holds a PixelMemoryScope.
  PixelMemory& pixel_memory() noexcept;

  struct Pool;

 private:
  friend class Executor;
  std::unique_ptr<Pool> pool_;
};

}  // namespace quillmere::engine
