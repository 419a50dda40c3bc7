#pragma once

#include <string>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/psd/document.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

// Smart filters on a placed layer, drawn when a design stands in for its
// content. The editor filters a smart object after its transform, on the
// layer's own pixels, so the filters run on the placed raster in document
// pixels: a blur radius is in document pixels whatever the content's size.
// A template's own composite shows the stored layer pixels, which already
// carry the filters, so nothing is filtered there.
//
// Gaussian Blur is drawn; every other enabled filter is refused. Disabled
// filters are passed over, and all of them when the master switch is off.
// The filter mask is not read: a filter covers the whole layer.

// Why the filters stop a placement, in list order (empty when they draw):
//   smart filter "<name>" is not supported
//   smart filter "<name>" blend mode "<mode>" is not supported
std::vector<std::string> smart_filter_refusals(const psd::SmartFilters& filters);

// Gaussian blur of standard deviation σ on straight-alpha RGBA: colours
// weighted by alpha, three box passes per axis with the sizes of
// blur_boxes(σ), edges repeating; the same size and position as `raster`.
Raster8 gaussian_blur(const Raster8& raster, double sigma, const Executor& executor = {});

// How far gaussian_blur(σ) reaches from a pixel: the sum of its three box
// radii.
int gaussian_blur_reach(double sigma);

// Applies the filters in list order to a placed raster (in document
// pixels). Gaussian Blur takes σ = the filter's radius; the raster is first
// grown by the blur's reach, within the document. The blurred pixels F
// meet the unblurred ones G by the filter's blend mode and replace them by
// its opacity o, with premultiplied colours:
//   X = F's colour blended onto G's (B(G, F) weighted by G's alpha), F's alpha
//   result alpha = Ga + (Fa − Ga)·o,  result colour·alpha = G·Ga + (X·Fa − G·Ga)·o
// so a normal filter at 100 % gives F. Filters smart_filter_refusals
// names must not reach this.
Raster8 apply_smart_filters(const psd::SmartFilters& filters, Raster8 placed, int document_width, int document_height,
                            const Executor& executor = {});

}  // namespace quillmere::engine
