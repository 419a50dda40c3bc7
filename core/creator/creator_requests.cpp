/*
 * Turns the creator's JSON into a checked CreatorDocument, stopping at the first field that does
 * not fit with a Failure that names it. The document reader resolves the paths against a base
 * folder and passes each placement to a reader of its own, which in turn uses the mesh and point
 * readers. Names such as `placements[2].opacity` are built on the way down, so a message points at
 * the exact entry. Hidden placements are checked like the others but left out of the result.
 */
#include "core/creator/creator_requests.hpp"

#include <cmath>

#include "engine/render/template_alignment.hpp"

namespace quillmere::creator {
namespace {

namespace fs = std::filesystem;
using engine::creator::CreatorPlacement;
using engine::creator::DocPoint;
using engine::creator::WarpMesh;

// 73 is 3 × 24 + 1, so a mesh has at most 73 × 73 = 5329 points.
constexpr int kMaxMeshSide = 73;

// Treats an explicit null like an absent key. The pointer leads into the record, which must
// outlive it.
const Json* field(const Json& record, const char* key) {
  const auto found = record.find(key);
  return found == record.end() || found->is_null() ? nullptr : &*found;
}

// Joins a relative path to the base; with an empty base only absolute paths pass. With base
// "/work/set", "../a.png" becomes "/work/a.png". The normalising works on the text alone: the disk
// is not consulted, so the file need not exist.
Outcome<fs::path> path_from(const Json* value, const std::string& name, const fs::path& base) {
  if (!value || !value->is_string() || value->get<std::string>().empty())
    return Failure{"`" + name + "` must be a file path"};
  fs::path path(value->get<std::string>());
  if (!path.is_absolute()) {
    if (base.empty()) return Failure{"`" + name + "` must be absolute"};
    path = base / path;
  }
  return path.lexically_normal();
}

// An absent alignment succeeds with an empty optional; a Failure means that one was given but is
// not known.
Outcome<std::optional<std::string>> alignment_from(const Json* value, const std::string& name) {
  if (!value) return std::optional<std::string>{};
  if (!value->is_string() || !engine::is_alignment(value->get<std::string>()))
    return Failure{"`" + name + "` must be \"center\", \"top\", \"bottom\", \"left\" or \"right\""};
  return std::optional(value->get<std::string>());
}

// Both limits are allowed values. The fallback is returned as it is, without a range check. The
// type test comes first because reading a non-number as a double would throw.
Outcome<double> number_from(const Json* value, const std::string& name, double fallback, double low, double high) {
  if (!value) return fallback;
  if (!value->is_number() || !std::isfinite(value->get<double>()) || value->get<double>() < low ||
      value->get<double>() > high)
    return Failure{"`" + name + "` must be a number from " + Json(low).dump() + " to " + Json(high).dump()};
  return value->get<double>();
}

// Only the id and the quad are required. An absent opacity becomes 1 and an absent strength 100;
// label, blend mode, warp and displacement keep the defaults of CreatorPlacement.
Outcome<CreatorPlacement> placement_from(const Json& record, const std::string& name) {
  if (!record.is_object()) return Failure{"`" + name + "` must be a record"};
  CreatorPlacement placement;
  const Json* id = field(record, "id");
  if (!id || !id->is_string() || id->get<std::string>().empty()) return Failure{"`" + name + ".id` must be a text"};
  placement.id = id->get<std::string>();
  if (const Json* label = field(record, "label")) {
    if (!label->is_string()) return Failure{"`" + name + ".label` must be a text"};
    placement.label = label->get<std::string>();
  }
  const Json* quad = field(record, "targetQuad");
  if (!quad || !quad->is_array() || quad->size() != 4)
    return Failure{"`" + name + ".targetQuad` must be four points {x, y}"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto point = point_from_json((*quad)[i]);
    if (!point) return Failure{"`" + name + ".targetQuad` must be four points {x, y}"};
    placement.targetQuad[i] = *point;
  }
  auto opacity = number_from(field(record, "opacity"), name + ".opacity", 1, 0, 1);
  if (!opacity) return Failure{opacity.error()};
  placement.opacity = opacity.value();
  if (const Json* mode = field(record, "blendMode")) {
    if (!mode->is_string()) return Failure{"`" + name + ".blendMode` must be a text"};
    placement.blendMode = mode->get<std::string>();
  }
  auto alignment = alignment_from(field(record, "alignment"), name + ".alignment");
  if (!alignment) return Failure{alignment.error()};
  placement.alignment = alignment.value();
  if (const Json* warp = field(record, "warp")) {
    auto mesh = mesh_from_json(*warp);
    // The mesh reader does not know which placement it serves, so the name is put in front here.
    if (!mesh) return Failure{"`" + name + ".warp`: " + mesh.error()};
    placement.warp = std::move(mesh.value());
  }
  if (const Json* on = field(record, "displacement")) {
    if (!on->is_boolean()) return Failure{"`" + name + ".displacement` must be true or false"};
    placement.displacement = on->get<bool>();
  }
  auto strength = number_from(field(record, "displacementStrength"), name + ".displacementStrength", 100, 0, 200);
  if (!strength) return Failure{strength.error()};
  placement.displacementStrength = strength.value();
  return placement;
}

}  // namespace

// Gives none unless both coordinates are finite numbers; other keys are ignored.
std::optional<DocPoint> point_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto x = value.find("x"), y = value.find("y");
  if (x == value.end() || y == value.end() || !x->is_number() || !y->is_number()) return std::nullopt;
  const DocPoint point{x->get<double>(), y->get<double>()};
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  return point;
}

