#include "core/creator/displaced_meshes.hpp"

#include <cmath>

#include "core/creator/creator_requests.hpp"
#include "engine/engine_error.hpp"

namespace quillmere::creator {
namespace {

namespace fs = std::filesystem;
using engine::creator::DocPoint;
using engine::creator::WarpMesh;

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
    const auto point = point_from_json((*quad)[i]);
    if (!point) return Failure{"`targetQuad` must be four points {x, y}"};
    request.targetQuad[i] = *point;
  }

  if (const auto warp = record.find("warp"); warp != record.end() && !warp->is_null()) {
    auto mesh = mesh_from_json(*warp);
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

Outcome<Json> DisplacedMeshes::displace(const DisplacementRequest& request) {
  auto map = photos_.map(request.photoPath);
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
