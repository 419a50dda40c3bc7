#pragma once

// The render benchmark's template: a product shot with one smart object
// seen in perspective, as a mockup maker would build it.

#include <array>
#include <cstdint>
#include <vector>

namespace quillmere::engine::psd::testing {

// The smart object's distorted corners (x, y), clockwise from top left, in
// a width × height template.
std::array<double, 8> render_template_quad(std::uint32_t width, std::uint32_t height);

// The whole PSD, bottom to top: "Background" (textured gradient), "Shadow"
// (multiply, masked), "Design" (the smart object, its placeholder content
// embedded as a PNG), "Shading" (multiply, clipped to the design), "Glare"
// (screen, 70 %), "Vignette" (normal, whole canvas); RLE channels and the
// merged image.
std::vector<std::uint8_t> make_render_template(std::uint32_t width, std::uint32_t height);

}  // namespace quillmere::engine::psd::testing
