#include "core/rendered_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere {

PoisonableMutex WRITE_LOCK;

namespace {

// The plain components of a relative path: interior "." and empty pieces are
// dropped; a leading or final "." or any ".." makes the path unsafe, and so
// does a final "/" (both name a folder, not a file).
Outcome<fs::path> safe_relative(const std::string& relative_path) {
  if (!relative_path.empty() && relative_path.front() == '/') return Failure{"Rendered file path must be relative"};
  if (!relative_path.empty() && relative_path.back() == '/')
    return Failure{"Rendered file path contains unsafe components"};
  fs::path clean;
  std::size_t start = 0;
  bool first = true;
  while (start <= relative_path.size()) {
    std::size_t end = relative_path.find('/', start);
    if (end == std::string::npos) end = relative_path.size();
    const std::string part = relative_path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    const bool last = start > relative_path.size();
    if (part == ".." || (part == "." && (first || last)))
      return Failure{"Rendered file path contains unsafe components"};
    first = false;
    if (part == ".") continue;
    clean /= part;
  }
  return clean;
}

std::string errno_text(int code) {
  return std::strerror(code);
}

Outcome<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure{errno_text(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Moves `from` to `to` only if nothing is at `to`, as one atomic step where
// the file system allows it. EEXIST means the target appeared meanwhile.
int publish_no_replace(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#elif defined(__APPLE__)
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP && errno != EINVAL) return errno;
#endif
  // A hard link cannot replace anything either; then the temporary name goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  return errno;
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

#if defined(__linux__)
// Writes the file unnamed and gives it its name only once it is complete, so
// a process killed while writing leaves nothing behind. None when the file
// system has no unnamed files (the caller then writes a named temporary).
std::optional<Outcome<void>> publish_unnamed(const fs::path& folder, const fs::path& target, std::string_view bytes) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return std::nullopt;
  auto failed = [&](int code) {
    ::close(fd);
    return Outcome<void>(Failure{errno_text(code)});
  };
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    return Outcome<void>(Failure{written.error()});
  }
  if (::fsync(fd) != 0) return failed(errno);
  // A link never replaces an existing name.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EEXIST) return Outcome<void>(Failure{"Output target already exists"});
    return std::nullopt;  // no /proc, or links refused: the named way
  }
  ::close(fd);  // named and flushed already: a failing close changes nothing
  sync_folder(folder);
  return Outcome<void>();
}
#endif

// A temporary ".quillmere-<pid>-<ns>.partial" whose process is gone (a
// crash or kill -9 while writing) is removed the first time this process
// writes into its folder; those of running processes are left alone. Called
// under WRITE_LOCK.
void remove_stale_partials(const fs::path& folder) {
  static std::set<fs::path> cleaned;
  if (!cleaned.insert(folder).second) return;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    constexpr std::string_view prefix = ".quillmere-";
    if (name.rfind(prefix, 0) != 0 || name.size() < 9 || name.compare(name.size() - 8, 8, ".partial") != 0) continue;
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos) continue;
    const std::string pid_text = name.substr(prefix.size(), dash - prefix.size());
    if (pid_text.empty() || pid_text.size() > 9 || pid_text.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(it->path(), ignored))) fs::remove(it->path(), ignored);
  }
}

Outcome<void> publish(const fs::path& folder, const fs::path& target, std::string_view bytes) {
  remove_stale_partials(folder);
#if defined(__linux__)
  if (auto published = publish_unnamed(folder, target, bytes)) return std::move(*published);
#endif
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const fs::path temporary =
      folder / (".quillmere-" + std::to_string(::getpid()) + "-" + std::to_string(ns) + ".partial");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Failure{errno_text(errno)};
  auto fail = [&](std::string text) {
    ::unlink(temporary.c_str());
    return Failure{std::move(text)};
  };
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    return fail(written.error());
  }
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(errno_text(code));
  }
  if (::close(fd) != 0) return fail(errno_text(errno));
  if (const int code = publish_no_replace(temporary, target); code != 0)
    return fail(code == EEXIST ? "Output target already exists" : errno_text(code));
  sync_folder(folder);
  return {};
}

