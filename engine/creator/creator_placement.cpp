#include "engine/creator/creator_placement.hpp"

#include <cmath>

#include "engine/engine_error.hpp"
#include "engine/render/blend.hpp"
#include "engine/text.hpp"

namespace quillmere::engine::creator {
namespace {

// The even mesh of cols × rows points over a canvas, in its pixels.
std::vector<psd::Point> even_mesh(int cols, int rows, double width, double height) {
  std::vector<psd::Point> points;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) points.push_back({width * c / (cols - 1), height * r / (rows - 1)});
  return points;
}

}  // namespace

PlacementBounds placement_bounds(const CreatorPlacement& placement) {
  for (const DocPoint& p : placement.targetQuad)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
  double min_x = placement.targetQuad[0].x, max_x = min_x, min_y = placement.targetQuad[0].y, max_y = min_y;
  for (const DocPoint& p : placement.targetQuad) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  // Far outside any canvas: no bounds at all.
  constexpr double kFar = 1e9;
  if (min_x < -kFar || max_x > kFar || min_y < -kFar || max_y > kFar) return {};
  PlacementBounds bounds;
  bounds.left = static_cast<int>(std::floor(min_x));
  bounds.top = static_cast<int>(std::floor(min_y));
  bounds.width = static_cast<int>(std::ceil(max_x)) - bounds.left;
  bounds.height = static_cast<int>(std::ceil(max_y)) - bounds.top;
  return bounds;
}

std::string layer_name(const CreatorPlacement& placement) {
  const std::string name = trimmed(placement.label);
  return name.empty() ? "Placement" : name;
}

BlendMode writer_blend_mode(const std::string& mode) {
  for (std::size_t i = 0; i < kComputedBlendModeCount; ++i) {
    const std::string_view name = kBlendModes[i].name;
    if (name.size() != mode.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = name[k] == mode[k] || (name[k] == '-' && mode[k] == ' ');
    if (same) return kBlendModes[i].mode;
  }
  throw EngineError("Unsupported PSD writer blend mode \"" + mode + "\"");
}

bool is_identity_mesh(const std::optional<WarpMesh>& mesh) {
  if (!mesh) return true;
  if (mesh->cols < 2 || mesh->rows < 2 || mesh->points.size() != static_cast<std::size_t>(mesh->cols) * mesh->rows)
    return false;
  for (int r = 0; r < mesh->rows; ++r)
    for (int c = 0; c < mesh->cols; ++c) {
      const DocPoint& p = mesh->points[static_cast<std::size_t>(r * mesh->cols + c)];
      if (std::abs(p.x - static_cast<double>(c) / (mesh->cols - 1)) > 1e-9 ||
          std::abs(p.y - static_cast<double>(r) / (mesh->rows - 1)) > 1e-9)
        return false;
    }
  return true;
}

std::vector<double> quilt_slices(int patches, double length) {
  std::vector<double> slices{-0.6};
  for (int k = 1; k < patches; ++k) slices.push_back(length * k / patches);
  slices.push_back(length + 0.6);
  return slices;
}

psd::PlacedLayer placed_layer_record(const CreatorPlacement& placement) {
  const PlacementBounds bounds = placement_bounds(placement);
  const double width = bounds.width, height = bounds.height;
  psd::PlacedLayer placed;
  for (const DocPoint& p : placement.targetQuad) {
    placed.transform.push_back(p.x);
    placed.transform.push_back(p.y);
  }
  placed.nonAffineTransform = placed.transform;
  placed.width = width;
  placed.height = height;

  psd::WarpRecord warp;
  warp.style = "custom";
  warp.top = 0, warp.left = 0, warp.bottom = height, warp.right = width;
  if (is_identity_mesh(placement.warp)) {
    warp.meshPoints = even_mesh(4, 4, width, height);
  } else {
    const WarpMesh& mesh = *placement.warp;
    if (mesh.cols < 4 || mesh.rows < 4 || (mesh.cols - 1) % 3 != 0 || (mesh.rows - 1) % 3 != 0 ||
        mesh.points.size() != static_cast<std::size_t>(mesh.cols) * mesh.rows)
      throw EngineError(layer_name(placement) + ": warp mesh is not 3U + 1 by 3V + 1 points");
    for (const DocPoint& p : mesh.points) warp.meshPoints.push_back({p.x * width, p.y * height});
    if (mesh.cols > 4 || mesh.rows > 4) {
      warp.deformNumRows = mesh.rows;
      warp.deformNumCols = mesh.cols;
      warp.quiltSliceX = quilt_slices((mesh.cols - 1) / 3, width);
      warp.quiltSliceY = quilt_slices((mesh.rows - 1) / 3, height);
    }
  }
  placed.warp = std::move(warp);
  return placed;
}

Raster8 project_placement(const CreatorPlacement& placement, const Design& design, int document_width,
                          int document_height, const std::string& fallback_alignment, double scale_x, double scale_y,
                          const Executor& executor) {
  psd::Layer layer;
  layer.name = layer_name(placement);
  layer.placedLayer = placed_layer_record(placement);
  for (std::size_t i = 0; i < layer.placedLayer->transform.size(); i += 2) {
    layer.placedLayer->transform[i] *= scale_x;
    layer.placedLayer->transform[i + 1] *= scale_y;
  }
  layer.placedLayer->nonAffineTransform = layer.placedLayer->transform;
  const PlacementMode mode{"contentFit", placement.alignment.value_or(fallback_alignment)};
  return place_design(layer, design, mode, document_width, document_height, std::nullopt, nullptr, executor);
}

}  // namespace quillmere::engine::creator
