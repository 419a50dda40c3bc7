#include "engine/parallel/executor.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmere::engine {
namespace {

// One loop: bands are claimed through `next`; `finished` counts bands done
// or skipped.
struct BandJob {
  const std::function<void(int, int)>* body = nullptr;
  const CancellationToken* cancel = nullptr;
  int rows = 0, band_rows = 1, bands = 0;
  std::atomic<int> next{0};
  std::atomic<int> finished{0};
  std::mutex mutex;
  std::condition_variable all_done;
  std::exception_ptr error;

  // Runs bands until none is left; once cancelled, the rest are skipped.
  void work() {
    for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1)) {
      if (!(cancel && cancel->cancelled())) {
        const int first = band * band_rows;
        try {
          (*body)(first, std::min(rows, first + band_rows));
        } catch (...) {
          std::lock_guard lock(mutex);
          if (!error) error = std::current_exception();
        }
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

}  // namespace

struct EngineContext::Pool {
  explicit Pool(unsigned count) : wanted(std::max(1u, count)) {
    threads.reserve(wanted);
    for (unsigned i = 0; i < wanted; ++i) threads.emplace_back([this] { run(); });
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      queue.clear();  // queued tasks are dropped; running ones finish
    }
    wake.notify_all();
    for (auto& thread : threads) thread.join();
  }

  // Runs the job on the caller and up to (threads − 1) context threads.
  void run_bands(const std::shared_ptr<BandJob>& job) {
    unsigned helpers;
    {
      std::lock_guard lock(mutex);
      // The caller works on its own loop and counts as one of the threads:
      // a context thread is one already, and a caller from outside (a
      // tool's main thread) stands in for one.
      helpers = std::min(wanted - 1, static_cast<unsigned>(job->bands - 1));
      for (unsigned i = 0; i < helpers; ++i) queue.push_front({job, {}});
    }
    if (helpers == 1)
      wake.notify_one();
    else if (helpers > 1)
      wake.notify_all();
    job->work();
    job->wait();
  }

  void submit(std::function<void()> task) {
    {
      std::lock_guard lock(mutex);
      queue.push_back({nullptr, std::move(task)});
    }
    wake.notify_one();
  }

  void run() {
    PixelMemoryScope bound(&memory);
    for (;;) {
      Work work;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        work = std::move(queue.front());
        queue.pop_front();
      }
      if (work.bands)
        work.bands->work();
      else
        work.task();
    }
  }

  // Declared first so that it outlives the threads that use it.
  PixelMemory memory;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Work> queue;
  std::vector<std::thread> threads;
  const unsigned wanted;
  bool stopping = false;
};

EngineContext::EngineContext(unsigned threads) : pool_(std::make_unique<Pool>(threads)) {}

EngineContext::~EngineContext() = default;

unsigned EngineContext::threads() const noexcept {
  return pool_->wanted;
}

void EngineContext::submit(std::function<void()> task) {
  pool_->submit(std::move(task));
}

PixelMemory& EngineContext::pixel_memory() noexcept {
  return pool_->memory;
}

void Executor::for_each_row_band(int rows, int grain, const std::function<void(int, int)>& body) const {
  check_cancelled();
  if (rows <= 0) return;
  grain = std::max(1, grain);
  const int bands = (rows + grain - 1) / grain;
  if (bands == 1 || !context_ || context_->threads() <= 1) {
    for (int first = 0; first < rows; first += grain) {
      check_cancelled();
      body(first, std::min(rows, first + grain));
    }
    return;
  }
  auto job = std::make_shared<BandJob>();
  job->body = &body;
  job->cancel = cancel_;
  job->rows = rows;
  job->band_rows = grain;
  job->bands = bands;
  context_->pool_->run_bands(job);
  if (job->error) std::rethrow_exception(job->error);
  check_cancelled();
}

}  // namespace quillmere::engine
