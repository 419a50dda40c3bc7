/*
 * Builds a layered PSD from a photo and its placements, so that each placement becomes a smart
 * object holding its design. write_creator_template checks the request first, then makes one layer
 * per placement: the projected artwork, two blocks describing the smart object, and an embedded
 * file with the design. The parts are tied together by ids derived from the placement's index: the
 * same id must appear in both blocks, the linked file and the XMP metadata. Both blocks and the
 * projection use the record from placed_layer_record, which keeps the stored geometry and the
 * drawn pixels in step.
 */
#include "engine/creator/template_writer.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "engine/psd/byte_writer.hpp"
#include "engine/psd/descriptor_writer.hpp"
#include "engine/psd/psd_writer.hpp"
#include "engine/render/template_alignment.hpp"
#include "engine/utf8.hpp"

namespace quillmere::engine::creator {
namespace {

using psd::ByteWriter;
using psd::DescriptorWriter;

// ---- Checks ----------------------------------------------------------------

void validate(const TemplateRequest& request) {
  // Written as a negated condition so that NaN is refused along with infinity, zero and negative
  // sizes.
  if (!(std::isfinite(request.width) && request.width > 0))
    throw PsdCapabilityError("PSD width must be greater than 0");
  if (!(std::isfinite(request.height) && request.height > 0))
    throw PsdCapabilityError("PSD height must be greater than 0");
  // Once this holds, the sizes are whole numbers equal to the photo's, so the later casts to
  // integers lose nothing.
  if (!request.background.data || request.background.width != request.width ||
      request.background.height != request.height)
    throw PsdCapabilityError("Background image data must match PSD dimensions");
  if (request.placements.empty()) throw PsdCapabilityError("At least one placement is required before saving a PSD");
  for (const CreatorPlacement& placement : request.placements) {
    const PlacementBounds bounds = placement_bounds(placement);
    // Only the size of the bounds is limited. A placement may hang over the document's edge, and
    // its layer may then start at a negative position.
    if (!(bounds.width > 0 && bounds.height > 0 && bounds.width <= static_cast<int>(psd::kPsdMaxSide) &&
          bounds.height <= static_cast<int>(psd::kPsdMaxSide)))
      throw PsdCapabilityError(layer_name(placement) + ": placement bounds are invalid");
    // Called only for its exception, which is passed on as the type the other placement checks
    // throw. The mode itself is looked up again when the layer is written.
    try {
      writer_blend_mode(placement.blendMode);
    } catch (const EngineError& error) {
      throw PsdCapabilityError(error.what());
    }
  }
  // Comes after the placement checks, so a request that fails both reports the placement first.
  if (request.width > psd::kPsdMaxSide || request.height > psd::kPsdMaxSide)
    throw EngineError("Document size is too large (max is 30000x30000, use PSB format instead)");
  // An absent alignment is valid: a placement then takes the document's, and the document falls
  // back to the centre.
  const auto check_alignment = [](const std::optional<std::string>& alignment) {
    if (alignment && !is_alignment(*alignment))
      throw EngineError("Unsupported placement alignment \"" + *alignment + "\"");
  };
  check_alignment(request.alignment);
  for (const CreatorPlacement& placement : request.placements) check_alignment(placement.alignment);
}

// The blend key of a mode: the reader's table read backwards.
std::string blend_key(BlendMode mode) {
  // The mode's number is used as the table index, so kBlendModes must stay in the order of the
  // enum.
  return std::string(kBlendModes[static_cast<std::size_t>(mode)].key);
}

// Rounds to the nearest of 256 steps: 0.94 becomes 239.7 and is stored as 240. A non-finite
// opacity counts as full, the same rule the preview uses.
std::uint8_t opacity_byte(double opacity) {
  if (!std::isfinite(opacity)) opacity = 1;
  return static_cast<std::uint8_t>(std::floor(std::clamp(opacity, 0.0, 1.0) * 255 + 0.5));
}

// ---- Placed-layer records --------------------------------------------------

DescriptorWriter ratio(int numerator, int denominator) {
  return DescriptorWriter("null")
      .add("numerator", psd::integer_value(numerator))
      .add("denominator", psd::integer_value(denominator));
}

DescriptorWriter unit_list(const char* key, const std::vector<double>& values) {
  return DescriptorWriter("null").add(key, psd::unit_floats_value("#Pxl", values));
}

// A warp record as the editor saves it: style, the fixed fields, the
// bounds, and for a custom warp its mesh (and a quilt's grid and slices).
DescriptorWriter warp_descriptor(const psd::WarpRecord* warp, double width, double height, const char* class_id) {
  // The bounds cover the whole canvas from its origin, in canvas pixels, which is also the space
  // of the mesh points and slices.
  DescriptorWriter bounds("classFloatRect");
  bounds.add("Top ", psd::unit_value("#Pxl", 0)).add("Left", psd::unit_value("#Pxl", 0));
  bounds.add("Btom", psd::unit_value("#Pxl", height)).add("Rght", psd::unit_value("#Pxl", width));
  DescriptorWriter out(class_id);
  // A null warp yields a record that says "no warp"; it ends after the fixed fields.
  out.add("warpStyle", psd::enum_value("warpStyle", warp ? "warpCustom" : "warpNone"));
  out.add("warpValue", psd::number_value(0));
  out.add("warpPerspective", psd::number_value(0)).add("warpPerspectiveOther", psd::number_value(0));
  out.add("warpRotate", psd::enum_value("Ornt", "Hrzn")).add("bounds", psd::object_value(bounds));
  out.add("uOrder", psd::integer_value(4)).add("vOrder", psd::integer_value(4));
  if (!warp) return out;
  // Written only as a pair, as the slices are below; with one count missing, neither goes out.
  if (warp->deformNumRows && warp->deformNumCols) {
    out.add("deformNumRows", psd::integer_value(*warp->deformNumRows));
    out.add("deformNumCols", psd::integer_value(*warp->deformNumCols));
  }
  std::vector<double> xs, ys;
  // The points are split into two lists of equal length, where entry i of both belongs to the same
  // point. The mesh's row-by-row order has to survive this.
  for (const psd::Point& p : warp->meshPoints) xs.push_back(p.x), ys.push_back(p.y);
  DescriptorWriter envelope("customEnvelopeWarp");
  if (warp->quiltSliceX && warp->quiltSliceY) {
    envelope.add("quiltSliceX", psd::object_array_value(unit_list("quiltSliceX", *warp->quiltSliceX)));
    envelope.add("quiltSliceY", psd::object_array_value(unit_list("quiltSliceY", *warp->quiltSliceY)));
  }
  envelope.add("meshPoints", psd::object_array_value(DescriptorWriter("rationalPoint")
                                                         .add("Hrzn", psd::unit_floats_value("#Pxl", xs))
                                                         .add("Vrtc", psd::unit_floats_value("#Pxl", ys))));
  out.add("customEnvelopeWarp", psd::object_value(envelope));
  return out;
}

// placed_layer_record adds slices only for a mesh with more than 4 rows or columns, so their
// presence marks a quilt. The mug's 7 × 7 mesh is one; the poster's even 4 × 4 mesh is not.
bool is_quilt(const psd::WarpRecord& warp) {
  return warp.quiltSliceX.has_value();
}

ByteWriter smart_object_block(const psd::PlacedLayer& placed, const std::string& file_id,
                              const std::string& instance_id) {
  // Size, warp and second transform are read without a test, so the record must come from
  // placed_layer_record or be filled just as completely.
  const double width = *placed.width, height = *placed.height;
  const psd::WarpRecord& warp = *placed.warp;
  DescriptorWriter size("Pnt ");
  size.add("Wdth", psd::number_value(width)).add("Hght", psd::number_value(height));
  DescriptorWriter d("null");
  // The first id names the linked file that holds the design, the second this one use of it. If
  // the first did not match the linked file's record, the smart object would have no content to
  // open.
  d.add("Idnt", psd::text_value(utf16_of(file_id))).add("placed", psd::text_value(utf16_of(instance_id)));
  d.add("PgNm", psd::integer_value(1)).add("totalPages", psd::integer_value(1));
  d.add("frameStep", psd::object_value(ratio(0, 600))).add("duration", psd::object_value(ratio(0, 600)));
  d.add("frameCount", psd::integer_value(0)).add("Annt", psd::integer_value(16)).add("Type", psd::integer_value(2));
  d.add("Trnf", psd::number_list_value(placed.transform));
  d.add("nonAffineTransform", psd::number_list_value(*placed.nonAffineTransform));
  // A quilt needs both entries: the ordinary warp says "none" and the real mesh goes under
  // quiltWarp. Any other mesh goes straight into the ordinary entry.
  if (is_quilt(warp)) {
    d.add("warp", psd::object_value(warp_descriptor(nullptr, width, height, "warp")));
    d.add("quiltWarp", psd::object_value(warp_descriptor(&warp, width, height, "quiltWarp")));
  } else {
    d.add("warp", psd::object_value(warp_descriptor(&warp, width, height, "warp")));
  }
  d.add("Sz  ", psd::object_value(size)).add("Rslt", psd::unit_value("#Rsl", 300));
  ByteWriter block;
  // This inner signature differs in letter case from the "SoLd" key the block is wrapped in; both
  // are required.
  block.text("soLD").u32(4).u32(16).bytes(d.bytes().data);
  return block;
}

ByteWriter placed_layer_block(const psd::PlacedLayer& placed, const std::string& file_id) {
  ByteWriter block;
  // Describes the same smart object as smart_object_block, in a fixed layout with one warp at the
  // end. Both are filled from one record; change them together, or readers could see different
  // placements depending on the block they use.
  block.text("plcL").u32(3).pascal(file_id);
  block.i32(1).i32(1);  // page 1 of 1
  block.u32(16);        // anti-alias
  block.u32(2);         // raster
  for (double v : placed.transform) block.f64(v);
  block.u32(0).u32(16);
  const psd::WarpRecord& warp = *placed.warp;
  // There is room for one warp here, so a quilt is written under its own class instead of beside
  // an empty ordinary warp.
  block.bytes(
      warp_descriptor(&warp, *placed.width, *placed.height, is_quilt(warp) ? "quiltWarp" : "warp").bytes().data);
  return block;
}

// ---- Linked files ----------------------------------------------------------

// The design alone as a PSD: its merged image and one layer holding it.
std::vector<std::uint8_t> design_document(const Design& design, const Executor& executor) {
  psd::DocumentToWrite document;
  document.width = static_cast<std::uint32_t>(design.pixels.width);
  document.height = static_cast<std::uint32_t>(design.pixels.height);
  RasterView pixels(design.pixels);
  // A design may carry an offset, but in its own document it starts at the origin. Only the view
  // is changed; the design keeps its position.
  pixels.left = pixels.top = 0;
  document.merged = pixels;
  document.transparency = psd::has_transparency(pixels);
  document.layers.push_back(psd::pack_layer({"Original design", pixels, std::nullopt, "norm", 255, {}}, executor));
  return psd::write_psd(document, executor);
}

// One embedded linked file (version 2), padded to 4 bytes.
ByteWriter linked_file_record(const std::string& id, const std::string& name, const std::string& type,
                              const std::vector<std::uint8_t>& data) {
  ByteWriter record;
  record.text("liFD").u32(2).pascal(id).unicode(utf16_of(name)).text(type).u32(0);
  record.u64(data.size()).u8(0).bytes(data);
  ByteWriter out;
  // The length counts the record alone, without itself or the padding. A record of 101 bytes takes
  // 8 + 101 = 109 bytes and is padded to 112, so the next one starts aligned.
  out.u64(record.size()).bytes(record.data).pad_to(4);
  return out;
}

// ---- Template metadata -----------------------------------------------------

nlohmann::ordered_json mesh_json(const std::optional<WarpMesh>& mesh) {
  // A null says that the displacement started from the flat quad.
  if (!mesh) return nullptr;
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  for (const DocPoint& p : mesh->points) points.push_back({{"x", p.x}, {"y", p.y}});
  return {{"rows", mesh->rows}, {"cols", mesh->cols}, {"points", std::move(points)}};
}

// ---- The document ----------------------------------------------------------

const Design* design_of(const TemplateRequest& request, const CreatorPlacement& placement) {
  if (!request.designs) return nullptr;
  // A placement's own design wins. An entry that is missing or null falls back to the shared
  // design, which may itself be null; the placement is then saved empty.
  const auto own = request.designs->placementDesigns.find(placement.id);
  return own != request.designs->placementDesigns.end() && own->second ? own->second : request.designs->design;
}

// The placement's layer: the union of its bounds and its artwork,
// transparent where there is none.
psd::LayerRect layer_rect(const PlacementBounds& bounds, const Raster8* artwork) {
  // Works with edges rather than sizes, because the artwork can reach past the bounds, as the
  // mug's bowed lower edge does. Bounds from 100 to 300 and artwork from 90 to 270 give left 90
  // and width 210.
  int left = bounds.left, top = bounds.top, right = bounds.left + bounds.width, bottom = bounds.top + bounds.height;
  if (artwork && artwork->width > 0 && artwork->height > 0) {
    left = std::min(left, artwork->left), top = std::min(top, artwork->top);
    right = std::max(right, artwork->left + artwork->width), bottom = std::max(bottom, artwork->top + artwork->height);
  }
  return {left, top, right - left, bottom - top};
}

}  // namespace

std::string creator_guid(std::uint64_t n) {
  char digits[16];
  // The mask keeps 48 bits, so there are exactly 12 hex digits and the id is always 36 characters.
  // The same number gives the same id: 11 ends in 00000000000b.
  std::snprintf(digits, sizeof digits, "%012llx", static_cast<unsigned long long>(n & 0xFFFFFFFFFFFFull));
  return std::string("00000000-0000-4000-8000-") + digits;
}

std::string template_xmp(const std::vector<CreatorPlacement>& placements, const std::string& alignment) {
  nlohmann::ordered_json recipes = nlohmann::ordered_json::object(), alignments = nlohmann::ordered_json::object();
  bool any_recipe = false, any_alignment = false;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const CreatorPlacement& placement = placements[i];
    // Must stay the same formula as file_id in write_creator_template, since the metadata finds
    // its smart object by this id: placements 0, 1 and 2 use 1, 3 and 5.
    const std::string id = creator_guid(2 * i + 1);
    if (placement.displacement) {
      any_recipe = true;
      // A whole strength is written as a whole number, as the interface's
      // own JSON has it.
      const double strength = placement.displacementStrength;
      // The recipe stores the warp from before displacement, not the displaced mesh the smart
      // object carries. The 1e9 bound keeps the cast in range and also stops infinity; 100 is
      // written as 100, and 62.5 stays a fraction.
      recipes[id] = {{"enabled", true},
                     {"strength", std::floor(strength) == strength && std::abs(strength) < 1e9
                                      ? nlohmann::ordered_json(static_cast<long long>(strength))
                                      : nlohmann::ordered_json(strength)},
                     {"warp", mesh_json(placement.displacementBaseWarp)}};
    }
    any_alignment = any_alignment || placement.alignment.has_value();
    // Filled for every placement, with the document's alignment where it has none of its own, but
    // written below only if at least one placement has its own.
    alignments[id] = placement.alignment.value_or(alignment);
  }
  std::string xmp;
  xmp += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  xmp += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  xmp += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  xmp += "<rdf:Description rdf:about=\"\" xmlns:quillmere=\"https://quillmere.app/ns/template/1.0/\"";
  // The JSON is full of double quotes, which would end the XML attribute early if they were not
  // encoded.
  if (any_recipe) xmp += "\n quillmere:displacementRecipes=\"" + uri_encoded(recipes.dump()) + "\"";
  if (any_alignment) xmp += "\n quillmere:placementAlignments=\"" + uri_encoded(alignments.dump()) + "\"";
  xmp += "\n quillmere:placementAlignment=\"" + alignment + "\"/>\n";
  xmp += "</rdf:RDF>\n";
  xmp += "</x:xmpmeta>\n";
  xmp += "<?xpacket end=\"w\"?>";
  return xmp;
}

