#pragma once

// The creator's photos and designs, read and decoded natively and kept
// while they are in use: the creator asks about the same photo on every
// step of a drag. The current photo is kept with its displacement map and
// its preview-size copy (each made when first asked for); designs are kept
// by path, a few at a time. A file whose size or modification time changed
// is read again.

#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "core/outcome.hpp"
#include "engine/creator/displacement.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/render/placement.hpp"

namespace quillmere::creator {

class CreatorPhotos {
 public:
  explicit CreatorPhotos(engine::EngineContext& engine) : engine_(engine) {}

  // One version of a photo: its pixels, and its map and preview-size copy
  // (engine::creator::preview_size) when asked for.
  struct PhotoParts {
    std::shared_ptr<const engine::Raster8> pixels;
    std::shared_ptr<const engine::creator::DisplacementMap> map;
    std::shared_ptr<const engine::Raster8> preview;
  };
  // Failures carry the reader's or the decoder's text.
  Outcome<PhotoParts> photo(const std::filesystem::path& path, bool with_map, bool with_preview);
  Outcome<std::shared_ptr<const engine::creator::DisplacementMap>> map(const std::filesystem::path& photo);
  Outcome<std::shared_ptr<const engine::Design>> design(const std::filesystem::path& path);

 private:
  struct Stamp {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const Stamp&) const = default;
  };
  struct Photo {
    Stamp stamp;
    std::shared_ptr<const engine::Raster8> pixels;
    std::shared_ptr<const engine::creator::DisplacementMap> map;
    std::shared_ptr<const engine::Raster8> preview;
  };
  struct KeptDesign {
    Stamp stamp;
    std::shared_ptr<const engine::Design> design;
  };

  Outcome<Photo*> current(const std::filesystem::path& path);  // with photo_mutex_ held

  engine::EngineContext& engine_;
  std::mutex photo_mutex_;  // held while a photo is decoded: the next caller wants the same one
  std::optional<Photo> photo_;
  std::mutex designs_mutex_;
  std::list<KeptDesign> designs_;  // most recently used first
};

}  // namespace quillmere::creator
