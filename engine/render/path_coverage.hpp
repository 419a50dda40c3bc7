#pragma once

// Rasterising a layer's vector mask: the subpaths' Bézier curves are
// flattened into line segments (within 1/20 pixel of the curve) and each
// pixel gets the share of its square the shape covers, computed exactly for
// those segments by accumulating signed areas along each row (no sampling,
// so edges are anti-aliased without a grid of samples). The subpaths of one
// component (a subpath with an operation and those after it without one)
// are drawn together under the non-zero rule; open subpaths are closed by a
// straight line. Components then combine in order with their operation on
// coverages a (the shape so far) and b (the component): combine
// a + b − ab, subtract a(1 − b), intersect ab, exclude a + b − 2ab,
// starting from an empty shape, or a full one when the first component
// subtracts or intersects (and for a "reveal all" mask without subpaths);
// an inverted mask is 1 − a.
//
// Only the subpaths' box, clipped to the document, is rasterised, in row
// bands on the executor with scratch rows per band.

#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/psd/document.hpp"
#include "engine/render/mask_field.hpp"

namespace quillmere::engine {

// A straight piece of an outline, in document pixels.
struct PathSegment {
  double x0, y0, x1, y1;
};

// The most pieces a curve of the mask may be flattened into: fewer the more
// curves the mask holds, so a mask never makes more than a few million
// segments. Throws EngineError "Vector mask is too complex" beyond that.
int flattening_steps(const psd::VectorMask& mask);

// A subpath's knots and the points its curves are flattened into (within
// 1/20 pixel, at most `max_steps` per curve), in order from its first knot;
// a closed subpath ends back at its first knot.
std::vector<psd::Point> flattened_subpath(const psd::Subpath& subpath, int max_steps);

// The coverage of the mask's shape as a field over the document (values
// round(coverage × 255); the value the shape has outside its box holds
// beyond the field). Throws EngineError "Vector mask is too complex" when a
// damaged record asks for more work than any real path needs.
MaskField vector_mask_coverage(const psd::VectorMask& mask, int document_width, int document_height,
                               const Executor& executor = {});

// The coverage of closed outlines made of `segments` under the non-zero
// rule (outlines that overlap must run the same way round), over their box
// within the document; 0 outside it. Same bounds and error as vector_mask_coverage.
MaskField segments_coverage(std::vector<PathSegment> segments, int document_width, int document_height,
                            const Executor& executor = {});

}  // namespace quillmere::engine
