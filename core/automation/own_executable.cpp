/*
 * Asks the operating system where the running executable lies, through the loader on macOS and
 * through /proc elsewhere.
 */
#include "core/automation/own_executable.hpp"

#include "core/fs_paths.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>
#endif

namespace quillmere::automation {

Outcome<std::filesystem::path> own_executable_path() {
#if defined(__APPLE__)
  std::uint32_t size = 0;
  // With no buffer this call only stores the needed size, which the second call relies on.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return Failure{"the executable path does not fit"};
  std::error_code error;
  // The loader's path may contain symbolic links or dot segments, which canonical resolves.
  auto resolved = std::filesystem::canonical(buffer.data(), error);
  if (error) return Failure{error_text(error)};
  return resolved;
#else
  std::error_code error;
  auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Failure{error_text(error)};
  return resolved;
#endif
}

}  // namespace quillmere::automation