// Each failure gives the same text, which states the whole rule for a mesh.
Outcome<WarpMesh> mesh_from_json(const Json& value) {
  const Failure wrong{"`warp` must be {cols, rows, points} with 3U + 1 by 3V + 1 finite points, at most 73 a side"};
  if (!value.is_object()) return wrong;
  const auto cols = value.find("cols"), rows = value.find("rows"), points = value.find("points");
  if (cols == value.end() || rows == value.end() || points == value.end() || !cols->is_number_integer() ||
      !rows->is_number_integer() || !points->is_array())
    return wrong;
  // Accepts 4, 7, 10 and so on up to 73; 5 fails because 4 is not a multiple of 3. The sides are
  // tested as long long, so a number too big for int is refused before the narrowing reads below.
  const auto side_ok = [](long long n) { return n >= 4 && n <= kMaxMeshSide && (n - 1) % 3 == 0; };
  if (!side_ok(cols->get<long long>()) || !side_ok(rows->get<long long>())) return wrong;
  WarpMesh mesh;
  mesh.cols = cols->get<int>();
  mesh.rows = rows->get<int>();
  // Both sides are at most 73 by now, so the product cannot overflow and the loop below is
  // bounded.
  if (points->size() != static_cast<std::size_t>(mesh.cols) * static_cast<std::size_t>(mesh.rows)) return wrong;
  for (const Json& entry : *points) {
    const auto point = point_from_json(entry);
    if (!point) return wrong;
    mesh.points.push_back(*point);
  }
  return mesh;
}

Outcome<CreatorDocument> creator_document_from_json(const Json& record, const fs::path& base) {
  if (!record.is_object()) return Failure{"The creator document must be a record"};
  CreatorDocument document;
  auto photo = path_from(field(record, "photoPath"), "photoPath", base);
  if (!photo) return Failure{photo.error()};
  document.photoPath = photo.value();
  const Json* placements = field(record, "placements");
  if (!placements || !placements->is_array()) return Failure{"`placements` must be a list"};
  // Counts hidden entries too, and refuses an overlong list before any placement is read.
  if (placements->size() > kMaxCreatorPlacements)
    return Failure{"`placements` holds more than " + std::to_string(kMaxCreatorPlacements) + " placements"};
  for (std::size_t i = 0; i < placements->size(); ++i) {
    const Json& entry = (*placements)[i];
    const std::string name = "placements[" + std::to_string(i) + "]";
    auto placement = placement_from(entry, name);
    if (!placement) return Failure{placement.error()};
    // Ids are the keys of `placementDesigns`, so a repeat would overwrite the design of an earlier
    // placement.
    for (const CreatorPlacement& earlier : document.placements)
      if (earlier.id == placement.value().id) return Failure{"`" + name + ".id` repeats \"" + earlier.id + "\""};
    // Comes after the checks, so a malformed hidden entry still fails the document, but its design
    // path is not read. A `hidden` that is not a boolean is ignored and the placement stays.
    if (const Json* hidden = field(entry, "hidden"); hidden && hidden->is_boolean() && hidden->get<bool>()) continue;
    if (const Json* design = field(entry, "designPath")) {
      auto path = path_from(design, name + ".designPath", base);
      if (!path) return Failure{path.error()};
      document.placementDesigns[placement.value().id] = path.value();
    }
    // Moved last, since the id is still needed as the key for the design path above.
    document.placements.push_back(std::move(placement.value()));
  }
  // Optional, unlike the photo: without it `designPath` keeps its default, but a value that is not
  // a usable path fails the document.
  if (const Json* design = field(record, "designPath")) {
    auto path = path_from(design, "designPath", base);
    if (!path) return Failure{path.error()};
    document.designPath = path.value();
  }
  auto alignment = alignment_from(field(record, "alignment"), "alignment");
  if (!alignment) return Failure{alignment.error()};
  document.alignment = alignment.value();
  return document;
}

}  // namespace quillmere::creator
