/*
 * Paints a synthetic product shot as a layered template, with its geometry derived from one skewed
 * quad scaled to the canvas. The layer functions size a rectangle with area(), then fill it with
 * paint() from a colour function of document position. make_render_template stacks the layers
 * bottom first and builds the file twice: once without a merged image, to be read back and
 * composited by the engine, then again with that composite stored in it. The grain has a fixed
 * seed, so it repeats from run to run.
 */
#include "engine/psd/testing/render_template.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/codec/png_codec.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/testing/mockup_template_builder.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/testing/rasters.hpp"
#include "engine/testing/xorshift.hpp"

namespace quillmere::engine::psd::testing {
namespace {

namespace psd_testing = engine::psd::testing;
using psd_testing::PlacedPixels;
using psd_testing::TemplateLayer;

struct Point {
  double x = 0, y = 0;
};

// Signed distance to a convex quad: negative inside, exact inside and along
// the edges, close enough near the corners for soft edges.
class QuadDistance {
 public:
  // Neighbouring corners must differ, as a side of zero length would divide by zero. The corners
  // may run in either direction.
  explicit QuadDistance(const std::array<double, 8>& corners) {
    Point centre;
    for (int i = 0; i < 4; ++i) {
      corners_[i] = {corners[2 * i], corners[2 * i + 1]};
      centre.x += corners_[i].x / 4;
      centre.y += corners_[i].y / 4;
    }
    for (int i = 0; i < 4; ++i) {
      const Point a = corners_[i], b = corners_[(i + 1) % 4];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      // The side turned by a quarter and scaled to length 1, so that dot products with it are in
      // pixels. A side from (0, 0) to (10, 0) gives (0, -1).
      normals_[i] = {(b.y - a.y) / length, (a.x - b.x) / length};
      // A normal pointing towards the centre is flipped, which makes the inside negative whichever
      // way the corners run.
      if (normals_[i].x * (centre.x - a.x) + normals_[i].y * (centre.y - a.y) > 0)
        normals_[i] = {-normals_[i].x, -normals_[i].y};
    }
  }

  double operator()(double x, double y) const {
    // The largest of the four side distances wins. In a 10 × 10 square at the origin, (5, 2) gives
    // -2, from the top side; beyond the corner, (13, 14) gives 4 where the true distance is 5.
    double d = -1e300;
    for (int i = 0; i < 4; ++i)
      d = std::max(d, normals_[i].x * (x - corners_[i].x) + normals_[i].y * (y - corners_[i].y));
    return d;
  }

