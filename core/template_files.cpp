/*
 * Turns a template path into a prepared template, going through the cache when the file can be
 * examined. Read failures leave as engine exceptions instead of outcomes, so callers of either
 * function must expect a throw.
 */
#include "core/template_files.hpp"

#include <sys/stat.h>

#include "core/fs_paths.hpp"
#include "engine/engine_error.hpp"

namespace quillmere {

std::vector<std::uint8_t> read_engine_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) throw engine::EngineError(bytes.error());
  return std::move(bytes).value();
}

std::shared_ptr<const engine::PreparedTemplate> prepared_template_at(engine::TemplateCache& cache,
                                                                     const std::filesystem::path& path,
                                                                     const std::string& name,
                                                                     const engine::Executor& executor) {
  struct stat status {};
  // An unreadable path is read anyway, so that the read names the problem.
  if (::stat(path.c_str(), &status) != 0) return engine::prepare_template(read_engine_file(path), path, name, executor);
  // Seconds and nanoseconds are joined into one 64-bit count: 2 s and 5 ns give 2,000,000,005. The
  // name is part of the key, so the same file under another name is a separate entry.
  const engine::TemplateCache::Key key{
      path.string(), name, static_cast<std::uint64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
  return cache.get(
      key, [&] { return read_engine_file(path); }, executor);
}

}  // namespace quillmere
