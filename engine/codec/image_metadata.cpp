/*
 * Reads and writes resolution and ICC profiles inside encoded PNG, JPEG and WEBP files without
 * touching the compressed pixels. PNG edits go through one chunk rewriter that inserts after IHDR,
 * JPEG reads and removals share one segment walker, and WEBP is left to libwebp's mux. Writers
 * return a new buffer, and input they can't handle comes back as a plain copy, so they can be
 * chained. Readers return nothing when no usable profile is found.
 */
#include "engine/codec/image_metadata.hpp"

#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/codec/png_codec.hpp"

namespace quillmere::engine {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr char kIccSignature[] = "ICC_PROFILE";  // with its zero byte: 12 bytes
// A segment's 16-bit length counts its own 2 bytes, leaving 65533 for the signature, the two
// sequence bytes and the profile data.
constexpr std::size_t kIccPiece = 65519;         // 65533 − 12 − 2

// Doesn't check bounds: the caller must know that at + 4 bytes exist.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

bool is_png(std::span<const std::uint8_t> b) {
  return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0;
}
bool is_jpeg(std::span<const std::uint8_t> b) {
  return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8;
}
bool is_jpeg_extension(std::string_view e) {
  return e == "jpg" || e == "jpeg";
}

struct Chunk {
  std::size_t offset;  // of the length field
  std::uint32_t length;
  std::string type;
  // The 12 bytes are the length, type and CRC fields, 4 each; `length` covers the data alone.
  std::size_t end() const { return offset + 12 + length; }
};

// The chunk list from byte 8 while 12 bytes remain; nothing when a chunk
// runs past the end.
std::optional<std::vector<Chunk>> png_chunks(std::span<const std::uint8_t> b) {
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    Chunk chunk{at, be32(b, at), std::string(reinterpret_cast<const char*>(b.data() + at + 4), 4)};
    // Summed in 64 bits so a length near 4 GiB can't wrap where size_t is 32 bits and pass the
    // test.
    if (static_cast<std::uint64_t>(at) + 12 + chunk.length > b.size()) return std::nullopt;
    chunks.push_back(chunk);
    at = chunk.end();
  }
  return chunks;
}

// The PNG with chunks of `dropped` types removed and `chunk` right after
// IHDR; the input unchanged when it is malformed.
std::vector<std::uint8_t> replace_after_ihdr(std::span<const std::uint8_t> b,
                                             std::initializer_list<std::string_view> dropped,
                                             const std::vector<std::uint8_t>& chunk) {
  const std::vector<std::uint8_t> unchanged(b.begin(), b.end());
  if (!is_png(b)) return unchanged;
  const auto chunks = png_chunks(b);
  if (!chunks) return unchanged;
  const auto ihdr = std::find_if(chunks->begin(), chunks->end(), [](const Chunk& c) { return c.type == "IHDR"; });
  if (ihdr == chunks->end()) return unchanged;
  std::vector<std::uint8_t> out(b.begin(), b.begin() + 8);
  out.reserve(b.size() + chunk.size());
  bool inserted = false;
  for (const Chunk& c : *chunks) {
    // IHDR must not be among the dropped types: the new chunk is inserted only after IHDR has been
    // copied.
    if (std::find(dropped.begin(), dropped.end(), c.type) != dropped.end()) continue;
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(c.offset),
               b.begin() + static_cast<std::ptrdiff_t>(c.end()));
    // Compared by offset, so a repeated IHDR doesn't bring a second insertion.
    if (!inserted && c.offset == ihdr->offset) {
      out.insert(out.end(), chunk.begin(), chunk.end());
      inserted = true;
    }
  }
  // Bytes after the last whole chunk (fewer than 12) are kept as they were.
  const std::size_t tail = chunks->empty() ? 8 : chunks->back().end();
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(tail), b.end());
  return out;
}

// The minimum of 16 is the length field (2), the signature (12), the piece number and the piece
// count. It reads up to at + 15 unchecked, so it relies on walk_jpeg having confirmed that the
// segment fits.
bool is_icc_segment(std::span<const std::uint8_t> b, std::size_t at, std::size_t length) {
  return b[at + 1] == 0xE2 && length >= 2 + 14 && std::memcmp(b.data() + at + 4, kIccSignature, 12) == 0;
}

// Marker segments from byte 2 while the byte is FF, stopping at SOS, EOI,
// a length below 2 or a segment running past the end. Calls visit(offset,
// length) with the offset of the FF and the segment's length field.
template <class Visit>
std::size_t walk_jpeg(std::span<const std::uint8_t> b, Visit&& visit) {
  std::size_t at = 2;
  while (at + 4 <= b.size() && b[at] == 0xFF) {
    const std::uint8_t marker = b[at + 1];
    // After SOS comes entropy-coded data, which has no length fields to step over.
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
    if (length < 2 || at + 2 + length > b.size()) break;
    visit(at, length);
    // The length includes its own 2 bytes but not the marker's 2: a field of 16 moves on by 18.
    at += 2 + length;
  }
  // The first byte not walked, normally the SOS marker; remove_jpeg_icc copies everything from
  // here on.
  return at;
}

