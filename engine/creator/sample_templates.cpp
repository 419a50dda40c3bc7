/*
 * Draws three scenes and three designs from formulas and turns them into PSD templates and PNG
 * files. Each scene function paints a photo pixel by pixel and returns it with a placement in the
 * same document pixels, so the print area lands on the drawn object. make_sample_set hands each
 * scene, with the sunset design, to write_creator_template and encodes the designs separately. The
 * noise is a hash of its coordinates and a fixed seed, with no state between calls, so bands can
 * be painted in any order with the same result.
 */
#include "engine/creator/sample_templates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "engine/codec/png_codec.hpp"
#include "engine/creator/template_writer.hpp"

namespace quillmere::engine::creator {
namespace {

using Colour = std::array<double, 3>;
constexpr double kPi = 3.14159265358979323846;

// ---- Drawing helpers -------------------------------------------------------

// A value in −1..1 that changes smoothly over about `scale` pixels.
double noise(double x, double y, double scale, std::uint32_t seed) {
  // Gives each grid corner a fixed value: the low 16 bits of the mixed hash, 0..65535, become
  // −1..1. The arithmetic is unsigned, so it wraps in a defined way for large and negative
  // coordinates.
  const auto hash = [seed](int i, int j) {
    std::uint32_t h = static_cast<std::uint32_t>(i) * 374761393u + static_cast<std::uint32_t>(j) * 668265263u + seed;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 32767.5 - 1;
  };
  const double fx = x / scale, fy = y / scale;
  // Floor, not truncation, keeps u and v in 0..1 for negative coordinates too; the shadow tests
  // and other callers may shift points freely.
  const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy));
  const double u = fx - i, v = fy - j;
  // The weights have zero slope at both ends, so neighbouring cells join without a visible crease:
  // u = 0.25 gives 0.15625 and u = 0.5 gives 0.5.
  const double su = u * u * (3 - 2 * u), sv = v * v * (3 - 2 * v);
  const double top = hash(i, j) + (hash(i + 1, j) - hash(i, j)) * su;
  const double bottom = hash(i, j + 1) + (hash(i + 1, j + 1) - hash(i, j + 1)) * su;
  return top + (bottom - top) * sv;
}

Raster8 canvas(int width, int height) {
  Raster8 raster;
  raster.width = width;
  raster.height = height;
  // Starts as opaque white. paint writes only the three colour channels, so its photos keep alpha
  // 255 from here.
  raster.data.assign(static_cast<std::size_t>(width) * height * 4, 255);
  return raster;
}

// Every pixel from `colour(x, y)` (pixel centres), on the executor's bands.
void paint(Raster8& raster, const std::function<Colour(double, double)>& colour, const Executor& executor) {
  // The colour function may be called from several bands at once, so it must only read what it
  // captures.
  executor.for_each_row_band(raster.height, 16, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y)
      for (int x = 0; x < raster.width; ++x) {
        const Colour c = colour(x + 0.5, y + 0.5);
        std::uint8_t* p = raster.pixel(x, y);
        // Scenes may compute values a little outside 0..255; rounding comes first, then the clamp,
        // so 255.6 becomes 256 and is stored as 255.
        for (int k = 0; k < 3; ++k)
          p[k] = static_cast<std::uint8_t>(std::clamp(std::lround(c[static_cast<std::size_t>(k)]), 0L, 255L));
      }
  });
}

// How much of the pixel at (x, y) lies inside: all or nothing when its four
// corners agree (the scenes' shapes are far wider than a pixel), else from a
// 4 × 4 grid of samples.
double coverage(const std::function<bool(double, double)>& inside, double x, double y) {
  const bool first = inside(x - 0.5, y - 0.5);
  if (inside(x + 0.5, y - 0.5) == first && inside(x - 0.5, y + 0.5) == first && inside(x + 0.5, y + 0.5) == first)
    return first ? 1 : 0;
  // The samples sit at −0.375, −0.125, 0.125 and 0.375 from the centre on each axis. A vertical
  // edge through the centre leaves 8 of 16 inside, a coverage of 0.5.
  int count = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) count += inside(x - 0.5 + (i + 0.5) / 4, y - 0.5 + (j + 0.5) / 4);
  return count / 16.0;
}

