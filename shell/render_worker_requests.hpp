#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "core/render_worker.hpp"

namespace quillmere::shell {

// The render worker for commands that answer later: each request gets a
// request id of its own, and its final answer (a result or an error, never
// a progress report) goes to the callback given with it, on an engine
// thread. The requests run on the process's engine threads, so no shell
// thread waits for a scan or a thumbnail.
//
// Lives until the engine context has ended (the worker's tasks reach it).
class RenderWorkerRequests {
 public:
  using Done = std::function<void(WorkerAnswer answer)>;

  RenderWorkerRequests(engine::EngineContext& engine, engine::TemplateCache& templates);

  // `message` is a worker request without its requestId (SCAN_PSD,
  // TEMPLATE_THUMBNAIL …; see core/render_worker.hpp).
  void send(Json message, Done done);

 private:
  void take(WorkerAnswer answer);

  std::mutex lock_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Done> waiting_;
  RenderWorker worker_;  // last: its answers reach the members above
};

}  // namespace quillmere::shell
