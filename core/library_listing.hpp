#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"

namespace quillmere {

// The three folders a library root holds.
inline constexpr std::string_view kMockupsFolder = "Mockups";
inline constexpr std::string_view kDesignsFolder = "Designs";
inline constexpr std::string_view kMockupImagesFolder = "Mockup images";

// One listed file (mockup PSD, design or mockup image).
struct PsdFileDto {
  std::string path;
  std::string name;
  std::uint64_t sizeBytes = 0;
  std::uint64_t modifiedMs = 0;
};

// A set folder and its files: a template set (`psdFiles`) or a design set
// (`designFiles`); the JSON key depends on the listing.
struct FileSetDto {
  std::string path;
  std::string name;
  std::vector<PsdFileDto> files;
};

Json to_json(const PsdFileDto& file);
Json to_json(const std::vector<PsdFileDto>& files);
Json to_json(const std::vector<FileSetDto>& sets, const char* files_key);
Json to_json(const FileSetDto& set, const char* files_key);

// Entry rules shared by every listing and by import.
bool is_ignored_entry(std::string_view name);     // no name, not UTF-8, ".x", "__MACOSX"
bool is_mockup_file_name(std::string_view name);  // extension "psd", any ASCII case
bool is_design_file_name(std::string_view name);  // png, jpg, jpeg, webp, svg

using FileTest = bool (*)(std::string_view name);

// Creates root/"Mockups", root/"Designs" and root/"Mockup images"; the first
// failure is "Cannot create <folder>: <reason>".
Outcome<void> create_library_folders(const std::filesystem::path& root);

// The record of one file: path text, name, size and time (links followed).
PsdFileDto file_record(const std::filesystem::path& path);

// Sorts by lower-cased name, then by path, both byte by byte.
void sort_files(std::vector<PsdFileDto>& files);

// Collects the files passing `test` below `folder`, at most 12 levels deep,
// visiting each canonical folder once. A listing failure ends the collection
// with the system's text.
Outcome<void> collect_files(const std::filesystem::path& folder, int depth, std::set<std::filesystem::path>& visited,
                            FileTest test, std::vector<std::filesystem::path>& found);

Outcome<std::vector<FileSetDto>> list_template_sets(const std::string& folder);
Outcome<std::vector<FileSetDto>> list_design_sets(const std::string& folder);
Outcome<std::vector<PsdFileDto>> list_psd_files(const std::string& folder);

// True only for an existing regular file (links followed).
bool file_exists(const std::string& path);

}  // namespace quillmere
