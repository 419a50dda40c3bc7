#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere::collections {

// 1 to 64 characters, each of A-Z, a-z, 0-9, "_" and "-".
bool is_valid_collection_id(std::string_view id);

// "c-", `now_ms` in base 36 (digits 0-9 then a-z), "-", then `random` modulo
// 36^6 in base 36 left-padded with "0" to six digits:
// new_collection_id(0, 35) is "c-0-00000z".
std::string new_collection_id(std::int64_t now_ms, std::uint32_t random);

// The same with the system clock and the system's random source.
std::string new_collection_id();

}  // namespace quillmere::collections
