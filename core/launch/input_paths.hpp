#pragma once

#include <string>
#include <vector>

#include "core/outcome.hpp"

namespace quillmere::launch {

// Expands files and folders named by the user into the image files they
// hold, for a render (designs) or an import into the library.
//
// Each path is expanded in order; the first failure ends the whole
// resolution. A file is taken when its extension is png, jpg, jpeg, webp or
// svg (any ASCII case), or psd when `library` is on; other files are passed
// over. A folder's files are taken by the same rule and its sub-folders are
// expanded only when `recursive` is on; hidden entries are not special.
// The result is the path texts sorted byte-wise, exact duplicates removed.
//
// Failures: "Input path '<path>' does not exist" for a path that is neither
// file nor folder, "Failed to read directory '<folder>': <reason>" when a
// folder cannot be listed, "Failed to read '<folder>': <reason>" when one of
// its entries cannot.
Outcome<std::vector<std::string>> resolve_input_paths(const std::vector<std::string>& paths, bool recursive,
                                                      bool library);

}  // namespace quillmere::launch
