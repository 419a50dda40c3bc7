#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"
#include "core/poisonable_mutex.hpp"

namespace quillmere {

// Held while the registry of output folders is read for a decision and
// while it is rewritten.
extern PoisonableMutex ROOTS_LOCK;

struct GeneratedFile {
  std::string path;
  std::string name;
  std::string folder;  // relative to `root`; empty for files directly in it
  std::string root;
  std::uint64_t sizeBytes = 0;
  std::uint64_t modifiedMs = 0;
};

struct GeneratedListing {
  std::vector<GeneratedFile> files;
  std::vector<std::string> roots;
  std::vector<std::string> warnings;
};

Json to_json(const GeneratedFile& file);
Json to_json(const GeneratedListing& listing);

// "generated-roots.json" in the application data folder: every output folder
// that received renders, as the caller wrote it, in the order first seen.
std::filesystem::path generated_roots_file(const std::filesystem::path& app_data);

// Adds a folder to the registry unless the same text is there already. A
// folder that is blank after trimming is ignored; a relative one is refused.
// The file is rewritten through a temporary file and a rename.
Outcome<void> remember_generated_root(const std::filesystem::path& app_data, const std::string& folder);

// Whether exactly this text is registered; blank text never is.
Outcome<bool> is_generated_root(const std::filesystem::path& app_data, const std::string& folder);

// Registers `output_root`, then lists the finished PNG, JPEG and WEBP images
// under every registered folder, newest first. A bad folder or file becomes
// a warning; only registration or an unreadable registry fail the listing.
Outcome<GeneratedListing> list_generated_files(const std::filesystem::path& app_data, const std::string& output_root);

// Deletes a rendered file, only inside a registered output folder.
Outcome<void> delete_generated_file(const std::filesystem::path& app_data, const std::string& root,
                                    const std::string& path);

enum class ImageKind { Png, Jpeg, Webp };

// The completeness check by first and last bytes: `head` and `tail` are the
// file's first and last (up to) 12 bytes, `size` its length.
bool image_looks_complete(ImageKind kind, std::string_view head, std::string_view tail, std::uint64_t size);

}  // namespace quillmere