// Tests the side of each edge with a cross product. With y pointing down and corners in the order
// TL, TR, BR, BL, an inside point gives no negative value: for the edge (0, 0) to (10, 0), the
// point (5, 2) gives 20. Points on an edge count as inside. The quad must be convex and keep that
// order; reversed corners would turn the test around.
bool in_quad(const std::array<DocPoint, 4>& q, double x, double y) {
  for (int i = 0; i < 4; ++i) {
    const DocPoint& a = q[static_cast<std::size_t>(i)];
    const DocPoint& b = q[static_cast<std::size_t>((i + 1) % 4)];
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
  }
  return true;
}

// The quad moved toward its centre by `share` of the way.
std::array<DocPoint, 4> inset(const std::array<DocPoint, 4>& q, double share) {
  // The centre is the mean of the corners. For the poster's frame it is (835, 562.5), so a share
  // of 0.14 moves the top left corner from (560, 170) to (598.5, 224.95).
  const double cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4, cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4;
  std::array<DocPoint, 4> out = q;
  for (DocPoint& p : out) p = {p.x + (cx - p.x) * share, p.y + (cy - p.y) * share};
  return out;
}

Colour mix(const Colour& a, const Colour& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Colour scaled(const Colour& c, double k) {
  return {c[0] * k, c[1] * k, c[2] * k};
}

// ---- Scenes ----------------------------------------------------------------

constexpr int kWidth = 1600, kHeight = 1200;

// The placement's quad is measured in the photo's pixels, so moving a drawn object means moving
// its quad as well.
struct Scene {
  std::string name;
  Raster8 photo;
  CreatorPlacement placement;
};

Scene framed_poster(const Executor& executor) {
  const std::array<DocPoint, 4> frame = {{{560, 170}, {1110, 225}, {1095, 905}, {575, 950}}};
  // Mat and print are derived from the frame's quad, so all three keep the same perspective and
  // the print stays inside the mat when the frame is changed.
  const std::array<DocPoint, 4> mat = inset(frame, 0.07), print = inset(frame, 0.14);
  const Colour wall = {214, 204, 190}, floor = {128, 92, 64};
  Raster8 photo = canvas(kWidth, kHeight);
  paint(
      photo,
      [&](double x, double y) -> Colour {
        const double floor_line = 1010;
        if (y > floor_line) {
          // Planks are 60 pixels high with a dark 3-pixel seam every 240 pixels; each row shifts
          // its seams by 37 pixels so that they do not line up.
          const double plank = std::fmod(x + 37 * std::floor((y - floor_line) / 60), 240) < 3 ? 0.78 : 1.0;
          // Multiplying y by 6 makes the noise change six times as fast downward as across, which
          // draws it out into horizontal grain.
          return scaled(floor, plank * (0.92 + 0.08 * noise(x, y * 6, 40, 7)));
        }
        // Plaster, a little lighter toward the top left, with the frame's
        // shadow to its right and below it.
        Colour c = scaled(wall, 0.94 + 0.06 * (1 - y / floor_line) + 0.015 * noise(x, y, 9, 3));
        // Testing the point moved back by (18, 22) is the same as testing against a frame moved
        // right and down by that much.
        const double shadow = coverage([&](double sx, double sy) { return in_quad(frame, sx - 18, sy - 22); }, x, y);
        // The shadow is masked by the part outside the frame, so the blended pixels along the
        // frame's edge are not darkened twice.
        c = scaled(
            c, 1 - 0.28 * shadow * (1 - coverage([&](double sx, double sy) { return in_quad(frame, sx, sy); }, x, y)));
        const double frame_share = coverage([&](double sx, double sy) { return in_quad(frame, sx, sy); }, x, y);
        const double mat_share = coverage([&](double sx, double sy) { return in_quad(mat, sx, sy); }, x, y);
        // Frame first, then mat over it: what stays dark is the border between the two quads. The
        // print area is left mat-coloured, and being near white it barely changes a design
        // multiplied onto it.
        c = mix(c, {44, 38, 35}, frame_share);
        c = mix(c, {246, 244, 238}, mat_share);
        return c;
      },
      executor);
  Scene scene{"Framed poster", std::move(photo), {}};
  scene.placement.id = "poster";
  scene.placement.label = "Poster";
  scene.placement.targetQuad = print;
  scene.placement.blendMode = "multiply";
  return scene;
}

// A mug: the print wraps around its body, so the print's columns crowd
// toward the sides and its top and bottom edges follow the rim's ellipse.
Scene mug(const Executor& executor) {
  const double left = 560, right = 1040, top = 330, bottom = 950, rim = 52;
  const double cx = (left + right) / 2, rx = (right - left) / 2;
  const Colour backdrop_top = {236, 238, 240}, backdrop_bottom = {206, 210, 214}, table = {196, 184, 170};
  const Colour body = {246, 246, 244};
  // The ellipse's half height at x widens the body at both ends: at x = 800 it spans y from 278 to
  // 1002, at the sides only 330 to 950. The max keeps rounding from putting a negative number
  // under the root.
  const auto on_body = [&](double x, double y) {
    if (x < left || x > right) return false;
    const double dx = (x - cx) / rx, bow = rim * std::sqrt(std::max(0.0, 1 - dx * dx));
    return y > top + bow * 0.0 - bow && y < bottom + bow;
  };
  // The handle is the ring between two ellipses around the body's right edge. It starts 20 pixels
  // inside the body, which is painted later and hides the joint.
  const auto on_handle = [&](double x, double y) {
    const double ex = (x - right) / 150, ey = (y - 640) / 190, r = ex * ex + ey * ey;
    return x > right - 20 && r < 1 && r > 0.55;
  };
  // Smaller than the rim's ellipse by 14 pixels across and 8 down, so a strip of body colour stays
  // visible as the lip.
  const auto in_mouth = [&](double x, double y) {
    const double ex = (x - cx) / (rx - 14), ey = (y - top) / (rim - 8);
    return ex * ex + ey * ey < 1;
  };
  Raster8 photo = canvas(kWidth, kHeight);
  paint(
      photo,
      [&](double x, double y) -> Colour {
        Colour c = y > 880 ? scaled(table, 0.97 + 0.03 * noise(x, y, 90, 11) - 0.05 * (y - 880) / 320)
                           : mix(backdrop_top, backdrop_bottom, y / 880);
        // The mug's shadow on the table.
        const double sx = (x - cx - 60) / (rx + 90), sy = (y - bottom - 10) / 40;
        // The factor runs from 0.78 at the shadow's centre to exactly 1 at its edge, so the shadow
        // fades out without an outline.
        if (sx * sx + sy * sy < 1) c = scaled(c, 0.78 + 0.22 * (sx * sx + sy * sy));
        // Paint order is depth order: handle, then body, then mouth.
        const double handle = coverage(on_handle, x, y);
        c = mix(c, scaled(body, 0.80 + 0.12 * (640 - y) / 190), handle);
        const double share = coverage(on_body, x, y);
        if (share > 0) {
          // Lit from the front left: brightest a little left of the middle.
          const double angle = std::asin(std::clamp((x - cx) / rx, -1.0, 1.0));
          // The light peaks where the angle is −0.35, near x = 718, with a factor of 1, and falls
          // to about 0.49 at the right edge.
          const double light = 0.62 + 0.38 * std::cos(angle + 0.35);
          c = mix(c, scaled(body, light), share);
        }
        const double mouth = coverage(in_mouth, x, y);
        // Inside the mug the brightness rises from 0.55 at the far rim to 0.80 at the near one.
        c = mix(c, scaled(body, 0.55 + 0.25 * (y - top + rim) / (2 * rim)), mouth);
        return c;
      },
      executor);

  Scene scene{"Mug", std::move(photo), {}};
  CreatorPlacement& placement = scene.placement;
  placement.id = "print";
  placement.label = "Print area";
  const double x0 = 615, x1 = 985, y0 = 430, y1 = 820;
  placement.targetQuad = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
  placement.blendMode = "multiply";
  // 7 × 7 control points: columns at the sine of their angle around the
  // body, rows bowed down by the rim's ellipse (less at the sides).
  WarpMesh mesh = flat_mesh(2, 2);
  // The angle at which the print's side edges sit on the body: asin(185 / 240), about 0.88. Using
  // it for the outer columns puts them exactly on x0 and x1.
  const double span = std::asin((x1 - cx) / rx);
  // The loops rely on flat_mesh(2, 2) having 3 · 2 + 1 = 7 points a side.
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) {
      const double s = c / 6.0, angle = (s - 0.5) * 2 * span;
      // Column 1 lands at x ≈ 667, or 0.141 of the width instead of the even 0.167, which is the
      // crowding toward the sides.
      const double x = cx + rx * std::sin(angle);
      // Subtracting the bow at the side edges leaves the corners on the quad. The middle column
      // drops by about 19 pixels, so the bottom control points reach about 1.048, outside the unit
      // square.
      const double bow = rim * std::cos(angle) - rim * std::cos(span);
      mesh.points[static_cast<std::size_t>(r * 7 + c)] = {(x - x0) / (x1 - x0), r / 6.0 + bow / (y1 - y0)};
    }
  placement.warp = mesh;
  return scene;
}

