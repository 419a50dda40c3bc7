#include "engine/parallel/executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillmere::engine {
namespace {

TEST(Executor, EveryRowOnceForAnyThreadCountAndGrain) {
  for (unsigned threads : {0u, 1u, 3u})
    for (int rows : {1, 7, 16, 1000})
      for (int grain : {1, 5, 64}) {
        std::optional<EngineContext> engine;
        if (threads > 0) engine.emplace(threads);
        const Executor executor = engine ? engine->executor() : Executor();
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
        executor.for_each_row_band(rows, grain, [&](int first, int end) {
          EXPECT_LE(end - first, grain);
          for (int row = first; row < end; ++row) seen[static_cast<std::size_t>(row)]++;
        });
        for (int row = 0; row < rows; ++row)
          ASSERT_EQ(seen[static_cast<std::size_t>(row)].load(), 1) << threads << " threads, row " << row;
      }
}

// A loop inside a band (as a group composited inside a render) finishes
// even when every helper is busy with the outer loop.
TEST(Executor, NestedLoopsFinishAndErrorsReachTheCaller) {
  EngineContext engine(2);
  const Executor executor = engine.executor();
  std::atomic<int> inner{0};
  executor.for_each_row_band(
      8, 1, [&](int, int) { executor.for_each_row_band(100, 3, [&](int first, int end) { inner += end - first; }); });
  EXPECT_EQ(inner.load(), 800);

  std::atomic<int> done{0};
  EXPECT_THROW(executor.for_each_row_band(50, 1,
                                          [&](int first, int) {
                                            if (first == 17) throw std::runtime_error("band 17");
                                            ++done;
                                          }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 49);  // the other bands still ran
}

// Submitted requests run on the context's threads, and their loops still
// finish when every thread is busy with a request.
TEST(Executor, SubmittedTasksRunTheirLoops) {
  EngineContext engine(2);
  std::atomic<int> rows{0};
  std::latch done(6);
  for (int t = 0; t < 6; ++t)
    engine.submit([&] {
      engine.executor().for_each_row_band(64, 4, [&](int first, int end) { rows += end - first; });
      done.count_down();
    });
  done.wait();
  EXPECT_EQ(rows.load(), 6 * 64);
}

// Once the token is cancelled no band starts, on the caller or on a helper,
// and the loop throws CancelledError; a cancelled token stops the next loop
// before its first band.
TEST(Executor, CancellationStopsBetweenBands) {
  for (unsigned threads : {1u, 2u}) {
    EngineContext engine(threads);
    CancellationToken token;
    const Executor executor = engine.executor(&token);
    std::atomic<int> bands{0};
    EXPECT_THROW(executor.for_each_row_band(1000, 1,
                                            [&](int first, int) {
                                              ++bands;
                                              if (first == 10) token.cancel();
                                            }),
                 CancelledError);
    EXPECT_LT(bands.load(), 20) << threads;
    bands = 0;
    EXPECT_THROW(executor.for_each_row_band(10, 1, [&](int, int) { ++bands; }), CancelledError);
    EXPECT_EQ(bands.load(), 0);
  }
}

// Pixel blocks freed on a context's thread are kept for its next
// allocation there, up to the bound; unbound threads allocate plainly.
TEST(PixelMemory, ContextThreadsReuseFreedBlocks) {
  PixelMemory memory(8u << 20);
  {
    PixelMemoryScope bound(&memory);
    void* block = allocate_pixel_memory(4u << 20);
    free_pixel_memory(block, 4u << 20);
    EXPECT_EQ(memory.cached_bytes(), 4u << 20);
    EXPECT_EQ(allocate_pixel_memory(4u << 20), block);
    EXPECT_EQ(memory.cached_bytes(), 0u);
    free_pixel_memory(block, 4u << 20);
    void* big = allocate_pixel_memory(16u << 20);
    free_pixel_memory(big, 16u << 20);  // over the bound: freed, not kept
    EXPECT_EQ(memory.cached_bytes(), 4u << 20);
  }
  void* plain = allocate_pixel_memory(4u << 20);
  free_pixel_memory(plain, 4u << 20);
  EXPECT_EQ(memory.cached_bytes(), 4u << 20);
}

}  // namespace
}  // namespace quillmere::engine
