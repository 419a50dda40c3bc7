#pragma once

#include <cstddef>
#include <functional>

namespace quillmere::engine {

// Runs `body(first_row, end_row)` over [0, rows) split into bands of about
// `grain` rows, on the engine's shared helper threads and the calling
// thread together. The caller takes bands too and only waits for bands a
// helper has already started, so a loop inside a loop (or on a helper
// thread) never deadlocks. Bands never overlap, so a body that writes only
// its own rows gives the same bytes for any number of threads. The first
// exception thrown by a body is rethrown here after every band is done.
void for_each_row_band(int rows, int grain, const std::function<void(int first_row, int end_row)>& body);

// Helper threads the shared pool runs besides the caller (hardware threads
// − 1 by default; 0 runs everything on the caller). Setting it takes
// effect for loops started afterwards; meant for start-up, benchmarks and
// tests that compare thread counts.
void set_row_helper_count(unsigned helpers);
unsigned row_helper_count();

}  // namespace quillmere::engine
