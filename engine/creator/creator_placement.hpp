#pragma once

// A placement the template creator draws over a photo, and how the engine
// turns one into a smart object: its bounds (the smart object's canvas),
// the placed-layer record it is saved with, and its design projected
// through that record. The template writer and the preview composite both
// project through the saved record, so a preview shows what a render of the
// saved template gives.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/creator/displacement.hpp"
#include "engine/model/blend_mode.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/psd/document.hpp"
#include "engine/raster8.hpp"
#include "engine/render/placement.hpp"

namespace quillmere::engine::creator {

struct CreatorPlacement {
  std::string id;                        // the creator's own id (keys of per-placement designs)
  std::string label;                     // the smart object's layer name
  std::array<DocPoint, 4> targetQuad{};  // document pixels: TL, TR, BR, BL
  double opacity = 1;                    // 0..1
  std::string blendMode = "normal";
  std::optional<std::string> alignment;
  std::optional<WarpMesh> warp;  // in the placement's unit square
  bool displacement = false;
  double displacementStrength = 100;
  std::optional<WarpMesh> displacementBaseWarp;
};

// The placement's smart-object canvas: floor of the quad's smallest x and
// y, ceil of its largest.
struct PlacementBounds {
  int left = 0, top = 0, width = 0, height = 0;
};
PlacementBounds placement_bounds(const CreatorPlacement& placement);

// The trimmed label, or "Placement" when it is blank.
std::string layer_name(const CreatorPlacement& placement);

// The mode the creator blends with: one of the 26 drawn modes, named as
// the scan names them ("color-burn") or with a blank for the hyphen
// ("color burn"); else EngineError "Unsupported PSD writer blend mode
// "<mode>"".
BlendMode writer_blend_mode(const std::string& mode);

// True when there is no mesh, or every point lies within 10⁻⁹ of the even
// grid of its shape.
bool is_identity_mesh(const std::optional<WarpMesh>& mesh);

// The record the placement's smart object is saved with: the quad as both
// transforms, the bounds' size, and a custom warp in the canvas's pixels
// (the even 4 × 4 mesh at the canvas's thirds when the placement has no
// warp or only the even grid; a quilt warp with its slices when the grid
// has more than 4 rows or columns). Throws EngineError for a mesh that is
// not 3U + 1 by 3V + 1 points.
psd::PlacedLayer placed_layer_record(const CreatorPlacement& placement);

// The quilt slice positions of a side of `length` with `patches` patches:
// −0.6, then k/n × length for k = 1..n − 1, then length + 0.6.
std::vector<double> quilt_slices(int patches, double length);

// The design fitted ("contentFit", the placement's alignment, else
// `fallback_alignment`: the document's, as a render of the saved template
// reads it) into the placement's canvas and projected through its saved
// record onto a document of that size, with the quad scaled by (scale_x,
// scale_y) for a smaller preview of the same document. Throws EngineError
// for a degenerate quad.
Raster8 project_placement(const CreatorPlacement& placement, const Design& design, int document_width,
                          int document_height, const std::string& fallback_alignment = "center", double scale_x = 1,
                          double scale_y = 1, const Executor& executor = {});

}  // namespace quillmere::engine::creator
