#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_document.hpp"
#include "core/library_listing.hpp"
#include "core/outcome.hpp"

namespace quillmere {

// The library an imported file goes to.
enum class ImportTarget { Mockups, Designs, MockupImages };

std::optional<ImportTarget> import_target_from_text(std::string_view text);
std::string_view import_target_text(ImportTarget target);    // "mockups", "designs", "mockup-images"
std::string_view import_target_folder(ImportTarget target);  // "Mockups", "Designs", "Mockup images"

struct LibraryImportItemDto {
  std::string sourcePath;
  std::string name;
  ImportTarget library = ImportTarget::Designs;
  std::string destinationSetName;
  std::string destinationSubfolder;  // "/"-separated, empty for the set itself
  std::uint64_t sizeBytes = 0;
};

struct LibraryImportRejectionDto {
  std::string path;
  std::string error;
};

struct LibraryImportPlanDto {
  std::vector<LibraryImportItemDto> items;
  std::vector<LibraryImportRejectionDto> rejected;
};

Json to_json(const LibraryImportItemDto& item);
Json to_json(const LibraryImportPlanDto& plan);
Outcome<LibraryImportItemDto> import_item_from_json(const Json& record);

// Plans an import without writing anything: every usable file becomes an item
// in a new set whose name collides with nothing on disk or in the plan; every
// refused source a rejection with its reason. `image_destination` sends
// images to "designs" or "mockup-images" (then PSDs are refused).
Outcome<LibraryImportPlanDto> prepare_library_import(const std::string& library_root,
                                                     const std::vector<std::string>& sources,
                                                     std::optional<ImportTarget> image_destination);

// Copies one planned file into its set, under a free name; returns its path.
Outcome<std::string> import_library_item(const std::string& library_root, const LibraryImportItemDto& item);

// Copies a folder as a new template set inside `mockups_folder`.
Outcome<FileSetDto> import_template_set(const std::string& mockups_folder, const std::string& source);

// Stores an image held in memory in "Mockup images"/"Imported".
Outcome<std::string> store_mockup_image_bytes(const std::string& library_root, const std::string& name,
                                              std::string_view bytes);

}  // namespace quillmere
