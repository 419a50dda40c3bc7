#pragma once

namespace quillmere::engine {

// How far one output pixel reaches in a source's coordinates: the steps
// from its centre to the centres of its right and lower neighbours. The
// projection gives it in container units, the placement turns it into
// design pixels.
struct PixelFootprint {
  double rightX = 0, rightY = 0, downX = 0, downY = 0;
};

}  // namespace quillmere::engine
