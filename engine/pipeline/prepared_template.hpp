#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/psd/document.hpp"
#include "engine/raster8.hpp"
#include "engine/render/placement.hpp"
#include "engine/render/template_alignment.hpp"
#include "engine/render/template_scan.hpp"

namespace quillmere::engine {

// A template read and scanned once, ready to be rendered with any number of
// designs (and from several threads at once: it never changes after
// prepare_template).
//
// It keeps the file's bytes and the document read for compositing (layer
// pixels located, decoded as they are drawn), the scan, the placed layers
// by placement id ("placement-<n>", n counting the scan's walk bottom-up),
// the template's own ICC profile, resolution and saved alignments. When the layers
// below the lowest placement draw the same pixels for every design, their
// composite is kept too, and every render starts from it; the pixels of
// the layers above are decoded once and kept.
class PreparedTemplate {
 public:
  const TemplateScan& scan() const { return scan_; }
  bool usable() const { return scan_.status == "usable"; }
  // Fails with the scan's reason, or "Template is unsupported".
  void require_usable() const;

  const std::string& path() const { return scan_.path; }
  const std::string& name() const { return scan_.name; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  const psd::Document& document() const { return document_; }

  struct Placement {
    std::string id;  // "placement-1", …
    const psd::Layer* layer = nullptr;
  };
  const std::vector<Placement>& placements() const { return placements_; }

  const std::optional<std::vector<std::uint8_t>>& icc_profile() const { return icc_profile_; }
  // The template's own resolution in pixels per inch (its resolution
  // resource), when it has one.
  std::optional<double> resolution() const { return resolution_; }
  // The creator's saved alignments; reading them fails only when a render
  // needs them ("Saved PSD placement alignment metadata is invalid. …").
  TemplateAlignment saved_alignment() const;

  // The composite of the top-level entries below the first one that holds a
  // placement, and that entry's index; none when the template is not usable
  // or nothing lies below.
  const Raster8* base() const { return base_ ? &*base_ : nullptr; }
  std::size_t base_end() const { return base_end_; }

  // What the prepared template holds in memory, for the cache's bound.
  std::size_t memory_bytes() const;

 private:
  friend std::shared_ptr<const PreparedTemplate> prepare_template(std::vector<std::uint8_t>, std::string, std::string,
                                                                  const Executor&, bool);
  std::vector<std::uint8_t> bytes_;
  TemplateScan scan_;
  psd::Document document_;
  std::vector<Placement> placements_;
  std::optional<std::vector<std::uint8_t>> icc_profile_;
  std::optional<double> resolution_;
  std::optional<std::string> xmp_;
  std::optional<Raster8> base_;
  std::size_t base_end_ = 0;
};

// Reads and scans the template once. A template the scan refuses is still
// prepared (its scan says why) but holds no document. `reuse_base` builds
// the composite below the lowest placement (a render is byte-identical
// either way; off only to compare). Throws CancelledError when cancelled.
// What it reads and composites is held within a pixel budget of its own
// (not the calling render's: the template outlives it); a canvas that
// budget cannot hold fails with "Exceeded memory limit" before any layer is
// decoded.
std::shared_ptr<const PreparedTemplate> prepare_template(std::vector<std::uint8_t> bytes, std::string path,
                                                         std::string name, const Executor& executor,
                                                         bool reuse_base = true);

}  // namespace quillmere::engine