 private:
  std::array<Point, 4> corners_{};
  std::array<Point, 4> normals_{};
};

// Callers pass values far outside 0 to 255 and rely on the clamp to saturate them; a bare cast
// would not.
std::uint8_t byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// A layer's rectangle, clipped to the document.
PlacedPixels area(double left, double top, double right, double bottom, std::uint32_t width, std::uint32_t height,
                  int samples_per_pixel) {
  // Edges grow outwards to whole pixels: left 10.4 and right 20.2 become left 10 and width 11.
  // Clamping both edges gives a rectangle wholly off the canvas a width or height of 0 instead of
  // a negative one.
  PlacedPixels p;
  p.left = static_cast<std::int32_t>(std::clamp(std::floor(left), 0.0, static_cast<double>(width)));
  p.top = static_cast<std::int32_t>(std::clamp(std::floor(top), 0.0, static_cast<double>(height)));
  p.width = static_cast<std::int32_t>(std::clamp(std::ceil(right), 0.0, static_cast<double>(width))) - p.left;
  p.height = static_cast<std::int32_t>(std::clamp(std::ceil(bottom), 0.0, static_cast<double>(height))) - p.top;
  p.samples.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * samples_per_pixel);
  return p;
}

// Fills every pixel from its document position (pixel centre).
template <std::size_t N, class Colour>
void paint(PlacedPixels& p, const Colour& colour) {
  // Samples are written in sequence, so N must equal the samples_per_pixel the rectangle was sized
  // with. The colour function runs once a pixel, row by row, which keeps the random grain in a
  // fixed order.
  std::size_t at = 0;
  for (std::int32_t row = 0; row < p.height; ++row)
    for (std::int32_t column = 0; column < p.width; ++column) {
      const auto c = colour(p.left + column + 0.5, p.top + row + 0.5);
      for (std::size_t i = 0; i < N; ++i) p.samples[at++] = c[i];
    }
}

using Rgba = std::array<std::uint8_t, 4>;

struct Box {
  double left, top, right, bottom;
};

Box bounds_of(const std::array<double, 8>& q) {
  Box box{q[0], q[1], q[0], q[1]};
  for (int i = 1; i < 4; ++i) {
    box.left = std::min(box.left, q[2 * i]);
    box.right = std::max(box.right, q[2 * i]);
    box.top = std::min(box.top, q[2 * i + 1]);
    box.bottom = std::max(box.bottom, q[2 * i + 1]);
  }
  return box;
}

TemplateLayer background(std::uint32_t width, std::uint32_t height) {
  TemplateLayer layer;
  layer.name = "Background";
  layer.pixels = area(0, 0, width, height, width, height, 4);
  // Photographic grain: RLE finds few runs, as in a real product shot.
  engine::testing::XorShift grain(42);
  // One draw from -4 to 4 is shared by the three colours, so the grain changes brightness and not
  // hue. The base colour darkens from top to bottom.
  paint<4>(layer.pixels, [&](double, double y) {
    const double t = y / height;
    const double noise = static_cast<double>(grain() % 9) - 4;
    return Rgba{byte(228 - 40 * t + noise), byte(224 - 42 * t + noise), byte(218 - 44 * t + noise), 255};
  });
  return layer;
}

TemplateLayer shadow(const std::array<double, 8>& quad, double scale, std::uint32_t width, std::uint32_t height) {
  const double dx = 40 * scale, dy = 60 * scale, feather = 70 * scale;
  std::array<double, 8> offset = quad;
  for (int i = 0; i < 4; ++i) offset[2 * i] += dx, offset[2 * i + 1] += dy;
  const QuadDistance distance(offset);
  const Box box = bounds_of(offset);
  TemplateLayer layer;
  layer.name = "Shadow";
  layer.blend_key = "mul ";
  layer.opacity = 204;
  // The soft edge reaches one feather outside the quad, so the rectangle grows by as much;
  // otherwise the shadow would end in a hard line.
  layer.pixels =
      area(box.left - feather, box.top - feather, box.right + feather, box.bottom + feather, width, height, 4);
  // Alpha falls across two feathers: 190 at one feather inside the edge, 95 on it, 0 at one
  // feather outside.
  paint<4>(layer.pixels, [&](double x, double y) {
    return Rgba{60, 50, 40, byte(190 * std::clamp((feather - distance(x, y)) / (2 * feather), 0.0, 1.0))};
  });
  // Stronger towards the floor.
  PlacedPixels mask = layer.pixels;
  // The copy supplies the rectangle; its samples are cut from four a pixel to one and then
  // overwritten by paint<1>.
  mask.samples.resize(mask.samples.size() / 4);
  paint<1>(mask, [&](double, double y) {
    return std::array<std::uint8_t, 1>{byte(120 + 135 * (y - mask.top) / std::max(1, mask.height))};
  });
  layer.mask = std::move(mask);
  return layer;
}

// The placeholder the design replaces: grey squares, as the maker left them.
std::vector<std::uint8_t> placeholder_png(int size) {
  engine::Raster8 content = engine::testing::filled(size, size, {236, 236, 236, 255});
  // A size of 2000 gives squares of 125 pixels. Below 16 the division yields 0, which the floor of
  // 1 keeps out of the divisions in the loop.
  const int cell = std::max(1, size / 16);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if ((x / cell + y / cell) % 2) std::fill_n(content.pixel(x, y), 3, std::uint8_t{208});
  return engine::encode_png(content);
}

TemplateLayer design(const std::array<double, 8>& quad, double scale, std::uint32_t width, std::uint32_t height) {
  const QuadDistance distance(quad);
  const Box box = bounds_of(quad);
  TemplateLayer layer;
  layer.name = "Design";
  layer.pixels = area(box.left, box.top, box.right, box.bottom, width, height, 4);
  // The edge is antialiased over one pixel: alpha is 255 from half a pixel inside, 128 on the edge
  // and 0 from half a pixel outside.
  paint<4>(layer.pixels, [&](double x, double y) { return Rgba{222, 222, 222, byte(255 * (0.5 - distance(x, y)))}; });
  psd_testing::SmartObjectContent content;
  // 2000 pixels at full scale, 200 on a 400 × 300 canvas, and at least 8 on tiny ones.
  const int size = std::max(8, static_cast<int>(std::lround(2000 * scale)));
  content.id = "3f0c6a52-9d1e-4b7a-8c21-5e4f7a9b0d13";
  content.file_name = u"Your Design.png";
  content.file_bytes = placeholder_png(size);
  content.width = content.height = size;
  // The undistorted placement is the quad's bounding box, listed in the same corner order as the
  // quad so that corners pair up.
  content.transform = {box.left, box.top, box.right, box.top, box.right, box.bottom, box.left, box.bottom};
  content.quad = quad;
  layer.smart_object = std::move(content);
  return layer;
}

// Paper texture falling off towards the far edge, clipped to the design.
TemplateLayer shading(const std::array<double, 8>& quad, std::uint32_t width, std::uint32_t height) {
  const Box box = bounds_of(quad);
  TemplateLayer layer;
  layer.name = "Shading";
  layer.blend_key = "mul ";
  layer.clipped = true;
  layer.pixels = area(box.left, box.top, box.right, box.bottom, width, height, 4);
  const double w = box.right - box.left, h = box.bottom - box.top;
  paint<4>(layer.pixels, [&](double x, double y) {
    // White at the top left, falling to 190 at the bottom right: 45 is lost across the width and
    // 20 down the height.
    const std::uint8_t v = byte(255 - 45 * (x - box.left) / w - 20 * (y - box.top) / h);
    return Rgba{v, v, v, 255};
  });
  return layer;
}

// A soft diagonal band of light across the design.
TemplateLayer glare(const std::array<double, 8>& quad, std::uint32_t width, std::uint32_t height) {
  const Box box = bounds_of(quad);
  TemplateLayer layer;
  layer.name = "Glare";
  layer.blend_key = "scrn";
  layer.opacity = 178;
  layer.pixels = area(box.left, box.top, box.right, box.bottom, width, height, 4);
  const double w = box.right - box.left, h = box.bottom - box.top, sigma = 0.08 * w;
  // Unlike the shading, this layer is not clipped, so the band also lights the parts of the
  // bounding box outside the quad.
  paint<4>(layer.pixels, [&](double x, double y) {
    // Distance to the line through (left + w/3, top) and (left, top + h/2).
    const double u = (x - box.left) / w * 3 + (y - box.top) / h * 2 - 1;
    // Turns u into pixels measured along x, the direction in which sigma is a share of the width.
    // Alpha is 128 on the line and 78 at one sigma from it.
    const double d = u * w / 3;
    return Rgba{255, 250, 240, byte(128 * std::exp(-d * d / (2 * sigma * sigma)))};
  });
  return layer;
}

TemplateLayer vignette(std::uint32_t width, std::uint32_t height) {
  TemplateLayer layer;
  layer.name = "Vignette";
  layer.pixels = area(0, 0, width, height, width, height, 4);
  // r is 0 at the centre and 1 in the corners. The layer stays clear up to 0.55, then darkens to
  // alpha 90 at the corners; 0.775 gives 45.
  paint<4>(layer.pixels, [&](double x, double y) {
    const double r = std::hypot((x / width - 0.5) * 2, (y / height - 0.5) * 2) / std::sqrt(2.0);
    return Rgba{0, 0, 0, byte(90 * std::clamp((r - 0.55) / 0.45, 0.0, 1.0))};
  });
  return layer;
}

}  // namespace

