#include "core/automation/bounded_read.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace quillmere::automation {

Outcome<std::string> read_bounded_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure{std::strerror(errno)};
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return Failure{std::strerror(EISDIR)};
  // Read in chunks rather than trusting the size the folder reports: the file
  // may still be growing while it is read.
  std::string bytes;
  std::array<char, 64 * 1024> chunk;
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (in.bad()) return Failure{std::strerror(errno)};
    bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > MAX_AUTOMATION_FILE_BYTES) return Failure{"the file is larger than 16 MiB"};
  }
  return bytes;
}

}  // namespace quillmere::automation
