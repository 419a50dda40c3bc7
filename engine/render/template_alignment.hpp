#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/render/placement.hpp"

namespace quillmere::engine {

// The alignments a template saved by the creator carries in its XMP:
// `quillmere:placementAlignment` (one for the whole template) and
// `quillmere:placementAlignments` (URI-encoded JSON: linked-file GUID →
// alignment). Attribute form first (name, optional blanks, "=", a
// double-quoted value), then element form (content without surrounding
// blanks).
struct TemplateAlignment {
  std::optional<std::string> alignment;  // only a valid alignment
  std::map<std::string, std::string> byLinkedFileId;
};

// Throws EngineError "Saved PSD placement alignment metadata is invalid.
// Re-save this mockup in Creator." when the per-file map is present but
// missing, not JSON, not an object, or has a bad key or value.
TemplateAlignment read_template_alignment(std::string_view xmp);

// What an export preset says about placement.
struct PresetPlacement {
  std::string pastingMode = "contentFit";
  std::string alignment = "center";
  bool alignmentOverride = false;
};

// The render request's modes for a template: the default mode
// {"contentFit" (the only pasting mode presets offer), the alignment chain
// of the template alignment} and one mode per saved linked-file entry. The
// chain for a candidate A: the preset's alignment when it overrides and is
// valid; else A when valid; else `default_alignment` when valid; else
// "center".
PlacementModes placement_modes_for_template(const TemplateAlignment& saved, const PresetPlacement& preset,
                                            std::string_view default_alignment);

bool is_alignment(std::string_view value);

// As a browser's encodeURIComponent writes it (letters, digits and
// -_.!~*'() stay, every other byte is %XX): how the creator's metadata
// values are written.
std::string uri_encoded(std::string_view text);

}  // namespace quillmere::engine
