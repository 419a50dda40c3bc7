#pragma once

#include <filesystem>

#include "core/outcome.hpp"

namespace quillmere::automation {

// The path of the running program's executable; the failure is the system's text.
Outcome<std::filesystem::path> own_executable_path();

}  // namespace quillmere::automation