std::vector<std::uint8_t> write_creator_template(const TemplateRequest& request, const Executor& executor) {
  // Has to come first: the casts below and the code that builds the layers rely on its checks.
  validate(request);
  const auto width = static_cast<std::uint32_t>(request.width), height = static_cast<std::uint32_t>(request.height);
  // Where a design sits in a placement without an alignment of its own:
  // where a render of the saved template puts it.
  const std::string fallback = request.alignment.value_or("center");

  psd::DocumentToWrite document;
  document.width = width;
  document.height = height;
  RasterView photo = request.background;
  photo.left = photo.top = 0;
  // The merged image is the photo alone. The designs exist only in their layers, so a program that
  // reads just the merged image shows the empty scene.
  document.merged = photo;
  document.transparency = psd::has_transparency(photo);
  // The photo goes in first, as the bottom layer; placements follow in request order, the order
  // the preview draws them in.
  document.layers.push_back(psd::pack_layer({"Background", photo, std::nullopt, "norm", 255, {}}, executor));

  // Each placement's artwork is packed as soon as it is drawn, so one
  // placement's pixels are alive at a time.
  std::map<const Design*, std::vector<std::uint8_t>> documents;  // a design used twice is encoded once
  ByteWriter linked_files;
  for (std::size_t i = 0; i < request.placements.size(); ++i) {
    const CreatorPlacement& placement = request.placements[i];
    // Each placement takes two numbers, so ids never collide: the first gets 1 and 2, the second 3
    // and 4.
    const std::string file_id = creator_guid(2 * i + 1), instance_id = creator_guid(2 * i + 2);
    const psd::PlacedLayer placed = placed_layer_record(placement);
    const Design* design = design_of(request, placement);
    const std::string name = layer_name(placement);
    const std::optional<Raster8> artwork =
        design ? std::optional(project_placement(placement, *design, static_cast<int>(width), static_cast<int>(height),
                                                 fallback, 1, 1, executor))
               : std::nullopt;

    ByteWriter blocks;
    // Placement layers are numbered from 2 in request order. The background layer carries no such
    // block.
    blocks.bytes(psd::tagged_block("lyid", ByteWriter().u32(static_cast<std::uint32_t>(i + 2))).data);
    blocks.bytes(psd::tagged_block("PlLd", placed_layer_block(placed, file_id)).data);
    blocks.bytes(psd::tagged_block("SoLd", smart_object_block(placed, file_id, instance_id)).data);
    // Without a design the layer has no pixels but still covers its bounds. With one, the layer
    // only views the artwork, which must live until pack_layer has returned.
    const psd::LayerToWrite layer{name,
                                  artwork ? RasterView(*artwork) : RasterView(),
                                  layer_rect(placement_bounds(placement), artwork ? &*artwork : nullptr),
                                  blend_key(writer_blend_mode(placement.blendMode)),
                                  opacity_byte(placement.opacity),
                                  std::move(blocks.data)};
    document.layers.push_back(psd::pack_layer(layer, executor));

    if (design) {
      // Keyed by address, so two equal designs held in different objects are encoded separately.
      // An empty entry means "not encoded yet". Sharing saves only the encoding: each placement
      // still gets its own linked file under its own id.
      auto& content = documents[design];
      if (content.empty()) content = design_document(*design, executor);
      linked_files.bytes(linked_file_record(file_id, name + ".psd", "8BPS", content).data);
    } else {
      // An empty file keeps the smart object's id pointing at an existing record even though there
      // is no design.
      linked_files.bytes(linked_file_record(file_id, name + ".png", "png ", {}).data);
    }
    executor.check_cancelled();
  }

  // Counted after the loop because both resources need one entry per layer, the background
  // included: three placements give 4 entries, 8 bytes of group ids and 4 of flags.
  const std::size_t layer_count = document.layers.size();
  ByteWriter resources;
  ByteWriter group_ids, groups_enabled;
  for (std::size_t i = 0; i < layer_count; ++i) group_ids.u16(0), groups_enabled.u8(1);
  resources.bytes(psd::image_resource(1026, group_ids.data).data);
  resources.bytes(psd::image_resource(1072, groups_enabled.data).data);
  // Without a document alignment no metadata is written at all, so displacement recipes and the
  // placements' own alignments are left out too.
  if (request.alignment) {
    const std::string xmp = template_xmp(request.placements, *request.alignment);
    resources.bytes(
        psd::image_resource(1060, std::span(reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size())).data);
  }
  document.resources = std::move(resources.data);
  // The linked files lie one after another in a single document-wide block; the layers reach them
  // by id, not by position.
  document.documentBlocks = psd::tagged_block("lnk2", linked_files).data;
  return psd::write_psd(document, executor);
}

}  // namespace quillmere::engine::creator
