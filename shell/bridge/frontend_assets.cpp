#include "shell/bridge/frontend_assets.hpp"

#include <unistd.h>

#include "core/environment.hpp"

namespace quillmere::shell {
namespace {

std::optional<std::filesystem::path> executable_dir() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

bool has_index(const std::filesystem::path& dir) {
  std::error_code error;
  return std::filesystem::is_regular_file(dir / "index.html", error);
}

}  // namespace

std::optional<std::filesystem::path> find_frontend_assets() {
  if (auto configured = env_value("QUILLMERE_FRONTEND_DIR"); configured && !configured->empty())
    return has_index(*configured) ? std::optional<std::filesystem::path>(*configured) : std::nullopt;
  const auto exe_dir = executable_dir();
  if (!exe_dir) return std::nullopt;
  for (const auto& candidate : {*exe_dir / ".." / "frontend", *exe_dir / ".." / "share" / "quillmere" / "frontend"}) {
    if (has_index(candidate)) return std::filesystem::weakly_canonical(candidate);
  }
  return std::nullopt;
}

}  // namespace quillmere::shell
