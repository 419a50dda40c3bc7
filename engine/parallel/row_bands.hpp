#pragma once

#include <cstddef>
#include <functional>

namespace quillmere::engine {

// The engine's shared threads: one per hardware thread by default. They
// run whole requests (submit_engine_task) and the row bands of pixel loops
// (for_each_row_band), so the engine never keeps more threads busy than
// the machine has.

// Runs `body(first_row, end_row)` over [0, rows) split into bands of about
// `grain` rows. The caller takes bands too and counts as one of the
// engine's threads (up to threads − 1 others help), and only waits for
// bands another thread has started, so a loop inside a loop, or inside a
// queued task, never deadlocks. Bands never overlap,
// so a body that writes only its own rows gives the same bytes for any
// number of threads. The first exception thrown by a body is rethrown here
// after every band is done.
void for_each_row_band(int rows, int grain, const std::function<void(int first_row, int end_row)>& body);

// Queues a whole piece of work (a render, a scan) for an engine thread.
// Row bands are taken before queued work, so a running request is never
// starved by requests that wait. The task must not throw.
void submit_engine_task(std::function<void()> task);

// Engine threads (0 or 1 runs every loop on its caller alone; queued
// tasks need at least one thread). Setting it takes effect for loops started
// afterwards; meant for start-up, benchmarks and tests that compare thread
// counts.
void set_engine_thread_count(unsigned threads);
unsigned engine_thread_count();

}  // namespace quillmere::engine
