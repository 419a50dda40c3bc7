/*
 * Hands out decoded photos, displacement maps and designs from memory, reading a file again when
 * its path, size or modification time differs from the kept stamp. A photo request holds the photo
 * mutex throughout: it gets the one kept photo, replaced if stale, and then adds the parts asked
 * for. Designs have a mutex of their own, released while decoding, so they do not wait for a
 * photo. Results are shared pointers, so a caller's pixels stay valid after the entry here is
 * replaced or dropped.
 */
#include "core/creator/creator_photos.hpp"

#include "core/template_files.hpp"
#include "engine/codec/export_encoding.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/creator/preview_composite.hpp"
#include "engine/engine_error.hpp"

namespace quillmere::creator {
namespace {

namespace fs = std::filesystem;

// Designs kept at once (a document seldom uses more).
constexpr std::size_t kKeptDesigns = 8;

// Runs the body and turns an EngineError or a failed allocation into a Failure; other exceptions
// pass through.
template <class Body>
auto engine_outcome(Body&& body) -> Outcome<decltype(body())> {
  try {
    return body();
  } catch (const engine::EngineError& failure) {
    return Failure{failure.what()};
  } catch (const std::bad_alloc&) {
    return Failure{"Exceeded memory limit"};
  }
}

Outcome<std::pair<std::uintmax_t, fs::file_time_type>> stamp_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  // Asked only when the size was read: a successful second call would clear the error and hide the
  // first failure.
  const auto modified = error ? fs::file_time_type{} : fs::last_write_time(path, error);
  if (error) return Failure{"Cannot read '" + path.string() + "': " + error.message()};
  return std::pair{size, modified};
}

// Reports trouble by throwing, so it is called inside engine_outcome.
engine::Raster8 decode_file(const fs::path& path, const engine::Executor& executor) {
  const std::vector<std::uint8_t> bytes = read_engine_file(path);
  return engine::decode_image(bytes, engine::design_mime_type(path.filename().string()), executor);
}

}  // namespace

// The pointer leads into `photo_`: use it only while the mutex is held and before the next call,
// which may replace the photo.
Outcome<CreatorPhotos::Photo*> CreatorPhotos::current(const fs::path& path) {
  auto stamp = stamp_of(path);
  if (!stamp) return Failure{stamp.error()};
  // Stamped before decoding, so a file that changes meanwhile no longer matches at the next
  // request and is read again.
  const Stamp wanted{path, stamp.value().first, stamp.value().second};
  if (photo_ && photo_->stamp == wanted) return &*photo_;
  photo_.reset();  // the old photo's memory goes before the new one is decoded
  auto pixels = engine_outcome([&] {
    auto decoded = decode_file(path, engine_.executor());
    if (decoded.width <= 0 || decoded.height <= 0) throw engine::EngineError("The photo has no pixels");
    return std::make_shared<const engine::Raster8>(std::move(decoded));
  });
  if (!pixels) return Failure{pixels.error()};
  photo_ = Photo{wanted, std::move(pixels.value()), nullptr, nullptr};
  return &*photo_;
}

Outcome<CreatorPhotos::PhotoParts> CreatorPhotos::photo(const fs::path& path, bool with_map, bool with_preview) {
  std::lock_guard lock(photo_mutex_);
  auto found = current(path);
  if (!found) return Failure{found.error()};
  Photo& kept = *found.value();
  // A failed map leaves the photo kept without one, so the next request retries the map without
  // decoding again.
  if (with_map && !kept.map) {
    auto map = engine_outcome([&] {
      return std::make_shared<const engine::creator::DisplacementMap>(
          engine::creator::build_displacement_map(*kept.pixels, engine_.executor()));
    });
    if (!map) return Failure{map.error()};
    kept.map = std::move(map.value());
  }
  if (with_preview && !kept.preview) {
    const auto [width, height] = engine::creator::preview_size(kept.pixels->width, kept.pixels->height);
    // A photo already at preview size serves as its own preview, without a second buffer.
    if (width == kept.pixels->width && height == kept.pixels->height) {
      kept.preview = kept.pixels;
    } else {
      auto preview = engine_outcome([&] {
        engine::ExportFormat format;
        format.sizeMode = "custom";
        format.customSize = engine::ExportFormat::CustomSize{width, height, "contain"};
        // The resize takes its input by move, while the kept pixels are const and shared, hence a
        // copy.
        engine::Raster8 copy;
        copy.width = kept.pixels->width, copy.height = kept.pixels->height;
        copy.data = kept.pixels->data;
        return std::make_shared<const engine::Raster8>(
            engine::resize_for_export(std::move(copy), format, engine_.executor()));
      });
      if (!preview) return Failure{preview.error()};
      kept.preview = std::move(preview.value());
    }
  }
  return PhotoParts{kept.pixels, with_map ? kept.map : nullptr, with_preview ? kept.preview : nullptr};
}

Outcome<std::shared_ptr<const engine::creator::DisplacementMap>> CreatorPhotos::map(const fs::path& path) {
  auto parts = photo(path, true, false);
  if (!parts) return Failure{parts.error()};
  return parts.value().map;
}

Outcome<std::shared_ptr<const engine::Design>> CreatorPhotos::design(const fs::path& path) {
  auto stamp = stamp_of(path);
  if (!stamp) return Failure{stamp.error()};
  const Stamp wanted{path, stamp.value().first, stamp.value().second};
  {
    std::lock_guard lock(designs_mutex_);
    for (auto it = designs_.begin(); it != designs_.end(); ++it)
      if (it->stamp == wanted) {
        // Moves the entry to the front without copying it, which keeps the least recently used
        // design last.
        designs_.splice(designs_.begin(), designs_, it);
        return designs_.front().design;
      }
  }
  auto design = engine_outcome([&] {
    return std::make_shared<const engine::Design>(engine::make_design(decode_file(path, engine_.executor())));
  });
  if (!design) return Failure{design.error()};
  std::lock_guard lock(designs_mutex_);
  // Drops an older version of this file, and also the same version if another caller decoded it
  // while the mutex was free.
  std::erase_if(designs_, [&](const KeptDesign& kept) { return kept.stamp.path == path; });
  designs_.push_front({wanted, design.value()});
  if (designs_.size() > kKeptDesigns) designs_.pop_back();
  return design.value();
}

}  // namespace quillmere::creator