// A canvas tote bag: a woven texture with soft folds, the print following
// them by displacement.
Scene tote_bag(const Executor& executor) {
  const Colour backdrop = {200, 212, 204}, cloth = {232, 222, 202};
  const double left = 420, right = 1180, top = 330, bottom = 1120;
  // Measures the distance to a rectangle 26 pixels smaller on each side; both parts are 0 inside
  // it, so only the corners come out rounded.
  const auto on_bag = [&](double x, double y) {
    const double r = 26;
    const double dx = std::max({left + r - x, 0.0, x - (right - r)}),
                 dy = std::max({top + r - y, 0.0, y - (bottom - r)});
    return dx * dx + dy * dy < r * r;
  };
  // Each strap end is a ring between two ellipses, cut off 5 pixels below the bag's top so that
  // the bag overlaps it.
  const auto on_strap = [&](double x, double y) {
    for (const double cx : {620.0, 980.0}) {
      const double ex = (x - cx) / 120, ey = (y - top) / 230, d = ex * ex + ey * ey;
      if (y < top + 5 && d < 1 && d > 0.72) return true;
    }
    return false;
  };
  Raster8 photo = canvas(kWidth, kHeight);
  paint(
      photo,
      [&](double x, double y) -> Colour {
        Colour c = scaled(backdrop, 0.95 + 0.05 * (1 - y / kHeight));
        const double bag_shadow = coverage([&](double sx, double sy) { return on_bag(sx - 14, sy - 16); }, x, y);
        c = scaled(c, 1 - 0.25 * bag_shadow);
        // Weave and folds change only the brightness, and brightness is what
        // build_displacement_map reads. Changing these terms therefore also changes how the print
        // bends.
        const double weave = 0.035 * std::sin(x * 1.9) * std::sin(y * 1.9) + 0.02 * noise(x, y, 3, 5);
        const double folds =
            0.10 * std::sin((x * 0.8 + y * 0.35) / 55) * std::sin(y / 140) + 0.06 * noise(x, y, 120, 9);
        const Colour fabric = scaled(cloth, 0.92 + weave + folds);
        // The bag is mixed in after the strap and covers its lower ends.
        c = mix(c, scaled(cloth, 0.86 + weave), coverage(on_strap, x, y));
        c = mix(c, fabric, coverage(on_bag, x, y));
        return c;
      },
      executor);

  Scene scene{"Tote bag", std::move(photo), {}};
  CreatorPlacement& placement = scene.placement;
  placement.id = "front";
  placement.label = "Front";
  placement.targetQuad = {{{560, 500}, {1040, 492}, {1046, 980}, {556, 986}}};
  placement.blendMode = "multiply";
  placement.opacity = 0.94;
  placement.displacement = true;
  placement.displacementStrength = 100;
  // Must read scene.photo, since the local photo has been moved from. The 1600 × 1200 scene gives
  // a 1200 × 900 map with blur radii 6 and 36.
  const DisplacementMap map = build_displacement_map(scene.photo, executor);
  // The null mesh means the displacement starts from the flat quad. displacementBaseWarp stays
  // empty to match, and the template's recipe then records a null warp. The strength passed here
  // must equal displacementStrength, or the saved recipe would not describe the saved mesh.
  if (auto displaced = displaced_mesh(map, placement.targetQuad, nullptr, 100)) placement.warp = std::move(*displaced);
  return scene;
}

