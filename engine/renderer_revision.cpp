#include "engine/renderer_revision.hpp"

namespace quillmere::engine {

std::string_view renderer_revision() noexcept {
  return "0.1.0-r7";
}

std::string_view thumbnail_revision() noexcept {
  return "0.1.0-r7-thumb2";
}

}  // namespace quillmere::engine
