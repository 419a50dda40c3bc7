/*
 * Tests the image encoders and decoders, the density and profile editors and the export pass on
 * small images built in memory. Metadata is checked at fixed byte offsets as well as by reading it
 * back, so a writer and reader that share a mistake do not pass together. Lossless results are
 * compared byte for byte, lossy ones by size, single pixels or another decode. Damaged input comes
 * from a generator with a fixed seed.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include "engine/testing/xorshift.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/codec/export_pass.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/codec/image_metadata.hpp"
#include "engine/codec/jpeg_codec.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/codec/webp_codec.hpp"
#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Red grows from left to right and green from top to bottom, so a flipped or transposed image
// shows; a width of 4 gives reds 0, 85, 170 and 255. Alpha is 255 in the left half and 128 in the
// right. The max keeps a side of one pixel from dividing by zero.
Raster8 gradient(int width, int height) {
  Raster8 raster;
  raster.width = width;
  raster.height = height;
  raster.data.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = raster.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      p[2] = 90;
      p[3] = static_cast<std::uint8_t>(x < width / 2 ? 255 : 128);
    }
  return raster;
}

// Chunk types of a PNG in file order.
std::vector<std::string> chunk_types(const Bytes& png) {
  std::vector<std::string> types;
  // Chunks start after the 8-byte signature. Each takes 4 bytes of length, 4 of type, its data and
  // 4 of CRC, hence the step of 12 + length; the loop condition makes sure that the length and
  // type can be read.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    at += 12 + length;
  }
  return types;
}

// Returns the offset of the first match anywhere in the bytes, or npos. For a chunk name that is
// the position of its type, four bytes after the chunk begins.
std::size_t find(const Bytes& bytes, const std::string& text) {
  const auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
  return found == bytes.end() ? std::string::npos : static_cast<std::size_t>(found - bytes.begin());
}

TEST(ImageMetadata, PngDensityAndProfileChunks) {
  const Bytes png = encode_png(gradient(4, 3));
  struct Case {
    double dpi;
    std::uint32_t ppm;
  };
  // PNG stores pixels per metre: 300 / 0.0254 = 11811.02 gives 11811, and 72 / 0.0254 = 2834.6
  // rounds up to 2835.
  for (const Case& c : {Case{300, 11811}, Case{72, 2835}}) {
    const Bytes out = write_dpi(png, "png", c.dpi);
    const std::size_t at = find(out, "pHYs");
    ASSERT_NE(at, std::string::npos);
    // `at` is the chunk type, so the horizontal density follows at +4, the vertical one at +8 and
    // the unit at +12, all numbers big-endian.
    const std::uint32_t x = (out[at + 4] << 24) | (out[at + 5] << 16) | (out[at + 6] << 8) | out[at + 7];
    EXPECT_EQ(x, c.ppm);
    EXPECT_EQ(out[at + 12], 1);                          // metres
    EXPECT_EQ(decode_image(out, "image/png").width, 4);  // the CRC is right
  }
  // A density that is zero, negative or not a number leaves the file byte for byte as it was.
  for (double none : {0.0, -5.0, std::nan("")}) EXPECT_EQ(write_dpi(png, "png", none), png);

  // Not a real ICC profile: the editors must carry the bytes through without interpreting them.
  const Bytes profile(70000, 7);
  const Bytes both = embed_icc(write_dpi(png, "png", 300), "png", profile);
  const auto types = chunk_types(both);
  // The profile was added after the density but must come ahead of it, directly behind IHDR.
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[0], "IHDR");
  EXPECT_EQ(types[1], "iCCP");
  EXPECT_EQ(types[2], "pHYs");
  EXPECT_EQ(read_png_icc(both), profile);
  // A second pHYs chunk would make the file 21 bytes longer: 12 of framing and 9 of data.
  EXPECT_EQ(write_dpi(write_dpi(png, "png", 72), "png", 300).size(), write_dpi(png, "png", 300).size());  // replaced

  // Malformed input comes back unchanged.
  Bytes cut(png.begin(), png.begin() + 20);
  // Twenty bytes end in the middle of IHDR, after the signature, length, type and width.
  EXPECT_EQ(write_dpi(cut, "png", 300), cut);
  EXPECT_EQ(embed_icc(Bytes{1, 2, 3}, "png", profile), (Bytes{1, 2, 3}));
  EXPECT_EQ(embed_icc(png, "png", {}), png);
}

TEST(ImageMetadata, JpegDensityAndProfileSegments) {
  const Bytes jpeg = encode_jpeg(gradient(8, 8), 0.92);
  ASSERT_EQ(jpeg[3], 0xE0);  // the encoder writes JFIF
  const Bytes dense = write_dpi(jpeg, "jpg", 300);
  EXPECT_EQ(dense.size(), jpeg.size());  // changed in place
  // In a JFIF header that directly follows SOI, byte 13 is the unit, where 1 means dots per inch,
  // and the two densities follow as big-endian pairs.
  EXPECT_EQ(dense[13], 1);
  EXPECT_EQ((dense[14] << 8) | dense[15], 300);
  EXPECT_EQ((dense[16] << 8) | dense[17], 300);
  // Without APP0 a new one goes right after SOI.
  Bytes bare = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xD9};
  // 96.4 is rounded to 96. The new APP0 takes 18 bytes: 2 of marker and 16 counted by its length
  // field.
  const Bytes inserted = write_dpi(bare, "jpeg", 96.4);
  ASSERT_EQ(inserted.size(), bare.size() + 18);
  EXPECT_EQ(inserted[3], 0xE0);
  EXPECT_EQ((inserted[14] << 8) | inserted[15], 96);
  EXPECT_EQ(write_dpi(Bytes{1, 2, 3}, "jpg", 300), (Bytes{1, 2, 3}));

  // The bytes vary, so pieces joined in the wrong order or at the wrong place would not compare
  // equal.
  Bytes profile(70000);
  for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes tagged = embed_icc(dense, "jpg", profile);
  // Two bytes of SOI, two of APP0 marker, then the APP0 length, which counts its own two bytes.
  const std::size_t first = 4 + ((dense[4] << 8) | dense[5]);  // after APP0
  EXPECT_EQ(tagged[first + 1], 0xE2);
  // A segment length cannot exceed 65535. It covers 2 length bytes, a 12-byte identifier, 2 bytes
  // of numbering and the data, which leaves 65519 for the profile; the other 70000 - 65519 = 4481
  // bytes go into a second segment.
  EXPECT_EQ((tagged[first + 2] << 8) | tagged[first + 3], 2 + 12 + 2 + 65519);
  // Offset 16 is this segment's number, counted from 1, and offset 17 is the number of segments.
  EXPECT_EQ(tagged[first + 16], 1);
  EXPECT_EQ(tagged[first + 17], 2);
  const std::size_t second = first + 2 + 2 + 12 + 2 + 65519;
  EXPECT_EQ((tagged[second + 2] << 8) | tagged[second + 3], 2 + 12 + 2 + 4481);
  EXPECT_EQ(tagged[second + 16], 2);
  EXPECT_EQ(read_jpeg_icc(tagged), profile);
  EXPECT_EQ(remove_jpeg_icc(tagged), dense);
  // The embedded bytes are no valid profile, and the image must still decode.
  EXPECT_EQ(decode_image(tagged, "image/jpeg").width, 8);
  // WEBP has no density; its profile goes into an ICCP chunk and reads back.
  const Bytes webp = encode_webp(gradient(8, 8), 0.92);
  EXPECT_EQ(write_dpi(webp, "webp", 300), webp);
  EXPECT_EQ(read_webp_icc(webp), std::nullopt);
  const Bytes tagged_webp = embed_icc(webp, "webp", profile);
  EXPECT_EQ(read_webp_icc(tagged_webp), profile);
  // WEBP at this quality is lossy, so the tagged file is compared with a decode of the untagged
  // one, not with the gradient.
  EXPECT_EQ(decode_image_as_stored(tagged_webp, "image/webp").data, decode_image_as_stored(webp, "image/webp").data);
  EXPECT_EQ(embed_icc(Bytes{1, 2, 3}, "webp", profile), (Bytes{1, 2, 3}));  // not a WEBP: unchanged
}

TEST(ImageDecoder, FormatsSizesAndErrors) {
  const Raster8 source = gradient(33, 17);
  const Raster8 png = decode_image(encode_png(source), "image/png");
  EXPECT_EQ(png.data, source.data);  // lossless
  const Raster8 webp = decode_image(encode_webp(source, 0.92), "image/webp");
  EXPECT_EQ(webp.width, 33);
  EXPECT_EQ(webp.height, 17);
  const Raster8 jpeg = decode_image(encode_jpeg(source, 0.92), "image/jpeg");
  EXPECT_EQ(jpeg.width, 33);
  EXPECT_EQ(jpeg.pixel(0, 0)[3], 255);

  const std::string sized =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#ff0000"/></svg>)";
  const Raster8 svg = decode_image(Bytes(sized.begin(), sized.end()), "image/svg+xml");
  EXPECT_EQ(svg.width, 40);
  EXPECT_EQ(svg.height, 20);
  EXPECT_EQ(svg.pixel(10, 10)[0], 255);
  EXPECT_EQ(svg.pixel(10, 10)[3], 255);
  const std::string boxed = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100"/>)";
  // Without width and height, the size comes from the shape of the viewBox: 1024 wide, and 1024 *
  // 100 / 200 = 512 high.
  const Raster8 box = decode_image(Bytes(boxed.begin(), boxed.end()), "image/svg+xml");
  EXPECT_EQ(box.width, 1024);
  EXPECT_EQ(box.height, 512);

  struct Bad {
    const char* mime;
    Bytes bytes;
    const char* prefix;
  };
  // Half the file keeps the header whole, so the failure has to come from the missing image data.
  Bytes truncated_png = encode_png(source);
  truncated_png.resize(truncated_png.size() / 2);
  Bytes huge_png = encode_png(gradient(2, 2));
  // Byte 16 is the top byte of the width, which turns 2 into 2130706434. The IHDR checksum no
  // longer matches either, so the table accepts any message that starts with "PNG".
  huge_png[16] = 0x7F;  // IHDR width far beyond any budget
  for (const Bad& bad : {Bad{"image/png", Bytes{1, 2, 3, 4}, "PNG decoding failed: "},
                         Bad{"image/png", truncated_png, "PNG decoding failed: "}, Bad{"image/png", huge_png, "PNG"},
                         Bad{"image/jpeg", Bytes{0xFF, 0xD8, 0xFF}, "JPEG decoding failed: "},
                         Bad{"image/webp", Bytes{'R', 'I', 'F', 'F'}, "WEBP decoding failed: "},
                         Bad{"image/svg+xml", Bytes{'<', 'x'}, "SVG decoding failed: "}}) {
    // Returning normally reaches ADD_FAILURE, and an exception of another type escapes the catch
    // and fails the test as well.
    try {
      decode_image(bad.bytes, bad.mime);
      ADD_FAILURE() << bad.mime;
    } catch (const EngineError& error) {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(std::string(error.what()).rfind(bad.prefix, 0), 0u) << error.what();
    }
  }
  // The extension is matched without regard to case, and one that is not recognised falls back to
  // PNG.
  EXPECT_EQ(design_mime_type("a.JPG"), "image/jpeg");
  EXPECT_EQ(design_mime_type("a.webp"), "image/webp");
  EXPECT_EQ(design_mime_type("a.svg"), "image/svg+xml");
  EXPECT_EQ(design_mime_type("a.gif"), "image/png");
}

TEST(ExportPass, LevelsReencodeAndKeepDensityAndProfile) {
  Raster8 photo = gradient(64, 48);
  const Bytes profile(3000, 5);
  const Bytes png = embed_icc(write_dpi(encode_png(photo), "png", 300), "png", profile);
  // Level "none" hands the input back untouched and names no encoder.
  const ExportPassResult none = export_pass(png, "png", 300.0, "none");
  EXPECT_EQ(none.bytes, png);
  EXPECT_FALSE(none.encoder);
  const ExportPassResult high = export_pass(png, "png", 300.0, "high");
  EXPECT_EQ(high.encoder, "caesium");
  EXPECT_EQ(high.appliedQuality, 0.40);
  EXPECT_EQ(high.sourceByteLength, png.size());
  EXPECT_EQ(high.byteLength, high.bytes.size());
  // The offset is 8 bytes of signature, 8 of chunk length and type, 8 of width and height and 1 of
  // bit depth.
  EXPECT_EQ(high.bytes[25], 3);  // IHDR colour type: palette
  EXPECT_EQ(read_png_icc(high.bytes), profile);
  EXPECT_NE(find(high.bytes, "pHYs"), std::string::npos);
  const Raster8 quantised = decode_image(high.bytes, "image/png");
  EXPECT_EQ(quantised.width, 64);
  EXPECT_EQ(quantised.height, 48);

  const Bytes jpeg = embed_icc(write_dpi(encode_jpeg(photo, 0.92), "jpg", 300), "jpg", profile);
  const ExportPassResult low = export_pass(jpeg, "jpg", 300.0, "very-high");
  EXPECT_EQ(low.encoder, "canvas");
  EXPECT_LT(low.bytes.size(), jpeg.size());
  EXPECT_EQ(read_jpeg_icc(low.bytes), profile);
  EXPECT_EQ((low.bytes[14] << 8) | low.bytes[15], 300);
  // The metadata editors return malformed input unchanged, but the export pass has to decode it
  // and so throws.
  EXPECT_THROW(export_pass(Bytes{1, 2, 3}, "png", std::nullopt, "low"), EngineError);
}

// Truncated and bit-flipped copies of every format: each decodes or fails
// with an EngineError, and the metadata readers and editors never read out
// of bounds (the sanitizer build runs this too).
TEST(ImageDecoder, DamagedFilesFailCleanly) {
  const Bytes profile(5000, 9);
  const Raster8 source = gradient(40, 30);
  const struct {
    const char* mime;
    const char* extension;
    Bytes bytes;
  } originals[] = {
      {"image/png", "png", embed_icc(write_dpi(encode_png(source), "png", 300), "png", profile)},
      {"image/jpeg", "jpg", embed_icc(write_dpi(encode_jpeg(source, 0.9), "jpg", 300), "jpg", profile)},
      {"image/webp", "webp", encode_webp(source, 0.9)},
  };
  // The fixed seed gives the same damaged files on each run, so a failure can be repeated.
  testing::XorShift next(0x51ed2701a3c4e5f7ull);
  int failures = 0;
  for (const auto& original : originals)
    for (int variant = 0; variant < 60; ++variant) {
      Bytes bytes = original.bytes;
      // The first 30 variants are cut to a random length, possibly zero and always shorter than
      // the original. The other 30 keep their length and get six random bit flips.
      if (variant < 30) {
        bytes.resize(static_cast<std::size_t>(next() % bytes.size()));
      } else {
        for (int flips = 0; flips < 6; ++flips)
          bytes[next() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (next() % 8));
      }
      try {
        decode_image(bytes, original.mime);
      } catch (const EngineError&) {
        ++failures;
      }
      // These calls sit outside the try block, so an exception from one of them fails the test.
      // Their results do not matter here.
      read_png_icc(bytes);
      read_jpeg_icc(bytes);
      remove_jpeg_icc(bytes);
      write_dpi(bytes, original.extension, 72);
      embed_icc(bytes, original.extension, profile);
    }
  // Guards against damage that never takes effect: more than 30 of the 180 variants must be
  // rejected.
  EXPECT_GT(failures, 30);
}

// An ICC profile made by lcms2: sRGB, or a wide-gamut RGB (Adobe RGB
// primaries, gamma 2.2) described as something else.
Bytes make_profile(bool wide) {
  cmsHPROFILE profile = nullptr;
  if (wide) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps its own copies of what is written to it, so the curve, and later the
    // description, can be freed before it is saved.
    cmsFreeToneCurve(gamma);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Wide RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
  } else {
    profile = cmsCreate_sRGBProfile();
  }
  cmsUInt32Number size = 0;
  // With a null buffer the call only reports the size needed; the second call fills the buffer.
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// A design tagged with a wide-gamut profile is shown in sRGB (a muted
// colour both gamuts hold, so nothing is clipped); an sRGB tag changes
// nothing, and the export pass reads the stored numbers.
TEST(ImageDecoder, TaggedDesignsAreConvertedToSrgb) {
  Raster8 muted = gradient(4, 4);
  for (std::size_t p = 0; p < muted.data.size(); p += 4) {
    muted.data[p] = 120, muted.data[p + 1] = 160, muted.data[p + 2] = 90, muted.data[p + 3] = 255;
  }
  const Bytes plain = encode_png(muted);
  const Raster8 as_srgb = decode_image(embed_icc(plain, "png", make_profile(false)), "image/png");
  EXPECT_EQ(as_srgb.data, muted.data);
  const Raster8 converted = decode_image(embed_icc(plain, "png", make_profile(true)), "image/png");
  // Wide-gamut numbers mean a more saturated colour: in sRGB green moves
  // further from red and blue.
  EXPECT_GT(converted.pixel(0, 0)[1] - converted.pixel(0, 0)[0], 160 - 120);
  EXPECT_EQ(converted.pixel(0, 0)[3], 255);
  const Bytes jpeg = embed_icc(encode_jpeg(muted, 0.95), "jpg", make_profile(true));
  EXPECT_GT(decode_image(jpeg, "image/jpeg").pixel(1, 1)[1] - decode_image(jpeg, "image/jpeg").pixel(1, 1)[0], 40);
  // The export pass re-encodes stored numbers and keeps the profile.
  const Raster8 stored = decode_image_as_stored(embed_icc(plain, "png", make_profile(true)), "image/png");
  EXPECT_EQ(stored.data, muted.data);
}

}  // namespace
}  // namespace quillmere::engine
