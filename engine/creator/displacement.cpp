/*
 * Turns a photo into a map of local light and dark, then uses that map to shift the points of a
 * placement's warp mesh. build_displacement_map shrinks the photo's luminance across and then
 * down, blurs it at two radii and keeps the scaled difference. displaced_mesh reads the map
 * through sample: it takes surface points from the mesh or the flat quad, projects them into the
 * document, offsets them and projects them back. The map stores the photo's size beside its own,
 * so positions are given in document pixels whatever the map's resolution.
 */
#include "engine/creator/displacement.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine_error.hpp"
#include "engine/render/box_blur.hpp"
#include "engine/render/homography.hpp"

namespace quillmere::engine::creator {
namespace {

// One more than kMeshPatches, so each sample sits on a patch corner of the output mesh.
constexpr int kGrid = 25;         // samples across and down a placement
constexpr int kMeshPatches = 24;  // (73 − 1) / 3

// Area-averaging weights of `source` cells into `target` cells along one
// axis: for each target cell, the source cells it covers and how much.
struct Span {
  int first = 0;
  std::vector<float> weights;  // normalised
};

// Shrinking 3 cells to 2 gives a ratio of 1.5: target 0 covers source 0 fully and half of source 1
// (weights 2/3 and 1/3), target 1 the other half and source 2 (1/3 and 2/3).
std::vector<Span> area_spans(int source, int target) {
  std::vector<Span> spans(static_cast<std::size_t>(target));
  const double ratio = static_cast<double>(source) / target;
  for (int t = 0; t < target; ++t) {
    const double from = t * ratio, to = (t + 1) * ratio;
    Span& span = spans[static_cast<std::size_t>(t)];
    span.first = static_cast<int>(std::floor(from));
    // The cap at source - 1 keeps a rounded-up `to` from reaching past the last cell.
    const int last = std::min(source - 1, static_cast<int>(std::ceil(to)) - 1);
    for (int s = span.first; s <= last; ++s) {
      const double overlap = std::min<double>(s + 1, to) - std::max<double>(s, from);
      span.weights.push_back(static_cast<float>(std::max(0.0, overlap) / ratio));
    }
  }
  return spans;
}

// Three box passes of radius r across and down, edges repeating.
std::vector<float> blurred(std::vector<float> values, int width, int height, int radius, const Executor& executor) {
  for (int pass = 0; pass < 3; ++pass) {
    executor.for_each_row_band(height, 16, [&](int first, int end) {
      std::vector<float> line;
      box_pass_lines(values.data(), width, first, end, 1, width, radius, line);
    });
    // The same pass with the two strides swapped, so that the lines are columns. for_each_row_band
    // returns only when its bands are done, so a column never reads a half-blurred row.
    executor.for_each_row_band(width, 64, [&](int first, int end) {
      std::vector<float> line;
      box_pass_lines(values.data(), height, first, end, width, 1, radius, line);
    });
  }
  return values;
}

// The four weights sum to 1 for any t, so a patch point is a weighted mean of its control points.
double bernstein(int index, double t) {
  const double u = 1 - t;
  switch (index) {
    case 0:
      return u * u * u;
    case 1:
      return 3 * t * u * u;
    case 2:
      return 3 * t * t * u;
    default:
      return t * t * t;
  }
}

// evaluate_mesh indexes the points without checks of its own, so the size must be proved here
// before it is called.
void check_mesh(const WarpMesh& mesh) {
  const bool shaped = mesh.cols >= 4 && mesh.rows >= 4 && (mesh.cols - 1) % 3 == 0 && (mesh.rows - 1) % 3 == 0 &&
                      mesh.points.size() == static_cast<std::size_t>(mesh.cols) * mesh.rows;
  if (!shaped) throw EngineError("Warp mesh must have 3U + 1 by 3V + 1 points");
}

}  // namespace

double DisplacementMap::sample(double x, double y) const noexcept {
  if (width <= 0 || height <= 0 || documentWidth <= 0 || documentHeight <= 0) return 0;
  // The half pixel puts whole numbers on pixel centres: with 4 map pixels over 400 document
  // pixels, x = 150 gives 1.5 - 0.5 = 1, exactly pixel 1.
  const double mx = std::clamp(x * width / documentWidth - 0.5, 0.0, width - 1.0);
  const double my = std::clamp(y * height / documentHeight - 0.5, 0.0, height - 1.0);
  // A NaN passes through clamp, and converting it to int would be undefined.
  if (!std::isfinite(mx) || !std::isfinite(my)) return 0;
  const int x0 = static_cast<int>(mx), y0 = static_cast<int>(my);
  // On the last column or row both neighbours are the same pixel, which keeps the reads inside
  // `values`.
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const double fx = mx - x0, fy = my - y0;
  const auto at = [&](int cx, int cy) {
    return static_cast<double>(values[static_cast<std::size_t>(cy) * width + cx]);
  };
  const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
  const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
  return top + (bottom - top) * fy;
}

std::array<int, 2> displacement_blur_radii(int map_width, int map_height) noexcept {
  const double k = std::min(map_width, map_height) / 800.0;
  // The floors of 1 and 2 keep the coarse blur wider than the fine one on tiny maps, where equal
  // radii would cancel to zero.
  return {std::max(1, static_cast<int>(std::lround(5 * k))), std::max(2, static_cast<int>(std::lround(32 * k)))};
}

DisplacementMap build_displacement_map(const RasterView& photo, const Executor& executor) {
  if (photo.width <= 0 || photo.height <= 0 || !photo.data)
    throw EngineError("Cannot build a displacement map of an empty photo");
  DisplacementMap map;
  map.documentWidth = photo.width;
  map.documentHeight = photo.height;
  const double scale =
      std::min(1.0, static_cast<double>(kDisplacementMapMaxSide) / std::max(photo.width, photo.height));
  // A 1 × 3000 photo has scale 0.4 and its width would round to 0, hence the floor of 1.
  map.width = std::max(1, static_cast<int>(std::lround(photo.width * scale)));
  map.height = std::max(1, static_cast<int>(std::lround(photo.height * scale)));

  // Luminance of the premultiplied colour, so averaging it equals
  // shrinking the photo first (luminance is linear in the components).
  const std::vector<Span> across = area_spans(photo.width, map.width), down = area_spans(photo.height, map.height);
  // Rows shrunk across first (photo height × map width), then down.
  std::vector<float> narrow(static_cast<std::size_t>(photo.height) * map.width);
  // Each band writes only its own rows of `narrow` and has its own luminance line, so the bands
  // need no lock.
  executor.for_each_row_band(photo.height, 32, [&](int first, int end) {
    std::vector<float> luminance(static_cast<std::size_t>(photo.width));
    for (int y = first; y < end; ++y) {
      const std::uint8_t* p = photo.pixel(0, y);
      for (int x = 0; x < photo.width; ++x, p += 4)
        luminance[static_cast<std::size_t>(x)] =
            static_cast<float>((0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) * p[3] / 255.0);
      float* out = narrow.data() + static_cast<std::size_t>(y) * map.width;
      for (int t = 0; t < map.width; ++t) {
        const Span& span = across[static_cast<std::size_t>(t)];
        double sum = 0;
        for (std::size_t k = 0; k < span.weights.size(); ++k)
          sum += span.weights[k] * luminance[static_cast<std::size_t>(span.first) + k];
        out[t] = static_cast<float>(sum);
      }
    }
  });
  std::vector<float> luminance(static_cast<std::size_t>(map.width) * map.height);
  // Needs the finished `narrow`, because one output row gathers several of its rows, which may
  // come from different bands of the loop above.
  executor.for_each_row_band(map.height, 16, [&](int first, int end) {
    for (int t = first; t < end; ++t) {
      const Span& span = down[static_cast<std::size_t>(t)];
      float* out = luminance.data() + static_cast<std::size_t>(t) * map.width;
      for (int x = 0; x < map.width; ++x) {
        double sum = 0;
        for (std::size_t k = 0; k < span.weights.size(); ++k)
          sum += span.weights[k] * narrow[(static_cast<std::size_t>(span.first) + k) * map.width + x];
        out[x] = static_cast<float>(sum);
      }
    }
  });
  executor.check_cancelled();

  const auto [fine_radius, coarse_radius] = displacement_blur_radii(map.width, map.height);
  // The fine blur copies `luminance` and the coarse one takes it over, so the fine blur has to
  // come first.
  const std::vector<float> fine = blurred(luminance, map.width, map.height, fine_radius, executor);
  const std::vector<float> coarse = blurred(std::move(luminance), map.width, map.height, coarse_radius, executor);
  map.values.resize(fine.size());
  // A fine value of 120 over a coarse 96 gives 24 / 48 = 0.5; differences of 48 or more saturate
  // at 1 or -1.
  for (std::size_t i = 0; i < fine.size(); ++i)
    map.values[i] = static_cast<float>(std::clamp((fine[i] - coarse[i]) / 48.0, -1.0, 1.0));
  return map;
}

// Evenly spaced control points make each patch linear, so evaluating this mesh returns (s, t)
// itself. Both counts must be at least 1, as the points are divided by cols - 1 and rows - 1.
WarpMesh flat_mesh(int patches_across, int patches_down) {
  WarpMesh mesh;
  mesh.cols = 3 * patches_across + 1;
  mesh.rows = 3 * patches_down + 1;
  mesh.points.reserve(static_cast<std::size_t>(mesh.cols) * mesh.rows);
  for (int r = 0; r < mesh.rows; ++r)
    for (int c = 0; c < mesh.cols; ++c)
      mesh.points.push_back({static_cast<double>(c) / (mesh.cols - 1), static_cast<double>(r) / (mesh.rows - 1)});
  return mesh;
}

DocPoint evaluate_mesh(const WarpMesh& mesh, double s, double t) noexcept {
  const int across = (mesh.cols - 1) / 3, down = (mesh.rows - 1) / 3;
  // At s = 1 the floor gives `across`, one past the last patch; the clamp picks the last patch and
  // u becomes 1, its far edge.
  const int i = std::clamp(static_cast<int>(std::floor(s * across)), 0, across - 1);
  const int j = std::clamp(static_cast<int>(std::floor(t * down)), 0, down - 1);
  const double u = s * across - i, v = t * down - j;
  DocPoint point{0, 0};
  for (int b = 0; b < 4; ++b) {
    const double wv = bernstein(b, v);
    for (int a = 0; a < 4; ++a) {
      const double w = bernstein(a, u) * wv;
      // Patches start 3 points apart but use 4, so neighbours share their border points and the
      // surface has no gaps.
      const DocPoint& p = mesh.points[static_cast<std::size_t>(3 * j + b) * mesh.cols + 3 * i + a];
      point.x += w * p.x;
      point.y += w * p.y;
    }
  }
  return point;
}

std::optional<WarpMesh> displaced_mesh(const DisplacementMap& map, const std::array<DocPoint, 4>& quad,
                                       const WarpMesh* mesh, double strength) {
  // Checked before the strength, so a malformed mesh throws even when nothing would be displaced.
  if (mesh) check_mesh(*mesh);
  // Written as a negation so that NaN also returns nothing.
  if (!(strength > 0)) return std::nullopt;
  strength = std::min(strength, 200.0);
  Homography forward;
  try {
    forward = homography_from_quad(quad);
  } catch (const EngineError&) {
    throw EngineError("Cannot displace a collapsed placement.");
  }
  const InverseHomography backward = inverse(forward);
  // The shift in document pixels for a map value of 1: a 400 × 200 document at strength 100 gives
  // 200 * 0.0075 = 1.5.
  const double reach = std::min(map.documentWidth, map.documentHeight) * 0.0075 * strength / 100;

  std::vector<DocPoint> grid(static_cast<std::size_t>(kGrid) * kGrid);
  for (int r = 0; r < kGrid; ++r)
    for (int c = 0; c < kGrid; ++c) {
      const double s = static_cast<double>(c) / (kGrid - 1), t = static_cast<double>(r) / (kGrid - 1);
      const DocPoint unit = mesh ? evaluate_mesh(*mesh, s, t) : DocPoint{s, t};
      const DocPoint at = forward.map(unit.x, unit.y);
      const double offset = map.sample(at.x, at.y) * reach;
      // The offset is added in document pixels, so its size there does not depend on the quad's
      // scale or perspective; the result returns to the unit square, where mesh points are kept.
      const auto back = backward.map(at.x + offset, at.y + offset);
      if (!back || !std::isfinite(back->x) || !std::isfinite(back->y))
        throw EngineError("Cannot displace a collapsed placement.");
      grid[static_cast<std::size_t>(r) * kGrid + c] = *back;
    }

  WarpMesh out;
  out.cols = out.rows = 3 * kMeshPatches + 1;
  out.points.reserve(static_cast<std::size_t>(out.cols) * out.rows);
  const auto node = [&](int c, int r) { return grid[static_cast<std::size_t>(r) * kGrid + c]; };
  for (int r = 0; r < out.rows; ++r) {
    const double gy = r / 3.0;
    // Three mesh steps span one grid cell: row 4 lies a third of the way from node 1 to node 2.
    // Row 72 gives 24, which is held at node 23 with fy = 1 so that r0 + 1 stays inside the grid.
    const int r0 = std::min(static_cast<int>(gy), kGrid - 2);
    const double fy = gy - r0;
    for (int c = 0; c < out.cols; ++c) {
      const double gx = c / 3.0;
      const int c0 = std::min(static_cast<int>(gx), kGrid - 2);
      const double fx = gx - c0;
      const DocPoint a = node(c0, r0), b = node(c0 + 1, r0), d = node(c0, r0 + 1), e = node(c0 + 1, r0 + 1);
      out.points.push_back({(a.x * (1 - fx) + b.x * fx) * (1 - fy) + (d.x * (1 - fx) + e.x * fx) * fy,
                            (a.y * (1 - fx) + b.y * fx) * (1 - fy) + (d.y * (1 - fx) + e.y * fx) * fy});
    }
  }
  return out;
}

}  // namespace quillmere::engine::creator
