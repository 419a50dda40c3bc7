#pragma once

#include <string>

#include "core/batch/batch_plan.hpp"
#include "core/settings_store.hpp"

namespace quillmere::batch {

// The rough render time of a batch: "~<seconds> s" under a minute (rounded,
// at least 1), "~<minutes> min" under an hour (rounded), else "~<hours> h"
// with one decimal (minutes / 6 rounded, then / 10). Rounding is half up;
// numbers are written as the front end writes them.
std::string duration_text(double seconds);

// The Render button's tooltip, for example "2 designs × 3 mockups 6 images ·
// ~1 s" or "2 × 3 designs per placement · 1 mockup 6 images · ~12 min".
//
// Seconds = mean pixel count of the mockups (the preset's custom width ×
// height when its size mode is "custom", else each mockup's own) × image
// count / 1,000,000 / 1.2. The image count is written exactly, however
// large; the time is computed in double precision, as the front end does,
// and left out when the count is 0. `preset` may be null (no preset chosen).
std::string estimate_text(const BatchSelection& selection, const ExportFormatPreset* preset);

}  // namespace quillmere::batch
