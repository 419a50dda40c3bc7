#pragma once

// A design's reductions for shrinking placements. Level k + 1 halves level
// k (sizes rounded up) through a [1 3 3 1] / 8 binomial in each direction,
// weighted by alpha and stored as straight RGBA like the design. Unlike a
// 2 × 2 box, the binomial leaves little above the smaller level's Nyquist
// frequency, so fine stripes read as their mean instead of folding into
// bands of full contrast.
//
// Every design pixel hands on the same share of its weight to the level
// above, also along an odd side (whose last level pixel covers one design
// pixel, not two): a level pixel's weight is what it collected, so the
// 1 × 1 level is the plain mean of the design, as when the editor shrinks
// a design to a point.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

// The weight each column and each row of a level carries (1 for a level
// pixel that gathered as much as a whole one; empty: all 1, as for the
// design itself).
struct LevelWeights {
  std::vector<double> columns, rows;
};

// The next level of `level`: (w + 1) / 2 × (h + 1) / 2, edges mirrored,
// each pixel the weighted mean of what it reads; `halved`, when given,
// receives the new level's weights.
Raster8 halve(const Raster8& level, const Executor& executor = {}, const LevelWeights& weights = {},
              LevelWeights* halved = nullptr);

// Levels 1, 2, … down to 1 × 1 of a design's pixels, built by the first
// caller that needs them (from any thread) and kept for every later
// placement of the same design. They are derived data: a copy starts
// empty, so a design copied and then changed (colour conversion) never
// reads levels of the pixels it was copied from.
class DesignLevels {
 public:
  // Larger designs keep no levels (they would add a third of their size).
  static constexpr std::size_t kMaxDesignBytes = std::size_t{512} << 20;

  DesignLevels() = default;
  DesignLevels(const DesignLevels&) {}
  DesignLevels& operator=(const DesignLevels&) {
    state_ = std::make_unique<State>();
    return *this;
  }

  // The levels of `pixels` (which must be the pixels they were first built
  // from); empty for a design above kMaxDesignBytes or of 1 × 1.
  const std::vector<Raster8>& of(const Raster8& pixels, const Executor& executor) const;

 private:
  struct State {
    std::atomic<bool> built{false};  // read for every shrinking pixel: one load once built
    std::mutex building;
    std::vector<Raster8> levels;
  };
  std::unique_ptr<State> state_ = std::make_unique<State>();
};

}  // namespace quillmere::engine
