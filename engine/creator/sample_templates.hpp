#pragma once

// The sample set a first start shows: mockup templates saved by the
// creator's writer from scenes drawn here (a framed poster on a wall in
// perspective, a mug whose print follows its curve through a quilt warp, a
// tote bag whose print follows the weave and folds by displacement) and a
// few designs to render on them. The scenes are drawn, not photographed,
// so the set is small and the same on every machine.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/parallel/executor.hpp"

namespace quillmere::engine::creator {

struct SampleFile {
  std::string name;  // with its extension
  std::vector<std::uint8_t> bytes;
};

struct SampleSet {
  std::vector<SampleFile> templates;  // PSD
  std::vector<SampleFile> designs;    // PNG
};

SampleSet make_sample_set(const Executor& executor = {});

}  // namespace quillmere::engine::creator
