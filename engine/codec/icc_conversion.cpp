#include "engine/codec/icc_conversion.hpp"

#include <lcms2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/parallel/executor.hpp"

namespace quillmere::engine {
namespace {

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using Transform = std::shared_ptr<void>;

Profile open_profile(std::span<const std::uint8_t> bytes) {
  return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())), cmsCloseProfile);
}

// An RGB profile that is not sRGB: the ones whose numbers mean other colours.
bool is_other_rgb(cmsHPROFILE profile) {
  char description[256] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
  return cmsGetColorSpace(profile) == cmsSigRgbData && std::string(description).rfind("sRGB", 0) != 0;
}

void apply(cmsHTRANSFORM transform, Raster8& raster, const Executor& executor) {
  executor.for_each_row_band(raster.height, 32, [&](int first, int end) {
    for (int row = first; row < end; ++row)
      cmsDoTransform(transform, raster.pixel(0, row), raster.pixel(0, row), static_cast<cmsUInt32Number>(raster.width));
  });
}

// sRGB → document transforms by profile bytes. They are made without lcms2's
// one-pixel cache, so row bands on several threads can share one.
Transform transform_from_srgb(std::span<const std::uint8_t> bytes) {
  static std::mutex mutex;
  static std::map<std::string, Transform> transforms;
  std::string key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::lock_guard lock(mutex);
  if (const auto found = transforms.find(key); found != transforms.end()) return found->second;
  Transform made;
  const Profile target = open_profile(bytes);
  if (target && is_other_rgb(target.get())) {
    const Profile srgb(cmsCreate_sRGBProfile(), cmsCloseProfile);
    cmsHTRANSFORM transform = cmsCreateTransform(srgb.get(), TYPE_RGBA_8, target.get(), TYPE_RGBA_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    if (transform) made = Transform(transform, cmsDeleteTransform);
  }
  if (transforms.size() >= 16) transforms.clear();  // a few documents' profiles at a time
  transforms.emplace(std::move(key), made);
  return made;
}

}  // namespace

void convert_to_srgb(Raster8& raster, std::span<const std::uint8_t> profile, const Executor& executor) {
  if (profile.empty() || raster.width <= 0 || raster.height <= 0) return;
  const Profile source = open_profile(profile);
  if (!source || !is_other_rgb(source.get())) return;
  const Profile srgb(cmsCreate_sRGBProfile(), cmsCloseProfile);
  cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                               cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);  // row bands share it
  if (!transform) return;
  apply(transform, raster, executor);
  cmsDeleteTransform(transform);
}

bool needs_conversion_from_srgb(std::span<const std::uint8_t> profile) {
  return !profile.empty() && transform_from_srgb(profile) != nullptr;
}

void convert_from_srgb(Raster8& raster, std::span<const std::uint8_t> profile, const Executor& executor) {
  if (profile.empty() || raster.width <= 0 || raster.height <= 0) return;
  if (const Transform transform = transform_from_srgb(profile)) apply(transform.get(), raster, executor);
}

}  // namespace quillmere::engine
