#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/parallel/executor.hpp"

namespace quillmere::batch {

// Work handed to another engine thread while the caller goes on; whoever
// comes first runs it: a free engine thread, or the caller when it waits.
// So waiting never holds a thread the work needs, however busy the engine
// is. The work must not throw.
class Handoff {
 public:
  Handoff(engine::EngineContext& engine, std::function<void()> work);
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;
  ~Handoff();  // waits

  // Returns once the work has run, running it here when nobody started it.
  void wait();

 private:
  struct State {
    std::mutex lock;
    std::condition_variable done;
    enum class Phase { Queued, Running, Done } phase = Phase::Queued;
    std::function<void()> work;
    // Runs the work unless someone else took it; true when it ran here.
    bool run_if_queued();
  };
  std::shared_ptr<State> state_;
};

}  // namespace quillmere::batch
