#pragma once

#include <stdexcept>
#include <string>

namespace quillmere::engine {

// The engine's one error type. Its message is the user-facing text, exactly
// as it reaches scan results and render errors; the worker pool and the
// command layer turn it into the answer text.
class EngineError : public std::runtime_error {
 public:
  explicit EngineError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace quillmere::engine