// The file with its ICCP chunk set (the container is made extended as
// needed); nothing when the file is not one libwebp's mux can read.
std::optional<std::vector<std::uint8_t>> webp_with_icc(std::span<const std::uint8_t> bytes,
                                                       std::span<const std::uint8_t> profile) {
  const WebPData data{bytes.data(), bytes.size()};
  // Copy flag 0 lets the mux refer to the caller's bytes, which must therefore outlive it.
  std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxCreate(&data, 0), WebPMuxDelete);
  const WebPData icc{profile.data(), profile.size()};
  WebPData assembled{};
  if (!mux || WebPMuxSetChunk(mux.get(), "ICCP", &icc, 1) != WEBP_MUX_OK ||
      WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
    return std::nullopt;
  // The assembled buffer was allocated by libwebp, so it is copied and then released with
  // WebPDataClear.
  std::vector<std::uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return out;
}

}  // namespace

std::vector<std::uint8_t> write_dpi(std::span<const std::uint8_t> bytes, std::string_view extension, double dpi) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  if (!std::isfinite(dpi) || dpi <= 0) return out;
  if (extension == "png") {
    // PNG stores whole pixels per metre: 300 dpi / 0.0254 is 11811.02, stored as 11811.
    const double ppm = std::floor(dpi / 0.0254 + 0.5);
    if (!(ppm <= 4294967295.0)) return out;
    std::vector<std::uint8_t> data;
    put32(data, static_cast<std::uint32_t>(ppm));
    put32(data, static_cast<std::uint32_t>(ppm));
    // Unit 1 is the metre; the two values before it are the horizontal and vertical density.
    data.push_back(1);
    // An existing pHYs is dropped so the file carries one density.
    return replace_after_ihdr(bytes, {"pHYs"}, png_chunk("pHYs", data));
  }
  // WEBP leaves here unchanged, so a DPI has no effect on it.
  if (!is_jpeg_extension(extension) || !is_jpeg(bytes)) return out;
  // JFIF density fields are 16 bits wide and shouldn't hold 0: 0.3 rounds down to 0 and is raised
  // to 1.
  const auto density = static_cast<std::uint32_t>(std::clamp(std::floor(dpi + 0.5), 1.0, 65535.0));
  // 20 bytes are the start marker plus a JFIF segment without thumbnail. The test guarantees that
  // the fixed offsets written below exist.
  if (bytes.size() >= 20 && bytes[2] == 0xFF && bytes[3] == 0xE0 && std::memcmp(bytes.data() + 6, "JFIF\0", 5) == 0) {
    // Byte 13 is the unit, 1 for dots per inch; 14–15 and 16–17 are the two densities, high byte
    // first.
    out[13] = 1;
    out[14] = static_cast<std::uint8_t>(density >> 8), out[15] = static_cast<std::uint8_t>(density);
    out[16] = static_cast<std::uint8_t>(density >> 8), out[17] = static_cast<std::uint8_t>(density);
    return out;
  }
  // JFIF 1.02, dots per inch, no thumbnail.
  const auto high = static_cast<std::uint8_t>(density >> 8), low = static_cast<std::uint8_t>(density);
  const std::array<std::uint8_t, 18> app0 = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                             0x01, 0x02, 0x01, high, low,  high, low,  0x00, 0x00};
  // JFIF expects its segment directly after the 2-byte start marker, ahead of any other.
  out.insert(out.begin() + 2, app0.begin(), app0.end());
  return out;
}

std::optional<std::vector<std::uint8_t>> read_webp_icc(std::span<const std::uint8_t> bytes) {
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxCreate(&data, 0), WebPMuxDelete);
  WebPData chunk{};
  if (!mux || WebPMuxGetChunk(mux.get(), "ICCP", &chunk) != WEBP_MUX_OK || chunk.size == 0) return std::nullopt;
  // Copied because the chunk's bytes aren't owned here and the mux is destroyed on return.
  return std::vector<std::uint8_t>(chunk.bytes, chunk.bytes + chunk.size);
}

