#include "tools/engine/inspect_json.hpp"

#include <cstdio>

#include "engine/psd/reader.hpp"

namespace quillmere::tools {
namespace {

using engine::psd::Json;
using namespace engine::psd;

std::string checksum(const Raster& raster) {
  const Raster bytes = to_8bit(raster);
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t byte : bytes.data) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

Json raster_json(const Raster& raster) {
  return Json{{"width", raster.width}, {"height", raster.height}, {"bits", raster.bits}, {"checksum", checksum(raster)}};
}

template <class T>
void put(Json& record, const char* key, const std::optional<T>& value) {
  if (value) record[key] = *value;
}

Json mask_json(const MaskRecord& mask, bool pixels) {
  Json record = Json::object();
  record["top"] = mask.top;
  record["left"] = mask.left;
  record["bottom"] = mask.bottom;
  record["right"] = mask.right;
  record["defaultColor"] = mask.defaultColor;
  record["disabled"] = mask.disabled;
  record["positionRelativeToLayer"] = mask.positionRelativeToLayer;
  record["fromVectorData"] = mask.fromVectorData;
  put(record, "userMaskDensity", mask.userMaskDensity);
  put(record, "userMaskFeather", mask.userMaskFeather);
  put(record, "vectorMaskDensity", mask.vectorMaskDensity);
  put(record, "vectorMaskFeather", mask.vectorMaskFeather);
  if (pixels && mask.imageData) record["imageData"] = raster_json(*mask.imageData);
  return record;
}

Json warp_json(const WarpRecord& warp) {
  Json record = Json::object();
  record["style"] = warp.style;
  put(record, "value", warp.value);
  put(record, "values", warp.values);
  put(record, "perspective", warp.perspective);
  put(record, "perspectiveOther", warp.perspectiveOther);
  put(record, "rotate", warp.rotate);
  Json bounds = Json::object();
  const auto bound = [&](const char* key, const std::optional<WarpBound>& value) {
    if (value) bounds[key] = Json{{"value", value->value}, {"units", value->units}};
  };
  bound("top", warp.top);
  bound("left", warp.left);
  bound("bottom", warp.bottom);
  bound("right", warp.right);
  record["bounds"] = std::move(bounds);
  put(record, "uOrder", warp.uOrder);
  put(record, "vOrder", warp.vOrder);
  put(record, "deformNumRows", warp.deformNumRows);
  put(record, "deformNumCols", warp.deformNumCols);
  if (!warp.meshPoints.empty() || warp.quiltSliceX) {
    Json envelope = Json::object();
    Json points = Json::array();
    for (const auto& point : warp.meshPoints) points.push_back(Json{{"x", point.x}, {"y", point.y}});
    envelope["meshPoints"] = std::move(points);
    put(envelope, "quiltSliceX", warp.quiltSliceX);
    put(envelope, "quiltSliceY", warp.quiltSliceY);
    record["customEnvelopeWarp"] = std::move(envelope);
  }
  return record;
}

Json placed_json(const PlacedLayer& placed) {
  Json record = Json::object();
  put(record, "id", placed.id);
  put(record, "placed", placed.placed);
  record["type"] = placed.type;
  put(record, "pageNumber", placed.pageNumber);
  put(record, "totalPages", placed.totalPages);
  if (placed.frameStep) record["frameStep"] = Json{{"numerator", (*placed.frameStep)[0]}, {"denominator", (*placed.frameStep)[1]}};
  if (placed.duration) record["duration"] = Json{{"numerator", (*placed.duration)[0]}, {"denominator", (*placed.duration)[1]}};
  put(record, "frameCount", placed.frameCount);
  record["transform"] = placed.transform;
  put(record, "nonAffineTransform", placed.nonAffineTransform);
  put(record, "width", placed.width);
  put(record, "height", placed.height);
  put(record, "resolution", placed.resolution);
  if (placed.warp) record["warp"] = warp_json(*placed.warp);
  put(record, "crop", placed.crop);
  put(record, "comp", placed.comp);
  return record;
}

Json layer_json(const Layer& layer, bool pixels) {
  Json record = Json::object();
  record["name"] = layer.name;
  record["top"] = layer.top;
  record["left"] = layer.left;
  record["bottom"] = layer.bottom;
  record["right"] = layer.right;
  record["blendMode"] = layer.blendMode;
  record["opacity"] = layer.opacity;
  put(record, "fillOpacity", layer.fillOpacity);
  record["clipping"] = layer.clipping;
  record["hidden"] = layer.hidden;
  record["transparencyProtected"] = layer.transparencyProtected;
  put(record, "id", layer.id);
  put(record, "opened", layer.opened);
  if (layer.mask) record["mask"] = mask_json(*layer.mask, pixels);
  if (layer.realMask) record["realMask"] = mask_json(*layer.realMask, pixels);
  put(record, "vectorMask", layer.vectorMask);
  put(record, "effects", layer.effects);
  put(record, "adjustment", layer.adjustment);
  put(record, "vectorFill", layer.vectorFill);
  if (layer.text) record["text"] = true;
  if (layer.placedLayer) record["placedLayer"] = placed_json(*layer.placedLayer);
  if (pixels && layer.imageData) record["imageData"] = raster_json(*layer.imageData);
  if (layer.children) {
    Json children = Json::array();
    for (const auto& child : *layer.children) children.push_back(layer_json(child, pixels));
    record["children"] = std::move(children);
  }
  return record;
}

}  // namespace

Json inspect_json(const Document& document, bool has_icc, bool has_xmp, bool pixels) {
  Json record = Json::object();
  record["width"] = document.width;
  record["height"] = document.height;
  record["channels"] = document.channels;
  record["bitsPerChannel"] = document.bitsPerChannel;
  record["colorMode"] = document.colorMode;
  record["hasPalette"] = document.palette.has_value();
  record["hasIccProfile"] = has_icc;
  record["hasXmp"] = has_xmp;
  Json files = Json::array();
  for (const auto& file : document.linkedFiles)
    files.push_back(Json{{"id", file.id}, {"name", file.name}, {"type", file.type}, {"kind", file.kind},
                         {"dataLength", file.dataLength}});
  record["linkedFiles"] = std::move(files);
  if (pixels && document.imageData) record["imageData"] = raster_json(*document.imageData);
  Json children = Json::array();
  for (const auto& layer : document.children) children.push_back(layer_json(layer, pixels));
  record["children"] = std::move(children);
  return record;
}

}  // namespace quillmere::tools
