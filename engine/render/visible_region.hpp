#pragma once

#include <array>
#include <optional>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/psd/placement_geometry.hpp"
#include "engine/render/homography.hpp"
#include "engine/render/mask_field.hpp"
#include "engine/render/projection.hpp"

namespace quillmere::engine {

// The part of a smart object's container that its layer mask lets through,
// measured in the container: (u, v) in 0..1, or container pixels
// (u × W, v × H).
class RegionInputs {
 public:
  // W or H not above 0 falls back to the mean length of the quad's top and
  // bottom (left and right) edges in document pixels.
  RegionInputs(const std::array<DocPoint, 4>& quad, std::optional<psd::Envelope> envelope, double container_width,
               double container_height, int document_width, int document_height, const MaskField* mask);

  double width() const { return width_; }
  double height() const { return height_; }
  const std::optional<psd::Envelope>& envelope() const { return envelope_; }
  const MaskField* mask() const { return mask_; }
  const Homography& homography() const { return forward_; }
  int document_width() const { return document_width_; }
  int document_height() const { return document_height_; }

  // The container point in the document (through the envelope when
  // `warped` and there is one).
  DocPoint to_document(double u, double v, bool warped = false) const;
  // The mask sampled bilinearly at the document image of (u, v); 0 outside
  // the document or the field's rectangle.
  double mask_value(double u, double v) const;
  // The document point is inside the document and (with a mask field) its
  // pixel's value, or the default outside the field, is at least T.
  bool visible(double x, double y, double threshold) const;

  // Where the measurements run their loops.
  Executor executor;

 private:
  std::optional<psd::Envelope> envelope_;
  Homography forward_;
  std::optional<EnvelopeMapping> warp_;
  double width_, height_;
  int document_width_, document_height_;
  const MaskField* mask_;
};

// A rectangle in container pixels.
struct ContainerBox {
  double left = 0, top = 0, width = 0, height = 0;
};

// A turned region's own axes: a frame point (s, t) in 0..1 is
// p = u0 + s × uSpan, q = v0 + t × vSpan, x = centerX + p cos − q sin,
// y = centerY + p sin + q cos in container pixels.
struct OrientationFrame {
  double cos = 1, sin = 0, centerX = 0, centerY = 0, u0 = 0, v0 = 0, uSpan = 0, vSpan = 0, pixelWidth = 0,
         pixelHeight = 0;
  DocPoint to_container(double s, double t) const;  // normalised (u, v)
};

// The region's extent row by row and column by column.
struct ConformProfile {
  static constexpr int kBins = 2048;
  std::vector<double> vTop, vBottom, uLeft, uRight;
  std::vector<bool> downOccupied, acrossOccupied;
  double meanSpanU = 0, meanSpanV = 0;
  std::optional<OrientationFrame> frame;
  bool arcBounded = false;
};

// A fitted quad (container-normalised, top-left first, clockwise), a
// curved region, or nothing recognisable.
struct RegionShape {
  enum class Kind { None, Quad, Curved } kind = Kind::None;
  std::array<DocPoint, 4> quad{};
};

// The 97 × 97 grid's largest rectangle of visible cells (threshold 128).
std::optional<ContainerBox> largest_visible_rectangle(const RegionInputs& inputs, double threshold = 128);
// The visible samples' bounds with a cell of margin (threshold 1), through
// the envelope.
std::optional<ContainerBox> visible_bounds_with_envelope(const RegionInputs& inputs);
// The mask's bounding rectangle mapped back into the container.
std::optional<ContainerBox> visible_bounds_without_envelope(const RegionInputs& inputs);
// The minimum-area rectangle's angle of the region's 256 × 256 samples;
// none when turned by less than 2°, too sparse, or filling less than
// `min_fill` of its rectangle. The default margin is 2 × max(W, H)/256 + 2.
std::optional<OrientationFrame> orientation_frame(const RegionInputs& inputs, double threshold, double min_fill,
                                                  std::optional<double> margin);
std::optional<ConformProfile> conform_profile(const RegionInputs& inputs);
ConformProfile arc_smoothed(ConformProfile profile);
RegionShape region_shape(const RegionInputs& inputs);

// A profile array pair read at position s (bin interpolation): {low, high}.
std::pair<double, double> read_bins(const std::vector<double>& low, const std::vector<double>& high, double s);

}  // namespace quillmere::engine
