#include "engine/parallel/row_bands.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmere::engine {
namespace {

// Set on the engine's own threads.
thread_local bool engine_thread = false;

// One loop: bands are claimed through `next`; `finished` counts bands done.
struct BandJob {
  const std::function<void(int, int)>* body = nullptr;
  int rows = 0, band_rows = 1, bands = 0;
  std::atomic<int> next{0};
  std::atomic<int> finished{0};
  std::mutex mutex;
  std::condition_variable all_done;
  std::exception_ptr error;

  // Runs bands until none is left.
  void work() {
    for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1)) {
      const int first = band * band_rows;
      try {
        (*body)(first, std::min(rows, first + band_rows));
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
      }
      if (finished.fetch_add(1) + 1 == bands) {
        std::lock_guard lock(mutex);
        all_done.notify_all();
      }
    }
  }

  void wait() {
    std::unique_lock lock(mutex);
    all_done.wait(lock, [&] { return finished.load() == bands; });
  }
};

// Band jobs go to the front of the queue, tasks to the back.
struct Work {
  std::shared_ptr<BandJob> bands;
  std::function<void()> task;
};

class EnginePool {
 public:
  static EnginePool& shared() {
    static EnginePool pool;
    return pool;
  }

  void set_threads(unsigned count) {
    std::lock_guard lock(mutex_);
    wanted_ = count;
    while (threads_.size() < wanted_) threads_.emplace_back([this, index = threads_.size()] { run(index); });
    wake_.notify_all();
  }

  unsigned threads() {
    std::lock_guard lock(mutex_);
    return wanted_;
  }

  // Runs the job on the caller and up to (threads − 1) engine threads.
  void run_bands(const std::shared_ptr<BandJob>& job) {
    unsigned helpers;
    {
      std::lock_guard lock(mutex_);
      // The caller works on its own loop and counts as one of the
      // threads: an engine thread is one already, and a caller from
      // outside (the engine tool's main thread) stands in for one.
      helpers = std::min(wanted_ > 0 ? wanted_ - 1 : 0u, static_cast<unsigned>(job->bands - 1));
      for (unsigned i = 0; i < helpers; ++i) queue_.push_front({job, {}});
    }
    if (helpers == 1) wake_.notify_one();
    else if (helpers > 1) wake_.notify_all();
    job->work();
    job->wait();
  }

  void submit(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({nullptr, std::move(task)});
    }
    wake_.notify_one();
  }

 private:
  EnginePool() { set_threads(std::max(1u, std::thread::hardware_concurrency())); }

  ~EnginePool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  void run(std::size_t index) {
    engine_thread = true;
    for (;;) {
      Work work;
      {
        std::unique_lock lock(mutex_);
        // Threads beyond the wanted count sleep until it grows again.
        wake_.wait(lock, [&] { return stopping_ || (index < wanted_ && !queue_.empty()); });
        if (stopping_) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      if (work.bands) work.bands->work();
      else work.task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Work> queue_;
  std::vector<std::thread> threads_;
  unsigned wanted_ = 0;
  bool stopping_ = false;
};

}  // namespace

void for_each_row_band(int rows, int grain, const std::function<void(int, int)>& body) {
  if (rows <= 0) return;
  grain = std::max(1, grain);
  auto job = std::make_shared<BandJob>();
  job->body = &body;
  job->rows = rows;
  job->band_rows = grain;
  job->bands = (rows + grain - 1) / grain;
  if (job->bands == 1) {
    body(0, rows);
    return;
  }
  EnginePool::shared().run_bands(job);
  if (job->error) std::rethrow_exception(job->error);
}

void submit_engine_task(std::function<void()> task) { EnginePool::shared().submit(std::move(task)); }

void set_engine_thread_count(unsigned threads) { EnginePool::shared().set_threads(threads); }

unsigned engine_thread_count() { return EnginePool::shared().threads(); }

}  // namespace quillmere::engine
