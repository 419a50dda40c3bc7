#pragma once

#include <string>
#include <string_view>

namespace quillmere::collections {

// The colour that marks a collection's mockups: 32-bit FNV-1a over the id's
// UTF-16 code units (each unit, surrogates included, XORed in whole; offset
// basis 2166136261, prime 16777619), modulo 8, picks one of "#12907f",
// "#e0803a", "#5b6cff", "#d9488f", "#8a5cf6", "#2b9be0", "#c9a400",
// "#4c9a2a". Bytes that are not UTF-8 count as U+FFFD.
std::string collection_colour(std::string_view id);

}  // namespace quillmere::collections
