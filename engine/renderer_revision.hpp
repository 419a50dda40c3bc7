#pragma once

#include <string_view>

namespace quillmere::engine {

// Identifies the render engine's output. Any change that alters rendered
// pixels bumps it, which invalidates cached scans and thumbnails.
std::string_view renderer_revision() noexcept;

// The key under which cached template thumbnails are stored.
std::string_view thumbnail_revision() noexcept;

}  // namespace quillmere::engine
