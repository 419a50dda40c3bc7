/*
 * Turns a job request into the concrete PSDs, export format and output root to render with, or
 * into the first error met on the way. resolve_render_target starts from a named collection or
 * from a list of sets, and then fills in format and output root on that same target. The lookups
 * of collections, sets and formats share one pattern: a pass by id or path over the whole list,
 * then a pass by name. Whether a PSD still exists is judged by the listing in
 * library.templateSets.
 */
#include "core/automation/render_target.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/automation/job_merging.hpp"
#include "core/collections/collection_names.hpp"
#include "core/collections/psd_path.hpp"
#include "core/fs_paths.hpp"
#include "core/text.hpp"

namespace quillmere::automation {
namespace {

constexpr std::string_view kNoDefaultFormat = "The app has no default export format. Choose one in Settings › Export.";
constexpr std::string_view kNoOutputRoot = "Choose a default output root in Settings › Folders first.";

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Two full passes, so an id match late in the list beats a name match earlier in it. Among equal
// name keys the first collection wins. The result points into `file` and is valid only as long as
// that is.
const collections::Collection* find_collection(const collections::CollectionsFile& file, const std::string& wanted) {
  for (const auto& collection : file.collections)
    if (collection.id == wanted) return &collection;
  const std::string key = collections::name_key(wanted);
  for (const auto& collection : file.collections)
    if (collections::name_key(collection.name) == key) return &collection;
  return nullptr;
}

// Adds a slash only where the folder lacks one: "/lib" and "/lib/" with "Tees/a.psd" both give
// "/lib/Tees/a.psd".
std::string joined_path(const std::string& folder, const std::string& relative) {
  if (folder.empty()) return relative;
  return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

// The collection's PSDs among the listed ones, set by set.
std::variant<RenderTarget, JobError> collection_target(const collections::Collection& collection,
                                                       const TargetLibrary& library) {
  RenderTarget target;
  target.collectionId = collection.id;
  target.collectionName = collection.name;
  // Shares its code with the error at the end, where the collection has PSDs but none is listed;
  // only the message tells them apart.
  if (collection.psds.empty())
    return JobError{"collection-empty", "Collection " + in_quotes(collection.name) +
                                            " has no PSDs. Add PSDs to it in Library › Mockup PSDs."};
  std::set<std::string> wanted;
  // Both sides are compared as keys, so a collection entry may be spelled differently from the
  // listed path and still match.
  for (const std::string& psd : collection.psds) wanted.insert(collections::psd_path_key(psd));
  std::set<std::string> found;
  for (const FileSetDto& set : library.templateSets) {
    TemplateSetChoice choice{set.path, set.name, {}};
    for (const PsdFileDto& psd : set.files) {
      const auto relative = collections::relative_psd_path(library.mockupsFolder, psd.path);
      if (!relative) continue;
      const std::string key = collections::psd_path_key(*relative);
      // `wanted` is tested first, so `found` collects wanted keys only; the insert then fails for
      // a key already taken, which keeps a PSD from being rendered twice. The listed path is
      // stored, not the collection's spelling.
      if (wanted.count(key) && found.insert(key).second) choice.psds.push_back(psd.path);
    }
    if (!choice.psds.empty()) target.sets.push_back(std::move(choice));
  }
  for (const std::string& psd : collection.psds)
    if (!found.count(collections::psd_path_key(psd))) target.missing.push_back(joined_path(library.mockupsFolder, psd));
  // A partly missing collection still renders what is left; only when nothing is left does it
  // become an error.
  if (target.sets.empty())
    return JobError{"collection-empty", "None of the " + std::to_string(collection.psds.size()) +
                                            " PSDs of collection " + in_quotes(collection.name) +
                                            " are in the library any more."};
  return target;
}

const FileSetDto* find_set(const std::vector<FileSetDto>& sets, const std::string& wanted) {
  const std::string path = normalise_set_text(wanted);
  for (const FileSetDto& set : sets)
    if (normalise_set_text(set.path) == path) return &set;
  const std::string name = unicode_lower(trim_white_space(wanted));
  for (const FileSetDto& set : sets)
    if (unicode_lower(set.name) == name) return &set;
  return nullptr;
}

// One unknown name fails the whole request, even when other sets were found.
std::variant<RenderTarget, JobError> sets_target(const std::vector<std::string>& wanted, const TargetLibrary& library) {
  RenderTarget target;
  for (const std::string& text : wanted) {
    const FileSetDto* set = find_set(library.templateSets, text);
    if (!set)
      return JobError{"set-not-found",
                      "Mockup set " + in_quotes(trim_white_space(text)) + " was not found in the library."};
    // Compares resolved paths rather than the request's texts, so a set asked for once by name and
    // once by path is taken once, at its first position.
    const bool taken = std::any_of(target.sets.begin(), target.sets.end(),
                                   [&](const TemplateSetChoice& choice) { return choice.path == set->path; });
    if (taken) continue;
    TemplateSetChoice choice{set->path, set->name, {}};
    for (const PsdFileDto& psd : set->files) choice.psds.push_back(psd.path);
    target.sets.push_back(std::move(choice));
  }
  return target;
}

// As with collections, an id match anywhere goes before a name match.
const ExportFormatPreset* find_format(const std::vector<ExportFormatPreset>& presets, const std::string& wanted) {
  for (const ExportFormatPreset& preset : presets)
    if (preset.id == wanted) return &preset;
  const std::string name = unicode_lower(trim_white_space(wanted));
  for (const ExportFormatPreset& preset : presets)
    if (unicode_lower(trim_white_space(preset.name)) == name) return &preset;
  return nullptr;
}

}  // namespace

std::variant<RenderTarget, JobError> resolve_render_target(const AutomationJob& job, const TargetLibrary& library) {
  std::variant<RenderTarget, JobError> resolved;
  if (job.collection) {
    // Without loaded collections a job that names one ends in the same error as an unknown name.
    const collections::Collection* collection =
        library.collections ? find_collection(*library.collections, *job.collection) : nullptr;
    if (!collection)
      return JobError{"collection-not-found",
                      "Collection " + in_quotes(*job.collection) +
                          " was not found. Create it in Library › Mockup PSDs, or refresh the right-click menu by "
                          "opening Quillmere."};
    resolved = collection_target(*collection, library);
  } else {
    // A request without sets resolves to a target with no sets; that is not an error here.
    resolved = sets_target(job.request.sets.value_or(std::vector<std::string>{}), library);
  }
  if (std::holds_alternative<JobError>(resolved)) return resolved;
  // A reference into `resolved`, so the fields set below are part of what is returned.
  RenderTarget& target = std::get<RenderTarget>(resolved);

  // A blank format in the request counts as none given and falls back to the default; the check
  // below then catches a blank default.
  const std::string format_text =
      job.request.formatId && !is_blank(*job.request.formatId) ? *job.request.formatId : library.defaultFormatId;
  if (is_blank(format_text)) return JobError{"format-not-found", std::string(kNoDefaultFormat)};
  const ExportFormatPreset* format = find_format(library.presets, format_text);
  if (!format) return JobError{"format-not-found", "Export format " + in_quotes(format_text) + " was not found."};
  target.formatId = format->id;
  target.formatName = format->name;

  target.outputRoot = job.request.outputRoot && !is_blank(*job.request.outputRoot)
                          ? trim_white_space(*job.request.outputRoot)
                          : trim_white_space(library.defaultOutputRoot);
  if (target.outputRoot.empty()) return JobError{"output-root-missing", std::string(kNoOutputRoot)};
  return resolved;
}

}  // namespace quillmere::automation
