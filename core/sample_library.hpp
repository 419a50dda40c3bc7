#pragma once

// The sample library a first start shows (three templates saved by the
// creator's writer and three designs), so a newcomer can render at once.

#include <filesystem>
#include <vector>

#include "core/outcome.hpp"
#include "engine/parallel/executor.hpp"

namespace quillmere {

// The set "Samples" in a library folder: <root>/Mockups/Samples/<name>.psd
// and <root>/Designs/Samples/<name>.png. Refuses before writing anything
// when one of them exists ("'<path>' already exists"); each file is written
// whole (a temporary beside it, then a rename). The files written.
Outcome<std::vector<std::filesystem::path>> write_sample_library(const std::filesystem::path& root,
                                                                 const engine::Executor& executor = {});

// The marker that the start-up check ran for a data folder.
inline constexpr const char* kSampleLibraryMarker = "sample-library-seeded";

// At start-up: the sample set into the default library (<data>/Library),
// once per data folder. Nothing is written when the settings hold
// `sampleTemplates: false`, when QUILLMERE_SAMPLE_TEMPLATES is "0", when the
// marker shows it ran before, when the library in use is another folder, or
// when the library already holds a mockup PSD. The marker is written
// whenever the check ran, so a library emptied later stays empty. The files
// written (none when nothing was).
Outcome<std::vector<std::filesystem::path>> seed_sample_library(const std::filesystem::path& app_data,
                                                                const engine::Executor& executor = {});

}  // namespace quillmere