std::vector<std::uint8_t> embed_icc(std::span<const std::uint8_t> bytes, std::string_view extension,
                                    std::span<const std::uint8_t> profile) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  if (profile.empty()) return out;
  if (extension == "png") {
    // The worst-case size for zlib, so a single compress2 call has enough room; it then overwrites
    // `size` with the real length.
    uLongf size = compressBound(static_cast<uLong>(profile.size()));
    std::vector<std::uint8_t> data(12 + 2 + size);
    std::memcpy(data.data(), "ICC profile", 11);
    data[11] = 0;  // end of keyword
    data[12] = 0;  // compression method 0
    if (compress2(data.data() + 13, &size, profile.data(), static_cast<uLong>(profile.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
      return out;
    // Keyword (11), its zero byte and the method byte make 13; the spare room behind the stream is
    // cut off.
    data.resize(13 + size);
    // An sRGB chunk goes too, since PNG advises against having it next to iCCP.
    return replace_after_ihdr(bytes, {"iCCP", "sRGB"}, png_chunk("iCCP", data));
  }
  if (extension == "webp") return webp_with_icc(bytes, profile).value_or(out);
  if (!is_jpeg_extension(extension) || !is_jpeg(bytes)) return out;
  // Rounded up: a 100000-byte profile takes 2 segments, of 65519 and 34481 bytes.
  const std::size_t count = (profile.size() + kIccPiece - 1) / kIccPiece;
  if (count > 255) return out;  // the sequence fields are one byte
  std::vector<std::uint8_t> segments;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = std::min(kIccPiece, profile.size() - i * kIccPiece);
    segments.push_back(0xFF);
    segments.push_back(0xE2);
    // A full piece gives 2 + 12 + 2 + 65519 = 65535, the largest value the field holds.
    put16(segments, static_cast<std::uint32_t>(2 + 12 + 2 + length));
    segments.insert(segments.end(), kIccSignature, kIccSignature + 12);
    // Pieces are numbered from 1, and each one also carries the total.
    segments.push_back(static_cast<std::uint8_t>(i + 1));
    segments.push_back(static_cast<std::uint8_t>(count));
    segments.insert(segments.end(), profile.begin() + static_cast<std::ptrdiff_t>(i * kIccPiece),
                    profile.begin() + static_cast<std::ptrdiff_t>(i * kIccPiece + length));
  }
  std::size_t at = 2;
  // Steps over a leading APP0 so that JFIF stays first: with a length field of 16 the segments go
  // in at byte 20.
  if (bytes.size() >= 6 && bytes[2] == 0xFF && bytes[3] == 0xE0) at = 4 + ((std::size_t{bytes[4]} << 8) | bytes[5]);
  // An APP0 length pointing past the end would otherwise put the insertion outside the buffer.
  at = std::min(at, out.size());
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), segments.begin(), segments.end());
  return out;
}

std::optional<std::vector<std::uint8_t>> read_png_icc(std::span<const std::uint8_t> bytes) {
  if (!is_png(bytes)) return std::nullopt;
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = be32(bytes, at);
    if (static_cast<std::uint64_t>(at) + 12 + length > bytes.size()) return std::nullopt;
    const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    // PNG places iCCP ahead of the image data, so there is no need to look further.
    if (type == "IDAT") return std::nullopt;
    if (type == "iCCP") {
      const auto data = bytes.subspan(at + 8, length);
      const auto zero = std::find(data.begin(), data.end(), 0);
      // After the keyword's zero byte comes the compression method, where 0 is deflate, the one
      // method PNG defines.
      if (zero == data.end() || zero + 1 == data.end() || *(zero + 1) != 0) return std::nullopt;
      const auto stream = data.subspan(static_cast<std::size_t>(zero + 2 - data.begin()));
      // Inflate with a growing buffer, at most 64 MiB.
      for (uLongf capacity = std::max<uLongf>(4096, stream.size() * 4); capacity <= (64u << 20); capacity *= 4) {
        std::vector<std::uint8_t> profile(capacity);
        // Reset on each round, because uncompress overwrites it.
        uLongf size = capacity;
        const int status = uncompress(profile.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
        if (status == Z_OK) {
          profile.resize(size);
          return profile;
        }
        // Only a full output buffer is worth another round with four times the room; other errors
        // mean the stream is damaged.
        if (status != Z_BUF_ERROR) return std::nullopt;
      }
      return std::nullopt;
    }
    at += 12 + length;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_jpeg_icc(std::span<const std::uint8_t> bytes) {
  if (!is_jpeg(bytes)) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // offset, length
  walk_jpeg(bytes, [&](std::size_t at, std::size_t length) {
    if (is_icc_segment(bytes, at, length)) pieces.emplace_back(at, length);
  });
  if (pieces.empty()) return std::nullopt;
  // Marker (2), length (2) and signature (12) put the piece number at offset 16 and the count at
  // 17. A count of 0 is read as 1.
  const std::size_t count = std::max<std::size_t>(1, bytes[pieces.front().first + 17]);
  // Pieces beyond the declared count are cut in file order before sorting, so a second profile
  // further on isn't joined to the first.
  if (pieces.size() > count) pieces.resize(count);
  // Segments may be stored out of order; equal numbers keep their file order.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [&](const auto& a, const auto& b) { return bytes[a.first + 16] < bytes[b.first + 16]; });
  std::vector<std::uint8_t> profile;
  // The profile data starts behind the 18 header bytes and ends where the segment does, at + 2 +
  // length.
  for (const auto& [at, length] : pieces)
    profile.insert(profile.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 18),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
  return profile;
}

std::vector<std::uint8_t> remove_jpeg_icc(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  if (!is_jpeg(bytes)) return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  out.reserve(bytes.size());
  // The walker starts at byte 2, so the start marker is copied separately.
  out.insert(out.end(), bytes.begin(), bytes.begin() + 2);
  const std::size_t rest = walk_jpeg(bytes, [&](std::size_t at, std::size_t length) {
    if (!is_icc_segment(bytes, at, length))
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
  });
  // Scan data and whatever the walker stopped at are copied as they are, so only ICC segments
  // disappear.
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(rest), bytes.end());
  return out;
}

}  // namespace quillmere::engine