// ---- Designs ---------------------------------------------------------------

constexpr int kDesignSide = 1000;

// Each pixel from `colour(x, y)` as RGBA in 0..255, 3 × 3 samples a pixel.
Raster8 design(const std::function<std::array<double, 4>(double, double)>& colour, const Executor& executor) {
  Raster8 raster = canvas(kDesignSide, kDesignSide);
  executor.for_each_row_band(kDesignSide, 16, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y)
      for (int x = 0; x < kDesignSide; ++x) {
        std::array<double, 4> sum{};
        for (int j = 0; j < 3; ++j)
          for (int i = 0; i < 3; ++i) {
            // Colours are weighted by alpha, which the function returns as 0..1, so transparent
            // samples do not darken an edge. With 3 of 9 samples opaque orange, the pixel keeps
            // the full orange and gets alpha 85.
            const auto c = colour(x + (i + 0.5) / 3, y + (j + 0.5) / 3);
            for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)] * c[3];
            sum[3] += c[3];
          }
        std::uint8_t* p = raster.pixel(x, y);
        for (int k = 0; k < 3; ++k)
          p[k] = static_cast<std::uint8_t>(sum[3] > 0 ? std::lround(sum[static_cast<std::size_t>(k)] / sum[3]) : 0);
        p[3] = static_cast<std::uint8_t>(std::lround(sum[3] / 9 * 255));
      }
  });
  return raster;
}

