#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/psd/adjustment.hpp"

namespace quillmere::engine {

// Three 256-entry tables: red, green, blue.
using LookupTable = std::array<std::array<std::uint8_t, 256>, 3>;

// The contrast factor of legacy Brightness/Contrast: 1 + c/100 for c ≤ 0;
// for c > 0 the table (rising from 1 at 0 to 65 at 100), interpolated
// between whole contrasts. The table is a monotone cubic through the
// editor's telling rows (0 → 1, 1 → 1.01562542, 10 → 1.15689078, 25 →
// 1.40967994, 50 → 1.99212598, 75 → 3.33789954, 90 → 6.79393939, 97 → 17,
// 99 → 33, 100 → 65), taken in the logarithm so the steep end stays smooth.
double contrast_factor(double contrast);

// The table of a Levels or legacy Brightness/Contrast record; nothing when
// the adjustment changes nothing (identity Levels; non-legacy or zero
// Brightness/Contrast).
std::optional<LookupTable> adjustment_table(const psd::Adjustment& adjustment);

}  // namespace quillmere::engine