Outcome<std::string> write_locked(const std::string& output_root, const std::string& relative_path,
                                  std::string_view bytes) {
  if (trim_white_space(output_root).empty()) return Failure{"Output root is required"};
  if (!fs::path(output_root).is_absolute()) return Failure{"Output folder must be an absolute path"};
  std::error_code error;
  if (fs::exists(output_root, error) && !fs::is_directory(output_root, error))
    return Failure{"Output root is not a directory"};
  if (auto made = create_folders(output_root); !made) return Failure{made.error()};
  auto root = canonical_path(output_root);
  if (!root) return Failure{root.error()};
  const fs::path& canonical_root = root.value();

  auto relative = safe_relative(relative_path);
  if (!relative) return Failure{relative.error()};

  // An empty relative path names the root itself (whose free name then lies
  // beside it, outside the root).
  const fs::path joined = relative.value().empty() ? canonical_root : canonical_root / relative.value();
  fs::path target = first_free_name(joined);
  if (!path_inside(target, canonical_root)) return Failure{"Rendered file path escapes output root"};
  const fs::path folder = target.parent_path();
  if (folder.empty()) return Failure{"Output parent is required"};
  if (!path_inside(folder, canonical_root)) return Failure{"Rendered file parent escapes output root"};
  // Nothing is created through a link that leads out of the root: the
  // nearest existing ancestor is checked before any folder is made.
  fs::path existing = folder;
  while (!something_exists(existing) && existing.has_parent_path() && existing != existing.parent_path())
    existing = existing.parent_path();
  if (auto resolved = canonical_path(existing); !resolved || !path_inside(resolved.value(), canonical_root))
    return Failure{"Rendered file parent escapes output root"};
  if (auto made = create_folders(folder); !made) return Failure{made.error()};
  auto canonical_folder = canonical_path(folder);
  if (!canonical_folder) return Failure{canonical_folder.error()};
  // A link inside the output root may point anywhere.
  if (!path_inside(canonical_folder.value(), canonical_root))
    return Failure{"Rendered file parent escapes output root"};

  // Another process may take the free name first: then the next one is tried.
  for (int attempt = 0;; ++attempt) {
    auto published = publish(folder, target, bytes);
    if (published) return path_text(target);
    if (published.error() != "Output target already exists" || attempt == 100) return Failure{published.error()};
    target = first_free_name(joined);
  }
}

// A field of the frame header that must be a string.
Outcome<std::string> header_text(const Json& header, const char* key) {
  const auto found = header.find(key);
  if (found == header.end()) return Failure{std::string("missing field `") + key + "`"};
  if (!found->is_string()) return Failure{std::string("invalid type for field `") + key + "`: expected a string"};
  return found->get<std::string>();
}

}  // namespace

Outcome<RenderedFileFrame> decode_rendered_frame(std::string_view body) {
  if (body.size() <= 3) return Failure{"Rendered file frame is too short"};
  const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
  const std::uint64_t header_length = static_cast<std::uint64_t>(bytes[0]) | static_cast<std::uint64_t>(bytes[1]) << 8 |
                                      static_cast<std::uint64_t>(bytes[2]) << 16 |
                                      static_cast<std::uint64_t>(bytes[3]) << 24;
  if (body.size() < 4 + header_length) return Failure{"Rendered file frame header is truncated"};
  const std::string prefix = "Rendered file frame header is invalid: ";
  auto header = parse_json(body.substr(4, header_length));
  if (!header) return Failure{prefix + header.error()};
  if (!header.value().is_object()) return Failure{prefix + "expected a JSON object"};
  auto root = header_text(header.value(), "outputRoot");
  if (!root) return Failure{prefix + root.error()};
  auto relative = header_text(header.value(), "relativePath");
  if (!relative) return Failure{prefix + relative.error()};
  return RenderedFileFrame{std::move(root.value()), std::move(relative.value()), body.substr(4 + header_length)};
}

Outcome<std::string> write_rendered_bytes(const std::string& output_root, const std::string& relative_path,
                                          std::string_view bytes) {
  return WRITE_LOCK.run([&] { return write_locked(output_root, relative_path, bytes); });
}

Outcome<void> delete_rendered_file(const std::string& output_root, const std::string& path) {
  if (trim_white_space(output_root).empty()) return Failure{"Output root is required"};
  auto root = canonical_path(output_root);
  if (!root) return Failure{"Output root is unavailable: " + root.error()};
  // The entry itself in its resolved folder: a link is never followed.
  const fs::path given(path);
  if (!given.has_filename() || !given.has_parent_path()) return Failure{"Rendered file path is not a file"};
  auto folder = canonical_path(given.parent_path());
  if (!folder) return Failure{"Rendered file is unavailable: " + folder.error()};
  const fs::path file = folder.value() / given.filename();
  if (!path_inside(file, root.value())) return Failure{"Rendered file path escapes output root"};
  std::error_code error;
  const auto status = fs::symlink_status(file, error);
  if (!fs::exists(status)) return Failure{"Rendered file is unavailable: " + std::string(std::strerror(ENOENT))};
  if (!fs::is_regular_file(status)) return Failure{"Rendered file path is not a file"};
  if (!fs::remove(file, error) || error) return Failure{error ? error_text(error) : "The file could not be removed"};
  return {};
}

Outcome<void> write_new_file(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  const fs::path folder = fs::absolute(path, error).parent_path();
  if (error || !fs::is_directory(folder, error)) return Failure{"Save folder does not exist"};
  return publish(folder, fs::absolute(path), bytes);
}

Outcome<std::string> write_file_at_path(const std::string& path, std::string_view bytes) {
  if (trim_white_space(path).empty()) return Failure{"Save path is required"};
  std::error_code error;
  if (fs::is_directory(path, error)) return Failure{"Save path is a directory"};
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return Failure{"Save path has no parent folder"};
  if (!fs::is_directory(parent, error)) return Failure{"Save folder does not exist"};
  if (auto written = write_whole_file(path, bytes); !written) return Failure{written.error()};
  return path;
}

}  // namespace quillmere
