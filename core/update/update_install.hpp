#pragma once

#include <filesystem>

#include "core/outcome.hpp"

namespace quillmere::update {

// Installs a verified update archive (a .tar.gz of the installed tree: bin/,
// share/, …) into `prefix`: unpacks it into a staging folder inside the
// prefix, then swaps each of its top-level folders for the installed one. The
// running program keeps its files open until it restarts. A failure puts back
// what was swapped: "Cannot unpack the update: <reason>", "The update does not
// hold the application.", "Cannot install the update into '<prefix>':
// <reason>".
Outcome<void> install_archive(const std::filesystem::path& archive, const std::filesystem::path& prefix);

}  // namespace quillmere::update
