/*
 * Answers the listing commands straight from disk. Each command finds the data folder first; the
 * library and collections listings then find the current library root inside it, and the formats
 * listing loads the presets. Every step returns an outcome, and the first failure goes through
 * report_failure, whose result becomes the exit status. Printing starts only after all loading has
 * succeeded, so a failed run leaves no half-finished listing. The same loaded data then feeds
 * either one JSON object or the plain text.
 */
#include "cli/data_commands.hpp"

#include <iostream>

#include "cli/cli_output.hpp"
#include "cli/library_root.hpp"
#include "core/app_data_dir.hpp"
#include "core/collections/collections_file.hpp"
#include "core/collections_store.hpp"
#include "core/library_listing.hpp"
#include "core/path_text.hpp"
#include "core/settings/settings_loading.hpp"
#include "core/settings/settings_rules.hpp"

namespace quillmere::cli {
namespace fs = std::filesystem;
namespace {

// Wraps the plain error text of app_data_dir in a CliError, so callers can hand it to
// report_failure like any other. 'render-failed' maps to exit status 1.
CliOutcome<fs::path> data_folder() {
  auto data_dir = app_data_dir();
  if (!data_dir) return CliError{"render-failed", data_dir.error()};
  return data_dir.value();
}

// The sets of one library section; a section folder that is missing has none.
CliOutcome<std::vector<FileSetDto>> section_sets(const fs::path& root, std::string_view section, bool psds) {
  const fs::path folder = root / std::string(section);
  std::error_code error;
  // The error_code overload returns false instead of throwing, so a path that is a plain file also
  // counts as a section without sets.
  if (!fs::is_directory(folder, error)) return std::vector<FileSetDto>{};
  auto sets = psds ? list_template_sets(path_text(folder)) : list_design_sets(path_text(folder));
  if (!sets) return CliError{"library-root-missing", "Cannot list '" + path_text(folder) + "': " + sets.error()};
  return std::move(sets.value());
}

// count_key names the field for the number of files, so a set of 12 PSDs gets "psdCount": 12 and a
// set of 12 images "imageCount": 12. Starting from Json::array() makes an empty section print as
// [] and not as null.
Json sets_json(const std::vector<FileSetDto>& sets, const char* count_key) {
  Json list = Json::array();
  for (const auto& set : sets)
    list.push_back(Json{{"name", set.name}, {"path", set.path}, {count_key, set.files.size()}});
  return list;
}

void print_sets(const char* title, const std::vector<FileSetDto>& sets, const char* unit) {
  std::cout << title << ":\n";
  if (sets.empty()) std::cout << "  (none)\n";
  for (const auto& set : sets) std::cout << "  " << set.name << "  " << set.files.size() << " " << unit << "\n";
}

// Never fails: settings that cannot be read and settings that do not exist both become a null
// record, which is normalized like a stored one. If the result has no default format, the id is
// "", and the formats are still listed.
std::string default_format_id(const fs::path& data_dir) {
  auto stored = read_settings_file(data_dir);
  const Json record = stored && stored.value() ? to_json(*stored.value()) : Json(nullptr);
  return normalize_settings_record(record, "", 1).value("defaultExportFormatId", "");
}

}  // namespace

int run_library_list(const CommandLine& line) {
  const auto data_dir = data_folder();
  if (!data_dir) return report_failure(data_dir.error(), line.json);
  const auto root = current_library_root(data_dir.value());
  if (!root) return report_failure(root.error(), line.json);
  // The flag picks the lister: true for template sets made of PSDs, false for the image lister
  // that the design and mockup-image sections share.
  const auto templates = section_sets(root.value(), kMockupsFolder, true);
  if (!templates) return report_failure(templates.error(), line.json);
  const auto designs = section_sets(root.value(), kDesignsFolder, false);
  if (!designs) return report_failure(designs.error(), line.json);
  const auto images = section_sets(root.value(), kMockupImagesFolder, false);
  if (!images) return report_failure(images.error(), line.json);

  if (line.json) {
    Json listing = Json::object();
    listing["libraryRoot"] = path_text(root.value());
    listing["templateSets"] = sets_json(templates.value(), "psdCount");
    listing["designSets"] = sets_json(designs.value(), "imageCount");
    listing["mockupImageSets"] = sets_json(images.value(), "imageCount");
    print_json(listing);
    return 0;
  }
  std::cout << "Library: " << path_text(root.value()) << "\n";
  print_sets("Template sets", templates.value(), "PSDs");
  print_sets("Design sets", designs.value(), "images");
  print_sets("Mockup image sets", images.value(), "images");
  return 0;
}

int run_collections_list(const CommandLine& line) {
  const auto data_dir = data_folder();
  if (!data_dir) return report_failure(data_dir.error(), line.json);
  const auto root = current_library_root(data_dir.value());
  if (!root) return report_failure(root.error(), line.json);
  const auto text = read_library_collections(path_text(root.value()));
  if (!text) return report_failure({"collections-unreadable", text.error()}, line.json);
  // A library with no stored collections is parsed as empty text, so its absence is not reported
  // as a read failure.
  const auto file = collections::parse_collections(text.value().value_or(""));
  if (!file) return report_failure({"collections-unreadable", file.error()}, line.json);

  if (line.json) {
    Json list = Json::array();
    for (const auto& collection : file.value().collections)
      list.push_back(Json{{"id", collection.id}, {"name", collection.name}, {"psdCount", collection.psds.size()}});
    print_json(Json{{"collections", list}});
    return 0;
  }
  // Only the text output needs this line; with --json the same case is an empty "collections"
  // array.
  if (file.value().collections.empty()) std::cout << "No collections.\n";
  for (const auto& collection : file.value().collections)
    std::cout << collection.id << "  " << collection.name << "  " << collection.psds.size() << " PSDs\n";
  return 0;
}

int run_formats_list(const CommandLine& line) {
  const auto data_dir = data_folder();
  if (!data_dir) return report_failure(data_dir.error(), line.json);
  const auto presets = load_effective_presets(data_dir.value());
  if (!presets) return report_failure({"render-failed", presets.error()}, line.json);
  // Matched against each preset's id below. If no preset has this id, none is marked, but the JSON
  // still reports it as defaultFormatId.
  const std::string default_id = default_format_id(data_dir.value());

  if (line.json) {
    Json list = Json::array();
    for (const auto& preset : presets.value())
      list.push_back(Json{{"id", preset.id},
                          {"name", preset.name},
                          {"extension", preset.extension},
                          {"dpi", preset.dpi},
                          {"default", preset.id == default_id}});
    print_json(Json{{"defaultFormatId", default_id}, {"formats", list}});
    return 0;
  }
  for (const auto& preset : presets.value())
    std::cout << (preset.id == default_id ? "* " : "  ") << preset.id << "  " << preset.name << " (" << preset.extension
              << ", " << preset.dpi << " DPI)" << (preset.id == default_id ? "  [default]" : "") << "\n";
  return 0;
}

}  // namespace quillmere::cli
