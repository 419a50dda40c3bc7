#pragma once

// The creator's live preview: every placement's design drawn over the
// photo the way a render of the saved template draws it (the same
// projection through the same saved record), blended with the placement's
// mode at its opacity, without quantising.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/creator/creator_placement.hpp"

namespace quillmere::engine::creator {

// The largest preview the creator draws: 860 × 620 pixels' worth of area.
inline constexpr long long kPreviewMaxPixels = 533200;

// The size of the preview of a width × height document: the document
// itself when it has at most kPreviewMaxPixels pixels, else scaled by one
// factor (each side at least 1) so that it has at most that many.
std::pair<int, int> preview_size(int width, int height);

// Draws, in order, each placement that has an entry in `designs` onto
// `background`, which shows a document_width × document_height document
// at its own size (the placements' quads are scaled to it; their canvases
// keep the document's size). A placement without an alignment of its own
// takes `fallback_alignment` (the document's). Throws EngineError "Unsupported PSD writer
// blend mode "<mode>"" or the projection's text for a degenerate quad;
// `background` is then left partly drawn.
void composite_placements(Raster8& background, int document_width, int document_height,
                          const std::vector<CreatorPlacement>& placements,
                          const std::map<std::string, const Design*>& designs,
                          const std::string& fallback_alignment = "center", const Executor& executor = {});

}  // namespace quillmere::engine::creator
