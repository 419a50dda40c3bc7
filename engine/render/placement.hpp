#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/parallel/executor.hpp"
#include "engine/psd/document.hpp"
#include "engine/raster8.hpp"
#include "engine/render/design_levels.hpp"

namespace quillmere::engine {

// How a design fills its placement. A missing or unknown pasting mode is
// "fullBleed"; a missing or unknown alignment "center".
struct PlacementMode {
  std::string pastingMode = "fullBleed";
  std::string alignment = "center";
};
PlacementMode normalise_mode(const PlacementMode& mode);

// The modes of a render request: modes keyed by linked-file id reach every
// placement of that linked file, modes keyed by placement id win over
// them, and the default covers the rest.
struct PlacementModes {
  PlacementMode fallback;
  std::map<std::string, PlacementMode> byPlacementId;
  std::map<std::string, PlacementMode> byLinkedFileId;
};
PlacementMode mode_for(const PlacementModes& modes, const std::string& placement_id,
                       const std::optional<std::string>& linked_file_id);

// A rectangle in whole pixels.
struct PixelBox {
  int left = 0, top = 0, width = 0, height = 0;
};

// A decoded design with its source box (the bounding box of pixels whose
// alpha is above 0; the whole design when none is), computed once, and its
// levels for shrinking placements, built when one first needs them.
struct Design {
  Raster8 pixels;
  PixelBox sourceBox;
  DesignLevels levels;
};
Design make_design(Raster8 pixels);

// Fit sw × sh into bw × bh for a pasting mode; align a fitted w × h in
// bw × bh (the centred offset rounded half up; the locks ignore the cross
// axis).
std::pair<double, double> fit_size(double sw, double sh, double bw, double bh, const std::string& pasting_mode);
std::pair<double, double> align_offset(double w, double h, double bw, double bh, const PlacementMode& mode);

// The design at a real position: bilinear over the four neighbours (edges
// repeat) on straight RGBA, each channel rounded half up.
std::array<std::uint8_t, 4> lookup_bilinear(const Raster8& design, double x, double y) noexcept;

// The colour under an underlay, as {r, g, b}.
using UnderlayColour = std::array<std::uint8_t, 3>;

// The design projected onto the placed layer's quad (or quad and warp)
// in document pixels, over an opaque underlay when one is given. With a
// mask field whose default is 0 and no warp, the visible region decides
// where the design goes (largest visible rectangle, visible bounds,
// conform profile, region quad or orientation frame, by pasting mode).
// Fails with "Smart object "<name>" has no usable transform for
// replacement" when the layer has no quad.
struct MaskField;
Raster8 place_design(const psd::Layer& layer, const Design& design, const PlacementMode& mode, int document_width,
                     int document_height, const std::optional<UnderlayColour>& underlay,
                     const MaskField* mask = nullptr, const Executor& executor = {});

}  // namespace quillmere::engine
