/*
 * Builds small PNGs from recipes, with filtering code separate from the decoder's, and checks that
 * decode_plain_png either gives the pixels libpng gives or declines, as each case expects. It then
 * does the same for a file from encode_png and feeds in truncated files, which must be declined.
 * One random generator runs through the whole test, so adding or reordering cases changes the
 * samples of later ones.
 */
#include "engine/codec/plain_png_decoder.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/codec/png_codec.hpp"
#include "engine/codec/testing/libpng_reference.hpp"
#include "engine/testing/xorshift.hpp"

namespace quillmere::engine {
namespace {

// Big-endian, as PNG stores its integers: 45455 becomes 0, 0, 177, 143.
std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// The defaults describe a file the decoder takes, so a case only states what differs. With 23
// rows, each of the five filters is used at least four times.
struct PngRecipe {
  std::uint32_t width = 37, height = 23;
  std::uint8_t colourType = 6, bitDepth = 8, interlace = 0;
  // Written as they are between IHDR and the first IDAT, so each needs its own length and CRC.
  std::vector<std::vector<std::uint8_t>> chunksBeforeData;  // whole chunks
  // Must be at least 1, since the stream size is divided by it.
  int idatPieces = 1;
  bool breakCrc = false;
};

// Random samples, each row with the next of the five filters, deflated by
// zlib and cut into IDAT pieces.
std::vector<std::uint8_t> write_png(const PngRecipe& recipe, testing::XorShift& random) {
  const int channels = recipe.colourType == 6 ? 4 : recipe.colourType == 2 ? 3 : 1;
  const std::size_t stride = recipe.width * channels;
  std::vector<std::uint8_t> raw, previous(stride, 0);
  for (std::uint32_t y = 0; y < recipe.height; ++y) {
    std::vector<std::uint8_t> row(stride);
    for (auto& v : row) v = static_cast<std::uint8_t>(random() % 7 == 0 ? 255 : random());
    // Row 0 is always unfiltered, so the one-pixel case covers filter 0 only.
    const std::uint8_t type = static_cast<std::uint8_t>(y % 5);
    raw.push_back(type);
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours come from the original samples, not the filtered ones, and count as 0 outside
      // the image.
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0, b = previous[i];
      const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predictor = 0;
      if (type == 1) predictor = a;
      if (type == 2) predictor = b;
      if (type == 3) predictor = (a + b) / 2;
      if (type == 4) {
        // The textbook form of Paeth, with the estimate p written out, checks the decoder's
        // reduced form by another route.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The difference wraps modulo 256: sample 3 with predictor 10 is stored as 249.
      raw.push_back(static_cast<std::uint8_t>(row[i] - predictor));
    }
    previous = row;
  }
  // `size` goes in as the capacity and comes back as the length used, so the vector is trimmed
  // afterwards.
  uLongf size = compressBound(raw.size());
  std::vector<std::uint8_t> deflated(size);
  compress2(deflated.data(), &size, raw.data(), raw.size(), 6);
  deflated.resize(size);

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto append = [&](const std::vector<std::uint8_t>& chunk) {
    file.insert(file.end(), chunk.begin(), chunk.end());
  };
  std::vector<std::uint8_t> header = be32(recipe.width);
  for (auto v : be32(recipe.height)) header.push_back(v);
  // The interlace value only sets the header byte; the rows are still written in plain order. That
  // is enough here, as the decoder refuses at the header.
  for (std::uint8_t v : {recipe.bitDepth, recipe.colourType, std::uint8_t{0}, std::uint8_t{0}, recipe.interlace})
    header.push_back(v);
  append(png_chunk("IHDR", header));
  for (const auto& chunk : recipe.chunksBeforeData) append(chunk);
  // Rounded up so the cut never exceeds idatPieces: 100 bytes in 7 pieces gives six of 15 and one
  // of 10.
  const std::size_t piece = deflated.size() / recipe.idatPieces + 1;
  for (std::size_t at = 0; at < deflated.size(); at += piece) {
    auto chunk = png_chunk("IDAT", std::span(deflated).subspan(at, std::min(piece, deflated.size() - at)));
    // Flips one bit of the stored CRC and leaves the compressed data intact, so only the CRC check
    // can notice.
    if (recipe.breakCrc && at == 0) chunk.back() ^= 1;
    append(chunk);
  }
  append(png_chunk("IEND", {}));
  return file;
}

// The plain decoder gives libpng's pixels for every file it takes, and
// leaves every file it cannot promise that for to libpng.
TEST(PlainPngDecoder, SameAsLibpngOrLeftToIt) {
  testing::XorShift random(11);
  const auto chunk = [](const char* type, std::vector<std::uint8_t> data) { return png_chunk(type, data); };
  struct Case {
    std::string name;
    PngRecipe recipe;
    // Whether the plain decoder should accept the file, not whether the file is valid.
    bool taken;
  };
  const auto recipe = [](auto change) {
    PngRecipe made;
    change(made);
    return made;
  };
  const std::vector<Case> cases = {
      {"RGBA, all filters", PngRecipe(), true},
      {"RGB", recipe([](PngRecipe& s) { s.colourType = 2; }), true},
      {"one pixel", recipe([](PngRecipe& s) { s.width = s.height = 1; }), true},
      {"IDAT in pieces", recipe([](PngRecipe& s) { s.idatPieces = 7; }), true},
      {"sRGB gamma and chromaticities", recipe([&](PngRecipe& s) {
         // The decoder checks only the CRC of cHRM and sRGB and ignores their contents, so filler
         // bytes will do.
         s.chunksBeforeData = {chunk("gAMA", be32(45455)), chunk("cHRM", std::vector<std::uint8_t>(32, 1)),
                               chunk("sRGB", {0})};
       }),
       true},
      {"text and density", recipe([&](PngRecipe& s) {
         s.chunksBeforeData = {chunk("tEXt", {'a', 0, 'b'}), chunk("pHYs", std::vector<std::uint8_t>(9, 0))};
       }),
       true},
      {"another gamma", recipe([&](PngRecipe& s) { s.chunksBeforeData = {chunk("gAMA", be32(100000))}; }), false},
      {"transparency", recipe([&](PngRecipe& s) {
         s.colourType = 2;
         // Three 16-bit samples naming the one RGB colour that is transparent.
         s.chunksBeforeData = {chunk("tRNS", {0, 1, 0, 2, 0, 3})};
       }),
       false},
      {"significant bits", recipe([&](PngRecipe& s) {
         s.chunksBeforeData = {chunk("sBIT", {8, 8, 8, 8})};
       }),
       false},
      {"grey", recipe([](PngRecipe& s) { s.colourType = 0; }), false},
      {"interlaced", recipe([](PngRecipe& s) { s.interlace = 1; }), false},
      {"damaged CRC", recipe([](PngRecipe& s) { s.breakCrc = true; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = write_png(c.recipe, random);
    const auto plain = decode_plain_png(file, 2ull << 30);
    EXPECT_EQ(plain.has_value(), c.taken) << c.name;
    // A refusal leaves no pixels to compare, and the line above has already judged it.
    if (!plain) continue;
    const auto expected = testing::libpng_rgba(file);
    // Without this, a file libpng could not read would show up as a mere pixel mismatch.
    ASSERT_FALSE(expected.empty()) << c.name;
    EXPECT_TRUE(std::vector<std::uint8_t>(plain->data.begin(), plain->data.end()) == expected) << c.name;
    EXPECT_EQ(plain->width, static_cast<int>(c.recipe.width)) << c.name;
  }
  // Our own writer's files (Up filter, one IDAT) are plain.
  Raster8 raster;
  raster.width = 5, raster.height = 4;
  // 5 * 4 pixels of 4 bytes; being constant, every row after the first filters to zeros.
  raster.data.assign(80, 7);
  const auto ours = encode_png(raster);
  const auto plain_ours = decode_plain_png(ours, 2ull << 30);
  ASSERT_TRUE(plain_ours);
  EXPECT_TRUE(std::vector<std::uint8_t>(plain_ours->data.begin(), plain_ours->data.end()) ==
              testing::libpng_rgba(ours));
  // Cut short anywhere: never taken.
  const auto file = write_png(PngRecipe(), random);
  // The cut stays below the full size, so the complete file is never among these.
  for (std::size_t cut = 0; cut < file.size(); cut += 13)
    EXPECT_FALSE(decode_plain_png(std::span(file).first(cut), 2ull << 30)) << cut;
}

}  // namespace
}  // namespace quillmere::engine
