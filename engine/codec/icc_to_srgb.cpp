/*
 * Converts a raster from its embedded RGB profile to sRGB in place, and returns with the pixels
 * untouched as soon as a check on the raster, the profile or the transform fails.
 */
#include "engine/codec/icc_to_srgb.hpp"

#include <lcms2.h>

#include <string>

#include "engine/parallel/executor.hpp"

namespace quillmere::engine {

void convert_to_srgb(Raster8& raster, std::span<const std::uint8_t> profile, const Executor& executor) {
  if (profile.empty() || raster.width <= 0 || raster.height <= 0) return;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (!source) return;
  char description[256] = {};
  cmsGetProfileInfoASCII(source, cmsInfoDescription, "en", "US", description, sizeof description);
  if (cmsGetColorSpace(source) != cmsSigRgbData || std::string(description).rfind("sRGB", 0) == 0) {
    // The handles are raw, so this exit has to close the profile itself.
    cmsCloseProfile(source);
    return;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  // An lcms2 transform doesn't need its profiles once made. Closing both before the null test
  // covers the failure path too.
  cmsCloseProfile(source);
  cmsCloseProfile(srgb);
  if (!transform) return;
  executor.for_each_row_band(raster.height, 32, [&](int first, int end) {
    for (int row = first; row < end; ++row)
      cmsDoTransform(transform, raster.pixel(0, row), raster.pixel(0, row), static_cast<cmsUInt32Number>(raster.width));
  });
  cmsDeleteTransform(transform);
}

}  // namespace quillmere::engine
