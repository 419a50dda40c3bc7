#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/pipeline/template_cache.hpp"

namespace quillmere {

// The file's bytes, or an engine error with the reading failure's text
// (the texts renders report).
std::vector<std::uint8_t> read_engine_file(const std::filesystem::path& path);

// The template at `path`, prepared once per content: from the cache when
// the file's size and modification time (to the nanosecond) still match,
// else read and prepared.
std::shared_ptr<const engine::PreparedTemplate> prepared_template_at(engine::TemplateCache& cache,
                                                                     const std::filesystem::path& path,
                                                                     const std::string& name,
                                                                     const engine::Executor& executor);

}  // namespace quillmere
