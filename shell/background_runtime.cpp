/*
 * Runs posted tasks on threads that share one I/O context, which the work guard keeps running
 * while it is idle.
 */
#include "shell/background_runtime.hpp"

#include <asio/post.hpp>

namespace quillmere::shell {

BackgroundRuntime::BackgroundRuntime(unsigned threads) : work_(asio::make_work_guard(io_)) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

BackgroundRuntime::~BackgroundRuntime() {
  stop();
}

bool BackgroundRuntime::post(std::function<void()> task) {
  if (stopped_) return false;
  asio::post(io_, std::move(task));
  return true;
}

void BackgroundRuntime::stop() {
  // Only the first caller shuts down; the destructor's call after an explicit stop returns at
  // once.
  if (stopped_.exchange(true)) return;
  work_.reset();
  io_.stop();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

}  // namespace quillmere::shell
