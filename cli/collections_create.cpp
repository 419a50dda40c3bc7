/*
 * Adds a collection to the library from a name and the PSDs, folders or sets the user typed.
 * run_collections_create finds the library, lets collection_psds turn the typed names into
 * relative paths, then reads the collections file, adds the entry and writes it back. A failure at
 * any step is reported and ends the command, and the write comes last, so a refused request leaves
 * the file as it was.
 */
#include "cli/collections_create.hpp"

#include <iostream>

#include "cli/cli_output.hpp"
#include "cli/library_root.hpp"
#include "core/app_data_dir.hpp"
#include "core/collections/collection_edits.hpp"
#include "core/collections/collection_id.hpp"
#include "core/collections/collections_file.hpp"
#include "core/collections/psd_path.hpp"
#include "core/collections_store.hpp"
#include "core/library_listing.hpp"
#include "core/path_text.hpp"

namespace quillmere::cli {
namespace {

namespace fs = std::filesystem;

CliError not_in_library(const std::string& named) {
  return CliError{"input-not-found", "'" + named +
                                         "' is not a PSD or set in the library's Mockups folder (add it first with: "
                                         "quillmere library add <files> --to mockup-psds)"};
}

}  // namespace

// The first name that fails ends the call, so the caller never gets a partial list. Repeats are
// kept: a set named together with one of its PSDs yields that path twice.
CliOutcome<std::vector<std::string>> collection_psds(const fs::path& mockups_folder,
                                                     const std::vector<std::string>& named,
                                                     const fs::path& working_folder) {
  std::error_code error;
  // Both the folder and each path are made canonical, so links and ".." cannot make the same place
  // look different when they are compared.
  const fs::path mockups = fs::weakly_canonical(mockups_folder, error);
  std::vector<std::string> psds;
  for (const std::string& text : named) {
    fs::path path(text);
    if (!path.is_absolute()) path = working_folder / path;
    path = fs::weakly_canonical(path, error);
    // A set's name, unless the text names something inside the library.
    const bool inside = fs::exists(path, error) && collections::relative_psd_path(path_text(mockups), path_text(path));
    // If the working folder has its own Tees outside the library, inside is false and the
    // library's set Tees is taken instead. An absolute path never falls back to a set.
    if (!inside && !fs::path(text).is_absolute() && fs::is_directory(mockups / text, error))
      path = fs::weakly_canonical(mockups / text, error);
    if (!fs::exists(path, error)) return not_in_library(text);

    std::vector<std::string> found;
    if (fs::is_directory(path, error)) {
      auto listed = list_psd_files(path_text(path));
      if (!listed) return CliError{"input-not-found", listed.error()};
      for (const PsdFileDto& file : listed.value()) found.push_back(file.path);
    } else {
      found.push_back(path_text(path));
    }
    if (found.empty()) return CliError{"input-not-found", "'" + text + "' holds no PSD files"};
    for (const std::string& psd : found) {
      // A file named directly has not been through the folder listing, so its name is checked
      // here.
      if (!is_mockup_file_name(fs::path(psd).filename().string())) return not_in_library(text);
      // An absolute path outside the library gets this far, since only its existence was checked,
      // and is refused here.
      const auto relative = collections::relative_psd_path(path_text(mockups), psd);
      if (!relative) return not_in_library(text);
      psds.push_back(*relative);
    }
  }
  return psds;
}

int run_collections_create(const CommandLine& line) {
  const auto data_dir = app_data_dir();
  if (!data_dir) return report_failure({"render-failed", data_dir.error()}, line.json);
  const auto root = current_library_root(data_dir.value());
  if (!root) return report_failure(root.error(), line.json);
  const std::string root_text = path_text(root.value());

  // The parser demands at least two positional arguments for this command, so front() and begin()
  // + 1 are valid.
  const std::string& name = line.inputs.front();
  std::error_code error;
  const auto psds =
      collection_psds(root.value() / std::string(kMockupsFolder),
                      std::vector<std::string>(line.inputs.begin() + 1, line.inputs.end()), fs::current_path(error));
  if (!psds) return report_failure(psds.error(), line.json);

  const auto text = read_library_collections(root_text);
  if (!text) return report_failure({"collections-unreadable", text.error()}, line.json);
  // A read that succeeds without any text is parsed as an empty string and not refused.
  const auto file = collections::parse_collections(text.value().value_or(""));
  if (!file) return report_failure({"collections-unreadable", file.error()}, line.json);
  const std::string id = collections::new_collection_id();
  const auto created = collections::create_collection(file.value(), name, psds.value(), id);
  if (!created) return report_failure(invalid_args(created.error()), line.json);
  if (auto written = write_library_collections(root_text, collections::serialize_collections(created.value().file));
      !written)
    return report_failure({"collections-unreadable", written.error()}, line.json);

  // Relies on create_collection putting the new entry at the end of the list.
  const auto& collection = created.value().file.collections.back();
  if (line.json) {
    print_json(Json{{"id", collection.id}, {"name", collection.name}, {"psds", collection.psds}});
  } else {
    std::cout << "Created collection \"" << collection.name << "\" (" << collection.id << ") with "
              << collection.psds.size() << (collection.psds.size() == 1 ? " PSD" : " PSDs") << "\n";
  }
  return 0;
}

}  // namespace quillmere::cli
