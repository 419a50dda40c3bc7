#pragma once

#include <string>

#include "core/outcome.hpp"

namespace quillmere {

// Rename, duplicate and delete single library files. Every check runs before
// the disk is touched; only the final rename, copy or remove changes it.
// Mockups must lie inside `library_root` (the "Mockups" folder); images
// inside `root`, or, when it is blank, in their own folder.
Outcome<std::string> rename_library_mockup(const std::string& library_root, const std::string& path,
                                           const std::string& next_name);
Outcome<std::string> duplicate_library_mockup(const std::string& library_root, const std::string& path);
Outcome<void> delete_library_mockup(const std::string& library_root, const std::string& path);

Outcome<std::string> rename_design_file(const std::string& root, const std::string& path, const std::string& next_name);
Outcome<std::string> duplicate_design_file(const std::string& root, const std::string& path);
Outcome<void> delete_design_file(const std::string& root, const std::string& path);

}  // namespace quillmere
