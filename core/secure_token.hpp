#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// 32 bytes from the operating system's secure random source, as 64 lower-case
// hex digits. Throws std::runtime_error when the source cannot be read.
std::string make_secure_token();

// Compares in time that depends only on the lengths, so a caller guessing a
// token learns nothing from how long a refusal takes.
bool tokens_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace quillmere
