// Smart-object records ("SoLd", "SoLE", "PlLd") and linked files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

std::optional<std::int32_t> integer(const Json* value) {
  if (value && value->is_number_integer()) return value->get<std::int32_t>();
  return std::nullopt;
}

std::optional<std::string> text(const Json* value) {
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

std::vector<double> numbers(const Json* value) {
  std::vector<double> out;
  if (!value || !value->is_array()) return out;
  for (const auto& item : *value)
    if (item.is_number()) out.push_back(item.get<double>());
  return out;
}

// The animation timing is not used, but a record without it is damaged.
void require_timing(const Json* value) {
  if (!value || !value->is_object()) throw EngineError("Invalid SoLd descriptor: missing timing");
}

std::string warp_style(const Json* value) {
  if (!value || !value->is_object() || !(*value).contains("enum") || !(*value)["enum"].is_string()) return "none";
  std::string name = (*value)["enum"].get<std::string>();
  if (name.rfind("warp", 0) == 0 && name.size() > 4) {
    name = name.substr(4);
    if (name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
  }
  return name;
}

std::optional<double> bound(const Json* bounds, const char* key) {
  if (!bounds) return std::nullopt;
  return descriptor_number(descriptor_field(*bounds, key));
}

std::vector<double> unit_values(const Json* value) {
  if (!value || !value->is_object()) return {};
  return numbers(descriptor_field(*value, "values"));
}

// The values of the single item of a slice object array.
std::optional<std::vector<double>> slice(const Json* value) {
  if (!value || !value->is_object()) return std::nullopt;
  for (const auto& item : value->items())
    if (item.key() != "_class") return unit_values(&item.value());
  return std::vector<double>{};
}

WarpRecord warp_from(const Json& descriptor) {
  WarpRecord warp;
  warp.style = warp_style(descriptor_field(descriptor, "warpStyle"));
  const Json* bounds = descriptor_field(descriptor, "bounds");
  warp.top = bound(bounds, "Top ");
  warp.left = bound(bounds, "Left");
  warp.bottom = bound(bounds, "Btom");
  warp.right = bound(bounds, "Rght");
  warp.deformNumRows = integer(descriptor_field(descriptor, "deformNumRows"));
  warp.deformNumCols = integer(descriptor_field(descriptor, "deformNumCols"));
  if (const Json* envelope = descriptor_field(descriptor, "customEnvelopeWarp")) {
    const Json* mesh = descriptor_field(*envelope, "meshPoints");
    const std::vector<double> xs = unit_values(mesh ? descriptor_field(*mesh, "Hrzn") : nullptr);
    const std::vector<double> ys = unit_values(mesh ? descriptor_field(*mesh, "Vrtc") : nullptr);
    for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) warp.meshPoints.push_back({xs[i], ys[i]});
    warp.quiltSliceX = slice(descriptor_field(*envelope, "quiltSliceX"));
    warp.quiltSliceY = slice(descriptor_field(*envelope, "quiltSliceY"));
    if (warp.quiltSliceX && warp.quiltSliceX->empty() && !descriptor_field(*envelope, "quiltSliceX"))
      warp.quiltSliceX.reset();
  }
  return warp;
}

bool flag(const Json* value, bool absent) {
  return value && value->is_boolean() ? value->get<bool>() : absent;
}

// "Gaussian Blur..." is listed as "Gaussian Blur".
std::string filter_name(const Json* value) {
  std::string name = text(value).value_or("");
  for (const std::string_view ellipsis : {"...", "\xE2\x80\xA6"})
    if (name.size() >= ellipsis.size() && name.compare(name.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
      name.erase(name.size() - ellipsis.size());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

SmartFilter smart_filter_from(const Json& item) {
  SmartFilter filter;
  filter.name = filter_name(descriptor_field(item, "Nm  "));
  filter.enabled = flag(descriptor_field(item, "enab"), true);
  if (const Json* options = descriptor_field(item, "blendOptions")) {
    const double opacity = descriptor_number(descriptor_field(*options, "Opct")).value_or(100);
    filter.opacity = std::isfinite(opacity) ? std::clamp(opacity / 100, 0.0, 1.0) : 1.0;
    if (auto mode = descriptor_enum(descriptor_field(*options, "Md  "))) {
      filter.blendModeName = *mode;
      filter.blendMode = descriptor_blend_mode(*mode);
    }
  }
  if (const Json* settings = descriptor_field(item, "Fltr"); settings && settings->is_object()) {
    if (settings->contains("_class") && (*settings)["_class"].is_string())
      filter.filterClass = (*settings)["_class"].get<std::string>();
    if (auto radius = descriptor_number(descriptor_field(*settings, "Rds ")))
      filter.radius = std::isfinite(*radius) ? std::clamp(*radius, 0.0, 1000.0) : 0.0;
  }
  if (filter.name.empty()) filter.name = filter.filterClass.empty() ? "Unnamed filter" : filter.filterClass;
  return filter;
}

SmartFilters smart_filters_from(const Json& record) {
  SmartFilters filters;
  filters.enabled = flag(descriptor_field(record, "enab"), true);
  filters.maskEnabled = flag(descriptor_field(record, "filterMaskEnable"), false);
  if (const Json* list = descriptor_field(record, "filterFXList"); list && list->is_array())
    for (const auto& item : *list)
      if (item.is_object()) filters.filters.push_back(smart_filter_from(item));
  return filters;
}

std::string trimmed_signature(ByteReader& reader) {
  std::string value = reader.signature();
  while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
  return value;
}

std::string hex(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

}  // namespace

void read_smart_object_block(ByteReader& block, Layer& layer) {
  if (block.signature() != "soLD") throw EngineError("Invalid SoLd type");
  const std::uint32_t version = block.u32();
  if (version != 4 && version != 5) throw EngineError("Invalid SoLd version");
  if (block.u32() != 16) throw EngineError("Invalid SoLd descriptor version");
  const Json descriptor = read_descriptor(block);

  PlacedLayer placed;
  placed.id = text(descriptor_field(descriptor, "Idnt"));
  require_timing(descriptor_field(descriptor, "frameStep"));
  require_timing(descriptor_field(descriptor, "duration"));
  placed.transform = numbers(descriptor_field(descriptor, "Trnf"));
  if (const Json* distorted = descriptor_field(descriptor, "nonAffineTransform")) {
    const std::vector<double> corners = numbers(distorted);
    if (corners != placed.transform) placed.nonAffineTransform = corners;
  }
  const Json* size = descriptor_field(descriptor, "Sz  ");
  if (!size || !size->is_object()) throw EngineError("Invalid SoLd descriptor: missing size");
  placed.width = descriptor_number(descriptor_field(*size, "Wdth"));
  placed.height = descriptor_number(descriptor_field(*size, "Hght"));
  if (!descriptor_field(descriptor, "Rslt")) throw EngineError("Invalid SoLd descriptor: missing resolution");
  const Json* warp = descriptor_field(descriptor, "quiltWarp");
  if (!warp) warp = descriptor_field(descriptor, "warp");
  if (warp && warp->is_object()) placed.warp = warp_from(*warp);
  if (const Json* filters = descriptor_field(descriptor, "filterFX"); filters && filters->is_object())
    placed.smartFilters = smart_filters_from(*filters);
  // A "SoLd" record always replaces what a "PlLd" block set.
  layer.placedLayer = std::move(placed);
}

void read_placed_layer_block(ByteReader& block, Layer& layer) {
  if (block.signature() != "plcL") throw EngineError("Invalid PlLd signature");
  if (block.u32() != 3) throw EngineError("Invalid PlLd version");
  PlacedLayer placed;
  placed.id = read_pascal_string(block);
  block.i32();  // page number
  block.i32();  // total pages
  block.u32();  // anti-alias
  if (block.u32() > 3) throw EngineError("Invalid PlLd type");
  for (int i = 0; i < 8; ++i) placed.transform.push_back(block.f64());
  const std::uint32_t warp_version = block.u32();
  if (warp_version != 0) throw EngineError("Invalid Warp version " + std::to_string(warp_version));
  if (block.u32() != 16) throw EngineError("Invalid PlLd descriptor version");
  placed.warp = warp_from(read_descriptor(block));
  // A "SoLd" already read wins; a later one replaces this.
  if (!layer.placedLayer) layer.placedLayer = std::move(placed);
}

void read_linked_files(ReadContext& context, ByteReader& block, std::vector<LinkedFile>& files) {
  while (block.remaining() >= 8) {
    const std::size_t at = block.offset();
    const std::uint32_t high = block.u32();
    if (high != 0) throw EngineError("Resource size above 4 GB limit at " + hex(at));
    const std::uint64_t length = block.u32();
    const std::size_t start = block.offset();
    if (length == 0) break;

    LinkedFile file;
    file.kind = block.signature();
    const std::int32_t version = block.i32();
    if (version < 1 || version > 7) throw EngineError("Invalid linked file version");
    file.id = read_pascal_string(block);
    file.name = read_unicode_string(block);
    file.type = trimmed_signature(block);
    block.signature();  // creator
    file.dataLength = block.u64();
    if (block.u8() != 0) {
      block.u32();
      read_descriptor(block);  // compInfo
    }
    if (file.kind == "liFE") {
      block.u32();
      read_descriptor(block);  // ExternalFileLink
      if (version > 3) {
        block.u32();
        block.skip(4);
        block.f64();
      }
      block.u64();  // file size
    } else if (file.kind == "liFA") {
      block.skip(8);
    }
    if (file.kind == "liFD") {
      if (file.dataLength > block.remaining()) throw EngineError("Invalid linked file size");
      const auto data = block.take(file.dataLength);
      if (!context.options.skipLinkedFilesData) {
        context.charge(data.size());
        file.data.assign(data.begin(), data.end());
      }
    }
    files.push_back(std::move(file));
    // Records are padded to a multiple of 4 bytes.
    const std::uint64_t padded = (length + 3) / 4 * 4;
    block.seek(start);
    block.skip(padded);
  }
}

}  // namespace quillmere::engine::psd::detail
