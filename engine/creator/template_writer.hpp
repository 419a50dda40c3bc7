#pragma once

// Saves a creator document as a mockup template: the photo as the bottom
// layer "Background", one smart object per placement (its transform the
// placement's quad, its warp the placement's mesh, its content the design
// alone as an embedded PSD), the photo as the merged image, and, when the
// document has an alignment, the template's own metadata (XMP) with the
// alignments and displacement recipes the render side reads back.
//
// Linked file of the placement at index i: "00000000-0000-4000-8000-"
// followed by 2i + 1 as 12 lower-case hexadecimal digits; its placed
// instance uses 2i + 2.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/creator/creator_placement.hpp"
#include "engine/engine_error.hpp"

namespace quillmere::engine::creator {

// The writer's own refusals of a document it cannot save (its callers show
// them as what the document lacks, not as a failure of the program).
class PsdCapabilityError : public EngineError {
 public:
  using EngineError::EngineError;
};

struct CreatorDesigns {
  const Design* design = nullptr;                         // for placements without their own
  std::map<std::string, const Design*> placementDesigns;  // by placement id
};

struct TemplateRequest {
  double width = 0, height = 0;
  RasterView background;  // the photo, width × height
  std::vector<CreatorPlacement> placements;
  std::optional<CreatorDesigns> designs;  // none: every placement is saved empty
  std::optional<std::string> alignment;   // the document's; none writes no metadata
};

// "00000000-0000-4000-8000-" and n as 12 lower-case hexadecimal digits.
std::string creator_guid(std::uint64_t n);

// The PSD file. Throws PsdCapabilityError with "PSD width must be greater
// than 0", "PSD height must be greater than 0", "Background image data must
// match PSD dimensions", "At least one placement is required before saving
// a PSD", "<label>: placement bounds are invalid" or "Unsupported PSD
// writer blend mode "<mode>"", and EngineError for anything else ("Document
// size is too large (max is 30000x30000, use PSB format instead)", a
// degenerate quad, …). Nothing is returned unless the whole file is.
std::vector<std::uint8_t> write_creator_template(const TemplateRequest& request, const Executor& executor = {});

// The template metadata packet for the placements' alignments and
// displacement recipes, with `alignment` as the document's.
std::string template_xmp(const std::vector<CreatorPlacement>& placements, const std::string& alignment);

}  // namespace quillmere::engine::creator
