#include "engine/parallel/row_bands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <vector>

namespace quillmere::engine {
namespace {

struct ThreadCount {
  explicit ThreadCount(unsigned threads) : before(engine_thread_count()) { set_engine_thread_count(threads); }
  ~ThreadCount() { set_engine_thread_count(before); }
  unsigned before;
};

TEST(RowBands, EveryRowOnceForAnyThreadCountAndGrain) {
  for (unsigned threads : {0u, 1u, 3u})
    for (int rows : {1, 7, 16, 1000})
      for (int grain : {1, 5, 64}) {
        ThreadCount count(threads);
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
        for_each_row_band(rows, grain, [&](int first, int end) {
          EXPECT_LE(end - first, grain);
          for (int row = first; row < end; ++row) seen[static_cast<std::size_t>(row)]++;
        });
        for (int row = 0; row < rows; ++row)
          ASSERT_EQ(seen[static_cast<std::size_t>(row)].load(), 1) << threads << " threads, row " << row;
      }
}

// A loop inside a band (as a group composited inside a render) finishes
// even when every helper is busy with the outer loop.
TEST(RowBands, NestedLoopsFinishAndErrorsReachTheCaller) {
  ThreadCount count(2);
  std::atomic<int> inner{0};
  for_each_row_band(8, 1, [&](int, int) {
    for_each_row_band(100, 3, [&](int first, int end) { inner += end - first; });
  });
  EXPECT_EQ(inner.load(), 800);

  std::atomic<int> done{0};
  EXPECT_THROW(for_each_row_band(50, 1,
                                 [&](int first, int) {
                                   if (first == 17) throw std::runtime_error("band 17");
                                   ++done;
                                 }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 49);  // the other bands still ran
}

// Queued requests run on the engine threads, and their loops still finish
// when every thread is busy with a request.
TEST(RowBands, QueuedTasksRunTheirLoops) {
  ThreadCount count(2);
  std::atomic<int> rows{0};
  std::latch done(6);
  for (int t = 0; t < 6; ++t)
    submit_engine_task([&] {
      for_each_row_band(64, 4, [&](int first, int end) { rows += end - first; });
      done.count_down();
    });
  done.wait();
  EXPECT_EQ(rows.load(), 6 * 64);
}

}  // namespace
}  // namespace quillmere::engine
