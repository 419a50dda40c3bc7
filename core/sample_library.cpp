/*
 * Puts a generated set of sample templates and designs into a library, at most once per app data
 * folder as long as its marker file stays there. Seeding first rules out the cases where samples
 * are unwanted, then creates the library folders, has the set written and records the marker last.
 * Writing the set can also be used alone with another root, and it refuses to touch files that are
 * already there.
 */
#include "core/sample_library.hpp"

#include <cstdlib>
#include <string_view>

#include "core/file_replacement.hpp"
#include "core/library_listing.hpp"
#include "core/settings_store.hpp"
#include "engine/creator/sample_templates.hpp"
#include "engine/engine_error.hpp"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSampleSet = "Samples";

// Whether any PSD or PSB lies under the folder (unreadable parts count as
// none).
bool holds_mockups(const fs::path& folder) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    // The comparison is exact, so "a.psd" and "a.PSD" count but "a.Psd" does not.
    const std::string extension = it->path().extension().string();
    if (extension == ".psd" || extension == ".PSD" || extension == ".psb" || extension == ".PSB") return true;
  }
  return false;
}

}  // namespace

Outcome<std::vector<fs::path>> write_sample_library(const fs::path& root, const engine::Executor& executor) {
  engine::creator::SampleSet set;
  try {
    set = engine::creator::make_sample_set(executor);
  } catch (const engine::EngineError& failure) {
    return Failure{failure.what()};
  }
  // The pointers refer to bytes owned by `set`, which must stay alive and unchanged until the last
  // write.
  std::vector<std::pair<fs::path, const std::vector<std::uint8_t>*>> files;
  for (const auto& file : set.templates)
    files.emplace_back(root / kMockupsFolder / kSampleSet / file.name, &file.bytes);
  for (const auto& file : set.designs) files.emplace_back(root / kDesignsFolder / kSampleSet / file.name, &file.bytes);
  // Every target is checked before the first write, so one name already taken refuses the whole
  // set with nothing written.
  for (const auto& [path, bytes] : files) {
    std::error_code error;
    if (fs::exists(path, error) || error) return Failure{"'" + path.string() + "' already exists"};
  }
  std::vector<fs::path> written;
  for (const auto& [path, bytes] : files) {
    auto done = replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!done) return Failure{"Failed to write '" + path.string() + "': " + done.error()};
    written.push_back(path);
  }
  return written;
}

Outcome<std::vector<fs::path>> seed_sample_library(const fs::path& app_data, const engine::Executor& executor) {
  // Only the exact value "0" turns seeding off, and no marker is written then, so a later start
  // without it can still seed.
  if (const char* wanted = std::getenv("QUILLMERE_SAMPLE_TEMPLATES"); wanted && std::string_view(wanted) == "0")
    return std::vector<fs::path>{};
  std::error_code error;
  if (fs::exists(app_data / kSampleLibraryMarker, error)) return std::vector<fs::path>{};
  auto settings = read_settings(app_data);
  if (!settings) return Failure{settings.error()};
  const fs::path library = default_library_root(app_data);
  // Paths are compared as text, with "." and ".." folded but links not resolved; absent settings
  // mean the default library.
  const bool default_library =
      !settings.value() || fs::path(settings.value()->libraryRoot).lexically_normal() == library.lexically_normal();
  const bool wanted = !settings.value() || settings.value()->sampleTemplates.value_or(true);
  std::vector<fs::path> written;
  if (default_library && wanted && !holds_mockups(library / kMockupsFolder)) {
    if (auto made = create_library_folders(library); !made) return Failure{made.error()};
    auto samples = write_sample_library(library, executor);
    if (!samples) return Failure{samples.error()};
    written = std::move(samples.value());
  }
  // Reached also when nothing was seeded, so samples the user deletes later do not come back. The
  // failures above return before it, leaving the next call to decide again.
  if (auto marked = replace_file(app_data / kSampleLibraryMarker, "{}"); !marked) return Failure{marked.error()};
  return written;
}

}  // namespace quillmere
