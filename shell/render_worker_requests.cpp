/*
 * Pairs each worker answer with the callback of the request behind it. send() files the callback
 * under a fresh id and stamps the id on the message; take() removes the callback before running
 * it, so it runs at most once.
 */
#include "shell/render_worker_requests.hpp"

namespace quillmere::shell {

RenderWorkerRequests::RenderWorkerRequests(engine::EngineContext& engine, engine::TemplateCache& templates)
    : worker_(engine, templates, [this](WorkerAnswer answer) { take(std::move(answer)); }) {}

void RenderWorkerRequests::send(Json message, Done done) {
  std::uint64_t id = 0;
  {
    std::lock_guard guard(lock_);
    id = next_id_++;
    // Filed before the request goes out, because the answer may come on another thread before
    // request() returns.
    waiting_.emplace(id, std::move(done));
  }
  message["requestId"] = id;
  worker_.request(message);
}

void RenderWorkerRequests::take(WorkerAnswer answer) {
  if (answer.type == "PROGRESS") return;
  const Json& id = answer.fields["requestId"];
  if (!id.is_number_unsigned()) return;
  Done done;
  {
    std::lock_guard guard(lock_);
    const auto found = waiting_.find(id.get<std::uint64_t>());
    if (found == waiting_.end()) return;
    done = std::move(found->second);
    waiting_.erase(found);
  }
  // Called without the lock, so the callback may itself call send().
  done(std::move(answer));
}

}  // namespace quillmere::shell