// Corners run clockwise from top left, laid out for 4000 × 3000 and stretched separately in x and
// y. At 2000 × 1500 the first corner is (590, 280).
std::array<double, 8> render_template_quad(std::uint32_t width, std::uint32_t height) {
  const double sx = width / 4000.0, sy = height / 3000.0;
  return {1180 * sx, 560 * sy, 2900 * sx, 700 * sy, 2780 * sx, 2440 * sy, 1100 * sx, 2300 * sy};
}

std::vector<std::uint8_t> make_render_template(std::uint32_t width, std::uint32_t height) {
  const auto quad = render_template_quad(width, height);
  // The smaller ratio sizes the shadow and the placeholder, so on a canvas of other proportions
  // they follow its tighter side.
  const double scale = std::min(width / 4000.0, height / 3000.0);
  psd_testing::MockupTemplate mockup;
  mockup.width = width;
  mockup.height = height;
  mockup.layers.push_back(background(width, height));
  mockup.layers.push_back(shadow(quad, scale, width, height));
  // The shading must come directly after this layer, since it is clipped to the layer below it.
  mockup.layers.push_back(design(quad, scale, width, height));
  mockup.layers.push_back(shading(quad, width, height));
  mockup.layers.push_back(glare(quad, width, height));
  mockup.layers.push_back(vignette(width, height));

  // The merged image is the layers' own composite, as the editor saves it.
  const std::vector<std::uint8_t> layers_only = psd_testing::build_mockup_template(mockup);
  // mockup.merged is still empty here, so the pixels have to come from the layers.
  const auto document = engine::psd::read_document(layers_only, engine::composite_read_options());
  engine::CompositeContext context;
  context.fileBytes = layers_only;
  const engine::Raster8 merged = engine::composite_document(document, context);
  // The merged samples are later cut into rows by the document's width and height, so a raster of
  // another size would be sliced wrongly or read past its end.
  if (merged.width != static_cast<int>(width) || merged.height != static_cast<int>(height))
    throw std::runtime_error("the composite is not document-sized");
  mockup.merged.assign(merged.data.begin(), merged.data.end());
  return psd_testing::build_mockup_template(mockup);
}

}  // namespace quillmere::engine::psd::testing
