#pragma once

#include "engine/psd/descriptor.hpp"
#include "engine/psd/document.hpp"

namespace quillmere::tools {

// The document model as one JSON object: document fields, linked files,
// colour profile and XMP presence, and the layer tree with every field the
// model has. With `pixels`, every raster's size and an FNV-1a 64 checksum
// of its 8-bit samples.
engine::psd::Json inspect_json(const engine::psd::Document& document, bool has_icc, bool has_xmp, bool pixels);

}  // namespace quillmere::tools
