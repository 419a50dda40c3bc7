// The document's pattern blocks ("Patt", "Pat2", "Pat3"): each pattern is
// a header (version, colour mode, size, name, id, an Indexed palette) and a
// virtual memory array of planes (each written or not, with its own depth,
// rectangle and raw or PackBits data); after the colour planes come the
// user mask and the sheet's transparency. 8-bit RGB and grayscale patterns
// are kept as RGBA; others are passed over.
#include <algorithm>

#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

// The editor's largest pattern side; larger claims are damage.
constexpr std::uint32_t kMaxPatternSide = 30000;

std::optional<Pattern> read_pattern(ReadContext& context, ByteReader& reader, std::size_t end) {
  reader.u32();  // version
  const std::uint32_t mode = reader.u32();
  reader.u16();  // height and width, again in the array's rectangle
  reader.u16();
  Pattern pattern;
  pattern.name = read_unicode_string(reader);
  const std::uint8_t id_length = reader.u8();
  for (std::uint8_t i = 0; i < id_length; ++i) pattern.id += static_cast<char>(reader.u8());
  if (mode == 2) reader.skip(256 * 3);
  reader.u32();  // array version
  const std::uint32_t array_length = reader.u32();
  const std::size_t array_end = std::min<std::size_t>(end, reader.offset() + array_length);
  const std::int32_t top = reader.i32(), left = reader.i32(), bottom = reader.i32(), right = reader.i32();
  const std::uint32_t colour_planes = reader.u32();
  if (right <= left || bottom <= top || static_cast<std::int64_t>(right) - left > kMaxPatternSide ||
      static_cast<std::int64_t>(bottom) - top > kMaxPatternSide)
    return std::nullopt;
  if (mode != 1 && mode != 3) return std::nullopt;
  pattern.width = static_cast<std::uint32_t>(right - left);
  pattern.height = static_cast<std::uint32_t>(bottom - top);
  // The scan reads no pixels: the pattern's id and size are enough.
  const bool pixels = !context.options.skipLayerImageData;
  const std::size_t count = pixels ? static_cast<std::size_t>(pattern.width) * pattern.height : 0;
  context.require_room(static_cast<std::uint64_t>(count) * 5);
  pattern.pixels.assign(count * 4, 255);
  PixelBytes plane(count);
  const std::uint32_t colours = mode == 3 ? 3 : 1;
  // Slots: the colour planes, the user mask, then the transparency.
  for (std::uint32_t slot = 0; slot < colour_planes + 2 && reader.offset() + 8 <= array_end; ++slot) {
    if (reader.u32() == 0) continue;  // not written
    const std::uint32_t length = reader.u32();
    if (length == 0) continue;
    const std::size_t plane_end = std::min<std::size_t>(array_end, reader.offset() + length);
    const std::uint32_t depth = reader.u32();
    const std::int32_t plane_top = reader.i32(), plane_left = reader.i32(), plane_bottom = reader.i32(),
                       plane_right = reader.i32();
    reader.u16();
    const std::uint8_t compression = reader.u8();
    const bool colour = slot < colours, transparency = slot == colour_planes + 1;
    const bool same_size = plane_right - plane_left == right - left && plane_bottom - plane_top == bottom - top;
    if (depth == 8 && same_size && (colour || transparency) && compression <= 1 && pixels) {
      const std::size_t start = reader.offset();
      decode_channel(reader, compression, plane_end > start ? plane_end - start : 0, pattern.width, pattern.height, 8,
                     false, plane);
      // Gray goes into red, green and blue.
      const std::uint32_t first = transparency ? 3 : (colours == 1 ? 0 : slot);
      const std::uint32_t last = transparency ? 4 : (colours == 1 ? 3 : slot + 1);
      for (std::uint32_t k = first; k < last; ++k)
        for (std::size_t p = 0; p < count; ++p) pattern.pixels[p * 4 + k] = plane[p];
    }
    reader.seek(plane_end);
  }
  return pattern;
}

}  // namespace

void read_patterns(ReadContext& context, ByteReader& block, std::vector<Pattern>& patterns) {
  while (block.remaining() >= 4) {
    const std::uint32_t length = block.u32();
    const std::size_t start = block.offset();
    const std::size_t end = std::min<std::size_t>(block.data().size(), start + length);
    if (length == 0) break;
    if (auto pattern = read_pattern(context, block, end)) patterns.push_back(std::move(*pattern));
    // Each pattern is padded to a multiple of 4 bytes.
    block.seek(start);
    block.skip((static_cast<std::uint64_t>(length) + 3) / 4 * 4);
  }
}

void link_patterns(std::vector<Layer>& layers, const std::vector<Pattern>& patterns) {
  const auto index_of = [&](const std::string& id) -> std::optional<std::size_t> {
    const auto found =
        std::find_if(patterns.begin(), patterns.end(), [&](const Pattern& pattern) { return pattern.id == id; });
    if (id.empty() || found == patterns.end()) return std::nullopt;
    return static_cast<std::size_t>(found - patterns.begin());
  };
  for (auto& layer : layers) {
    if (layer.children) link_patterns(*layer.children, patterns);
    if (layer.vectorFill)
      if (auto* fill = std::get_if<PatternFill>(&*layer.vectorFill)) fill->pattern = index_of(fill->patternId);
    if (!layer.effects) continue;
    for (auto& effect : layer.effects->instances)
      if (auto found = index_of(effect.patternId)) effect.pattern = found;
  }
}

}  // namespace quillmere::engine::psd::detail
