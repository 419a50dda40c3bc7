#include "core/creator/displaced_meshes.hpp"

#include <cmath>

#include "core/template_files.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"

namespace quillmere::creator {
namespace {

namespace fs = std::filesystem;
using engine::creator::DocPoint;
using engine::creator::WarpMesh;

constexpr int kMaxMeshSide = 73;

std::optional<DocPoint> point_from(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto x = value.find("x"), y = value.find("y");
  if (x == value.end() || y == value.end() || !x->is_number() || !y->is_number()) return std::nullopt;
  const DocPoint point{x->get<double>(), y->get<double>()};
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  return point;
}

Outcome<WarpMesh> mesh_from(const Json& value) {
  const Failure wrong{"`warp` must be {cols, rows, points} with 3U + 1 by 3V + 1 finite points, at most 73 a side"};
  if (!value.is_object()) return wrong;
  const auto cols = value.find("cols"), rows = value.find("rows"), points = value.find("points");
  if (cols == value.end() || rows == value.end() || points == value.end() || !cols->is_number_integer() ||
      !rows->is_number_integer() || !points->is_array())
    return wrong;
  WarpMesh mesh;
  mesh.cols = cols->get<int>();
  mesh.rows = rows->get<int>();
  const auto side_ok = [](int n) { return n >= 4 && n <= kMaxMeshSide && (n - 1) % 3 == 0; };
  if (!side_ok(mesh.cols) || !side_ok(mesh.rows) ||
      points->size() != static_cast<std::size_t>(mesh.cols) * static_cast<std::size_t>(mesh.rows))
    return wrong;
  for (const Json& entry : *points) {
    const auto point = point_from(entry);
    if (!point) return wrong;
    mesh.points.push_back(*point);
  }
  return mesh;
}

}  // namespace

Outcome<DisplacementRequest> displacement_request_from_json(const Json& record) {
  if (!record.is_object()) return Failure{"The displacement request must be a record"};
  DisplacementRequest request;
  const auto photo = record.find("photoPath");
  if (photo == record.end() || !photo->is_string() || photo->get<std::string>().empty())
    return Failure{"`photoPath` must be a file path"};
  request.photoPath = fs::path(photo->get<std::string>());
  if (!request.photoPath.is_absolute()) return Failure{"`photoPath` must be absolute"};

  const auto quad = record.find("targetQuad");
  if (quad == record.end() || !quad->is_array() || quad->size() != 4)
    return Failure{"`targetQuad` must be four points {x, y}"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto point = point_from((*quad)[i]);
    if (!point) return Failure{"`targetQuad` must be four points {x, y}"};
    request.targetQuad[i] = *point;
  }

  if (const auto warp = record.find("warp"); warp != record.end() && !warp->is_null()) {
    auto mesh = mesh_from(*warp);
    if (!mesh) return Failure{mesh.error()};
    request.warp = std::move(mesh.value());
  }
  if (const auto strength = record.find("strength"); strength != record.end() && !strength->is_null()) {
    if (!strength->is_number() || !std::isfinite(strength->get<double>()) || strength->get<double>() < 0 ||
        strength->get<double>() > 200)
      return Failure{"`strength` must be a number from 0 to 200"};
    request.strength = strength->get<double>();
  }
  return request;
}

Json to_json(const WarpMesh& mesh) {
  Json points = Json::array();
  for (const DocPoint& p : mesh.points) points.push_back(Json{{"x", p.x}, {"y", p.y}});
  return Json{{"cols", mesh.cols}, {"rows", mesh.rows}, {"points", std::move(points)}};
}

Outcome<std::shared_ptr<const engine::creator::DisplacementMap>> DisplacedMeshes::map_for(const fs::path& photo) {
  std::error_code error;
  const auto size = fs::file_size(photo, error);
  const auto modified = error ? fs::file_time_type{} : fs::last_write_time(photo, error);
  if (error) return Failure{"Cannot read '" + photo.string() + "': " + error.message()};
  {
    std::lock_guard lock(mutex_);
    if (cached_ && cached_->path == photo && cached_->size == size && cached_->modified == modified)
      return cached_->map;
  }
  try {
    const engine::Executor executor = engine_.executor();
    const std::vector<std::uint8_t> bytes = read_engine_file(photo);
    const engine::Raster8 pixels =
        engine::decode_image(bytes, engine::design_mime_type(photo.filename().string()), executor);
    auto map = std::make_shared<const engine::creator::DisplacementMap>(
        engine::creator::build_displacement_map(pixels, executor));
    std::lock_guard lock(mutex_);
    cached_ = Cached{photo, size, modified, map};
    return map;
  } catch (const engine::EngineError& failure) {
    return Failure{failure.what()};
  } catch (const std::bad_alloc&) {
    return Failure{"Exceeded memory limit"};
  }
}

Outcome<Json> DisplacedMeshes::displace(const DisplacementRequest& request) {
  auto map = map_for(request.photoPath);
  if (!map) return Failure{map.error()};
  try {
    const auto mesh = engine::creator::displaced_mesh(*map.value(), request.targetQuad,
                                                      request.warp ? &*request.warp : nullptr, request.strength);
    return Json{{"warp", mesh ? to_json(*mesh) : Json(nullptr)}};
  } catch (const engine::EngineError& failure) {
    return Failure{failure.what()};
  }
}

}  // namespace quillmere::creator
