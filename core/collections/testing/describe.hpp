#pragma once

#include <string>

#include "core/collections/collections_file.hpp"

namespace quillmere::collections::testing {

// A compact picture of a file: "id=name[psd,psd]; ..." in file order.
inline std::string describe(const CollectionsFile& file) {
  std::string text;
  for (const Collection& c : file.collections) {
    if (!text.empty()) text += "; ";
    text += c.id + "=" + c.name + "[";
    for (std::size_t i = 0; i < c.psds.size(); ++i) text += (i ? "," : "") + c.psds[i];
    text += "]";
  }
  return text;
}

}  // namespace quillmere::collections::testing
