#pragma once

#include <cstdint>

namespace quillmere::engine::testing {

// A small deterministic generator for tests that damage or fill buffers
// (xorshift64): the same seed gives the same sequence on every machine.
class XorShift {
 public:
  explicit XorShift(std::uint64_t seed) : state_(seed) {}

  std::uint64_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

 private:
  std::uint64_t state_;
};

}  // namespace quillmere::engine::testing
