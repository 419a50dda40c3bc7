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

// One loop: bands are claimed through `next`; `finished` counts bands done.
struct BandJob {
  const std::function<void(int, int)>* body = nullptr;
  int rows = 0, band_rows = 1, bands = 0;
  std::atomic<int> next{0};
  std::atomic<int> finished{0};
  std::mutex mutex;
  std::condition_variable all_done;
  std::exception_ptr error;

  // Runs bands until none is left; true when this call finished the last.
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
};

class RowPool {
 public:
  static RowPool& shared() {
    static RowPool pool;
    return pool;
  }

  void set_helpers(unsigned helpers) {
    std::lock_guard lock(mutex_);
    wanted_ = helpers;
    while (threads_.size() < wanted_) threads_.emplace_back([this, index = threads_.size()] { run(index); });
    wake_.notify_all();
  }

  unsigned helpers() {
    std::lock_guard lock(mutex_);
    return wanted_;
  }

  void run_job(const std::shared_ptr<BandJob>& job) {
    unsigned helpers_wanted;
    {
      std::lock_guard lock(mutex_);
      helpers_wanted = std::min<unsigned>(wanted_, static_cast<unsigned>(job->bands - 1));
      for (unsigned i = 0; i < helpers_wanted; ++i) queue_.push_back(job);
    }
    if (helpers_wanted == 1) wake_.notify_one();
    else if (helpers_wanted > 1) wake_.notify_all();
    job->work();
    std::unique_lock lock(job->mutex);
    job->all_done.wait(lock, [&] { return job->finished.load() == job->bands; });
  }

 private:
  RowPool() {
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    set_helpers(hardware - 1);
  }

  ~RowPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  void run(std::size_t index) {
    for (;;) {
      std::shared_ptr<BandJob> job;
      {
        std::unique_lock lock(mutex_);
        // Threads beyond the wanted count sleep until it grows again.
        wake_.wait(lock, [&] { return stopping_ || (index < wanted_ && !queue_.empty()); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job->work();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<BandJob>> queue_;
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
  RowPool::shared().run_job(job);
  if (job->error) std::rethrow_exception(job->error);
}

void set_row_helper_count(unsigned helpers) { RowPool::shared().set_helpers(helpers); }

unsigned row_helper_count() { return RowPool::shared().helpers(); }

}  // namespace quillmere::engine
