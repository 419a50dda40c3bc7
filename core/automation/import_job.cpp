/*
 * Copies files into the library and sorts every source into copied, present, ignored or failed.
 * run_import first lists what the library holds, then has the import planned, narrows the plan to
 * the chosen section, and only then copies file by file, reporting through the hooks. The listing
 * is a snapshot taken before the first copy, so files copied during a run are not seen as present
 * by later items of the same run.
 */
#include "core/automation/import_job.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/fs_paths.hpp"
#include "core/library_listing.hpp"
#include "core/text.hpp"

namespace quillmere::automation {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAlreadyInside = "Import source is already inside the library root";
constexpr std::string_view kUnsupportedPrefix = "Unsupported file type";

// The files one library section holds, by lower-cased name and size.
using SectionFiles = std::vector<PsdFileDto>;

// Flattens the sets of one section into a single list, because the search for duplicates does not
// care which set a file is in.
Outcome<SectionFiles> section_files(const fs::path& root, ImportTarget section) {
  const std::string folder = (root / std::string(import_target_folder(section))).string();
  auto sets = section == ImportTarget::Mockups ? list_template_sets(folder) : list_design_sets(folder);
  if (!sets) return Failure{sets.error()};
  SectionFiles files;
  for (const FileSetDto& set : sets.value()) files.insert(files.end(), set.files.begin(), set.files.end());
  return files;
}

// A match needs equal size and equal name ignoring case; contents are not compared. The result
// points into `files`, so that list must outlive it and stay unchanged.
const PsdFileDto* already_present(const SectionFiles& files, const LibraryImportItemDto& item) {
  const std::string name = unicode_lower(item.name);
  for (const PsdFileDto& file : files)
    if (file.sizeBytes == item.sizeBytes && unicode_lower(file.name) == name) return &file;
  return nullptr;
}

// "mockup-psds" gives no destination here, just like an absent target; run_import filters the plan
// for it afterwards.
std::optional<ImportTarget> image_destination(const std::optional<std::string>& target) {
  if (target == "design-images") return ImportTarget::Designs;
  if (target == "mockup-images") return ImportTarget::MockupImages;
  return std::nullopt;
}

// The section a source already inside the library belongs to.
std::string section_of_inside_source(const std::string& path, const std::optional<std::string>& target) {
  if (target == "mockup-images") return "mockup-images";
  if (is_mockup_file_name(fs::path(path).filename().string())) return "mockups";
  return "designs";
}

}  // namespace

std::string comparable_input_path(std::string_view path) {
  std::string text = trim_white_space(path);
  // The prefix has to go before the separators are turned round, as it would no longer match
  // afterwards.
  if (text.rfind("\\\\?\\", 0) == 0) text.erase(0, 4);
  std::replace(text.begin(), text.end(), '\\', '/');
  while (!text.empty() && text.back() == '/') text.pop_back();
  return unicode_lower(text);
}

Outcome<ImportOutcome> run_import(const ImportRequest& request, const ImportHooks& hooks) {
  const std::string root_text = trim_white_space(request.libraryRoot);
  if (root_text.empty()) return Failure{kNoLibraryRoot};
  const fs::path root(root_text);

  std::vector<std::pair<ImportTarget, SectionFiles>> sections;
  std::vector<ImportTarget> listed = {ImportTarget::Designs, ImportTarget::Mockups};
  // A section that is not listed has no files to compare with, so items bound for it count as new.
  if (request.target == "mockup-images") listed.push_back(ImportTarget::MockupImages);
  for (ImportTarget section : listed) {
    auto files = section_files(root, section);
    if (!files) return Failure{files.error()};
    sections.emplace_back(section, std::move(files).value());
  }
  auto files_of = [&](ImportTarget section) -> const SectionFiles* {
    for (const auto& [listed_section, files] : sections)
      if (listed_section == section) return &files;
    return nullptr;
  };

  auto plan = prepare_library_import(root_text, request.paths, image_destination(request.target));
  if (!plan) return Failure{plan.error()};
  LibraryImportPlanDto& planned = plan.value();
  // The plan was made without a forced destination, so it may hold items for other sections. These
  // become rejections and are sorted with the planner's own rejections further down.
  if (request.target == "mockup-psds") {
    std::vector<LibraryImportItemDto> psds;
    for (LibraryImportItemDto& item : planned.items) {
      if (item.library == ImportTarget::Mockups)
        psds.push_back(std::move(item));
      else
        planned.rejected.push_back({item.sourcePath, kNotAPsdMockup});
    }
    planned.items = std::move(psds);
  }

  ImportOutcome outcome;
  // These pointers refer into planned.items, which must not change from here until the last copy
  // is done.
  std::vector<const LibraryImportItemDto*> to_copy;
  for (const LibraryImportItemDto& item : planned.items) {
    const SectionFiles* files = files_of(item.library);
    const PsdFileDto* present = files ? already_present(*files, item) : nullptr;
    if (present)
      outcome.present.push_back(
          {item.sourcePath, "", present->path, true, std::string(import_target_text(item.library)), true});
    else
      to_copy.push_back(&item);
  }

  // Both sides go through comparable_input_path, so a source still counts as named by the user
  // when only case, separators or a trailing slash differ.
  std::set<std::string> given;
  for (const std::string& path : request.paths) given.insert(comparable_input_path(path));
  for (const LibraryImportRejectionDto& rejection : planned.rejected) {
    // The match is on the exact message text. With any other wording, such a source would end up
    // among the failures.
    if (rejection.error == kAlreadyInside) {
      outcome.present.push_back(
          {rejection.path, "", rejection.path, true, section_of_inside_source(rejection.path, request.target), true});
      continue;
    }
    const bool not_for_section = rejection.error == kNotAPsdMockup || rejection.error.rfind(kUnsupportedPrefix, 0) == 0;
    // A misplaced file is passed over quietly only if a target was chosen and the file was merely
    // found in a selected folder. Named directly, or without a target, it is a failure.
    if (request.target && not_for_section && !given.count(comparable_input_path(rejection.path))) {
      outcome.ignored.push_back({rejection.path, rejection.error});
      continue;
    }
    outcome.failures.push_back({rejection.path, std::nullopt, rejection.error});
  }

  outcome.planned = to_copy.size();
  for (std::size_t i = 0; i < to_copy.size(); ++i) {
    // Files not reached are in neither `copied` nor `failures`, but still count in `planned`:
    // stopping after one of three leaves planned at 3.
    if (hooks.stopped && hooks.stopped()) {
      outcome.stopped = true;
      break;
    }
    const LibraryImportItemDto& item = *to_copy[i];
    // A failed copy is recorded and the loop goes on with the next file.
    Outcome<std::string> copied = import_library_item(root_text, item);
    if (copied)
      outcome.copied.push_back(
          {item.sourcePath, "", copied.value(), true, std::string(import_target_text(item.library)), false});
    else
      outcome.failures.push_back({item.sourcePath, std::nullopt, item.name + ": " + copied.error()});
    // This comes last because it moves `copied` away. The step's item is a reference into the
    // plan, so a hook must copy whatever it keeps after run_import returns.
    if (hooks.onStep) hooks.onStep(ImportStep{item, i + 1, to_copy.size(), std::move(copied)});
  }
  if (!outcome.copied.empty())
    outcome.focus = outcome.copied.front().outputPath;
  else if (!outcome.present.empty())
    outcome.focus = outcome.present.front().outputPath;
  return outcome;
}

}  // namespace quillmere::automation
