#pragma once

// Stroking a shape's path: each subpath is flattened (path_coverage's
// flattening), cut into dashes along its length when the stroke is dashed,
// and every piece is laid out as an outline of half the width on either
// side: a quadrilateral per straight piece, the wedge on the outer side of
// every corner (miter up to the miter limit — the miter's length over the
// stroke's width — else bevel; or round), and caps at the open ends (butt,
// round, or square: half the width beyond the end). All outlines run the
// same way round, so the non-zero rule gives their union, with exact
// coverage from the path rasteriser.
//
// Inside and outside strokes of closed subpaths are centred strokes of twice
// the width kept to the filled shape, or to what lies outside it (coverage
// c × f or c × (1 − f) for the shape's coverage f); open subpaths take a
// centred stroke of the width whatever the alignment.
//
// Dash lengths, gaps and the offset are multiples of the width; an odd list
// is repeated once to make pairs, a list of zeros draws a solid line, and a
// dash of length zero is a dot made by the caps alone. Pieces of a closed
// subpath meeting at its first knot are joined, not capped.

#include "engine/parallel/executor.hpp"
#include "engine/psd/document.hpp"
#include "engine/render/mask_field.hpp"

namespace quillmere::engine {

// The stroke's coverage as a field over the document (values
// round(coverage × 255), 0 beyond its box), drawn along `path`'s subpaths
// (its invert and disable flags are not the stroke's business). Throws
// EngineError "Vector stroke is too complex" when dashes or the path ask for
// more pieces than any real stroke needs.
//
// `fill`, when given, is the coverage the shape's fill is drawn through; it
// becomes what to draw the fill through beneath an opaque stroke: the fill
// the stroke lies over is left out (within an inside stroke's band the
// fill does not show, even at the shape's anti-aliased edge, as the editor
// draws it), and the rest is divided by what the stroke leaves uncovered,
// so that the stroke drawn over it by source-over adds to it rather than
// overlapping it.
MaskField vector_stroke_coverage(const psd::VectorMask& path, const psd::VectorStroke& stroke, int document_width,
                                 int document_height, const Executor& executor = {}, MaskField* fill = nullptr);

}  // namespace quillmere::engine