// A setting sun over a striped sea, in a round badge on transparency.
Raster8 sunset(const Executor& executor) {
  return design(
      [](double x, double y) -> std::array<double, 4> {
        const double dx = x - 500, dy = y - 500, r = std::hypot(dx, dy);
        if (r > 470) return {0, 0, 0, 0};
        if (r > 440) return {38, 42, 74, 1};
        if (y < 560) {
          // The sun is centred on the horizon at y = 560 and tested only above it, so just its
          // upper half shows.
          const double sun = std::hypot(dx, y - 560);
          if (sun < 230) return {255, 200 - 0.3 * (560 - y), 70, 1};
          return {255, 120 + 0.25 * y, 110 + 0.1 * y, 1};
        }
        const bool stripe = std::fmod(y - 560, 48) < 20;
        return stripe ? std::array<double, 4>{255, 170, 90, 1} : std::array<double, 4>{52, 86, 140, 1};
      },
      executor);
}

// Triangles in four colours, edge to edge.
Raster8 geometric(const Executor& executor) {
  static constexpr std::array<std::array<double, 3>, 4> kColours = {
      {{233, 79, 55}, {246, 198, 68}, {57, 160, 147}, {40, 54, 85}}};
  return design(
      [](double x, double y) -> std::array<double, 4> {
        const int i = static_cast<int>(x / 125), j = static_cast<int>(y / 125);
        const double u = std::fmod(x, 125) / 125, v = std::fmod(y, 125) / 125;
        // Neighbouring cells are split along opposite diagonals. The halves differ by 2 in the
        // colour index modulo 4, so they never share a colour: cell (1, 0) uses colours 3 and 1.
        const int half = (i + j) % 2 ? (u > v) : (u + v > 1);
        const auto& c = kColours[static_cast<std::size_t>((i * 3 + j * 5 + half * 2) % 4)];
        return {c[0], c[1], c[2], 1};
      },
      executor);
}

// Three waves in a ring, on transparency.
Raster8 waves(const Executor& executor) {
  return design(
      [](double x, double y) -> std::array<double, 4> {
        const double r = std::hypot(x - 500, y - 500);
        if (r > 430 && r < 480) return {20, 110, 160, 1};
        // Reached only when the ring test failed, so this clears the ring's rim and everything
        // outside, and the waves stop at the ring.
        if (r >= 430) return {0, 0, 0, 0};
        for (int k = 0; k < 3; ++k) {
          const double centre = 380 + k * 110 + 38 * std::sin((x - 500) / 70 + k);
          if (std::abs(y - centre) < 22) return {20.0 + 60 * k, 110.0 + 40 * k, 160.0 + 30 * k, 1};
        }
        return {0, 0, 0, 0};
      },
      executor);
}

}  // namespace

SampleSet make_sample_set(const Executor& executor) {
  SampleSet set;
  const Raster8 sun = sunset(executor), shapes = geometric(executor), sea = waves(executor);
  // Takes a copy of the pixels, as sun is still needed for its PNG. The requests below hold a
  // pointer to this design, so it must outlive the loop.
  const Design shown = make_design(Raster8{sun.data, sun.width, sun.height, 0, 0});
  for (auto make : {framed_poster, mug, tote_bag}) {
    const Scene scene = make(executor);
    TemplateRequest request;
    request.width = scene.photo.width;
    request.height = scene.photo.height;
    // The request views the scene's pixels without owning them; scene has to stay alive until the
    // template is written.
    request.background = scene.photo;
    request.placements = {scene.placement};
    request.designs = CreatorDesigns{&shown, {}};
    // Setting an alignment is also what makes the writer add the metadata, including the tote
    // bag's displacement recipe.
    request.alignment = "center";
    set.templates.push_back({scene.name + ".psd", write_creator_template(request, executor)});
  }
  set.designs.push_back({"Sunset.png", encode_png(sun, 6, executor)});
  set.designs.push_back({"Triangles.png", encode_png(shapes, 6, executor)});
  set.designs.push_back({"Waves.png", encode_png(sea, 6, executor)});
  return set;
}

}  // namespace quillmere::engine::creator
