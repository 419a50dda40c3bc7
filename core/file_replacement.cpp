/*
 * Swaps new content in for a file in one step and moves damaged files aside under a new name. The
 * swap writes a temporary sibling, syncs it, closes it and only then renames it; once opened, the
 * temporary is unlinked on every failure path. For JSON, reading and parsing come first, and only
 * a file that fails one of them is renamed.
 */
#include "core/file_replacement.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"

namespace quillmere {

Outcome<void> replace_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path())
    if (auto made = create_folders(path.parent_path()); !made) return made;
  // The temporary shares the target's folder because rename cannot cross file systems.
  fs::path temporary = path;
  temporary += ".partial-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Failure{std::strerror(errno)};
  // The error number comes in as an argument, since close and unlink may overwrite errno before
  // the text is made.
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Failure{std::strerror(code)};
  };
  // write may accept fewer bytes than offered: if 4 of 10 are taken, the view shrinks to the
  // remaining 6 for the next round.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return fail(errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return Failure{std::strerror(code)};
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return Failure{std::strerror(code)};
  }
  return {};
}

Outcome<fs::path> set_aside_file(const fs::path& path, std::int64_t now_ms) {
  fs::path kept = path;
  kept += ".corrupt-" + std::to_string(now_ms);
  kept = first_free_name(kept);
  std::error_code error;
  fs::rename(path, kept, error);
  if (error) return Failure{"Cannot keep the unreadable '" + path_text(path) + "': " + error_text(error)};
  return kept;
}

Outcome<std::optional<fs::path>> set_aside_unparsable_json(const fs::path& path, std::int64_t now_ms) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error))) return std::optional<fs::path>{};
  auto text = read_whole_file(path);
  // A failed read falls through too, so an existing file that cannot be opened is set aside just
  // like malformed text.
  if (text && parse_json(text.value())) return std::optional<fs::path>{};
  auto kept = set_aside_file(path, now_ms);
  if (!kept) return Failure{kept.error()};
  return std::optional<fs::path>(kept.value());
}

std::string set_aside_note(const fs::path& original, const fs::path& kept) {
  return "The unreadable " + original.filename().string() + " was kept as " + kept.filename().string() + ".";
}

}  // namespace quillmere
