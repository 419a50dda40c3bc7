/*
 * Keeps a JSON list of output folders and finds, lists and deletes the rendered images under them.
 * Registry access goes through read_registry under ROOTS_LOCK, and additions are written back
 * inside the same locked section. A listing registers its folder first, copies the list, then
 * walks each folder without the lock and collects files and warnings side by side. Deletion is
 * gated by that same registry, then by the file's extension.
 */
#include "core/generated_registry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "core/debug_log.hpp"
#include "core/file_replacement.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/rendered_files.hpp"
#include "core/text.hpp"

namespace quillmere {

PoisonableMutex ROOTS_LOCK;

namespace {

// Call with ROOTS_LOCK held, because even a read may rename the file. A missing file gives an
// empty list; a file that cannot be read, is not an array or holds a non-string is set aside and
// also gives an empty list. The only failures are a read that fails and a rename that fails.
Outcome<std::vector<std::string>> read_registry(const fs::path& app_data) {
  const fs::path file = generated_roots_file(app_data);
  std::error_code error;
  if (!fs::exists(fs::symlink_status(file, error))) return std::vector<std::string>{};
  auto text = read_whole_file(file);
  if (!text) return Failure{text.error()};
  auto parsed = parse_json(text.value());
  std::vector<std::string> roots;
  bool readable = parsed && parsed.value().is_array();
  if (readable)
    for (const auto& item : parsed.value()) {
      if (!item.is_string()) {
        // By now roots may hold earlier items, as with ["/a",1]. They are dropped: the fresh list
        // returned at the end is empty.
        readable = false;
        break;
      }
      roots.push_back(item.get<std::string>());
    }
  if (readable) return roots;
  // A list the application keeps for itself: an unreadable one is kept
  // aside and the list starts afresh, so that it never blocks saving the
  // settings.
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  auto kept = set_aside_file(file, now);
  if (!kept) return Failure{"Cannot read saved output folders: " + kept.error()};
  (void)append_debug_log("generated-roots.set-aside", Json{{"kept", path_text(kept.value())}});
  return std::vector<std::string>{};
}

Outcome<void> write_registry(const fs::path& app_data, const std::vector<std::string>& roots) {
  if (auto made = create_folders(app_data); !made) return made;
  return replace_file(generated_roots_file(app_data), to_compact_json(Json(roots)));
}

// Folds A to Z only, which is enough for the ASCII extensions compared in kind_of and does not
// depend on the locale.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Judges by extension alone: "new.JPG" is Jpeg, while "notes.txt" gives none and is skipped
// without a warning.
std::optional<ImageKind> kind_of(const std::string& name) {
  const auto extension = extension_of(name);
  if (!extension) return std::nullopt;
  const std::string lower = lower_ascii(*extension);
  if (lower == "png") return ImageKind::Png;
  if (lower == "jpg" || lower == "jpeg") return ImageKind::Jpeg;
  if (lower == "webp") return ImageKind::Webp;
  return std::nullopt;
}

// Reads the first and last 12 bytes; the failure is the system's text.
Outcome<bool> check_image(const fs::path& path, ImageKind kind) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure{std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    return Failure{std::strerror(code)};
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  char head[12] = {}, tail[12] = {};
  // Short files are clipped: with 5 bytes both reads cover all 5 from offset 0, and with 100 bytes
  // the tail starts at 88. The clipping also keeps size - take from going below zero.
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(12, size));
  const ssize_t got_head = ::pread(fd, head, take, 0);
  const ssize_t got_tail = ::pread(fd, tail, take, static_cast<off_t>(size - take));
  // Saved before close can change it; it is used only when one of the reads failed.
  const int code = errno;
  ::close(fd);
  if (got_head < 0 || got_tail < 0) return Failure{std::strerror(code)};
  return image_looks_complete(kind, std::string_view(head, static_cast<std::size_t>(got_head)),
                              std::string_view(tail, static_cast<std::size_t>(got_tail)), size);
}

// One walker serves all roots of a listing, so visited spans them. It holds references to the
// listing's vectors, which must outlive it.
struct Walk {
  std::vector<GeneratedFile>& files;
  std::vector<std::string>& warnings;
  std::set<fs::path> visited;

  void folder(const fs::path& dir, const fs::path& root) {
    // Nested roots would otherwise list files twice. With "/out" registered before "/out/set", the
    // files in set appear once, with root "/out" and folder "set"; in the opposite order they
    // belong to "/out/set" and have an empty folder.
    if (!visited.insert(dir).second) return;
    std::error_code error;
    fs::directory_iterator entries(dir, error);
    if (error) {
      warnings.push_back(path_text(dir) + ": " + error_text(error));
      return;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      if (error) {
        warnings.push_back(error_text(error));
        break;
      }
      const fs::path path = entries->path();
      std::error_code type_error;
      // The status is that of the entry itself. Links to folders are therefore not entered and
      // links to files are skipped below, which keeps the walk under its root and free of cycles.
      const fs::file_status status = entries->symlink_status(type_error);
      if (type_error) {
        warnings.push_back(path_text(path) + ": " + error_text(type_error));
        continue;
      }
      if (fs::is_directory(status)) {
        folder(path, root);
        continue;
      }
      if (!fs::is_regular_file(status)) continue;
      const auto kind = kind_of(path.filename().native());
      if (!kind) continue;
      auto complete = check_image(path, *kind);
      if (!complete) {
        warnings.push_back(path_text(path) + ": " + complete.error());
        continue;
      }
      if (!complete.value()) {
        warnings.push_back(path_text(path) + ": incomplete or unsupported image");
        continue;
      }
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0) {
        warnings.push_back(path_text(path) + ": " + std::strerror(errno));
        continue;
      }
      const FileStatus file_info = file_status(path);  // 0 for a time before 1970
      GeneratedFile file;
      file.path = path_text(path);
      file.name = utf8_lossy(path.filename().native());
      // "/out/set" under "/out" gives "set"; the root relative to itself gives ".", which the next
      // line turns into the empty text that callers expect.
      file.folder = utf8_lossy(dir.lexically_relative(root).native());
      if (file.folder == ".") file.folder.clear();
      file.root = path_text(root);
      file.sizeBytes = file_info.sizeBytes;
      file.modifiedMs = static_cast<std::uint64_t>(file_info.modifiedMs);
      files.push_back(std::move(file));
    }
  }
};

}  // namespace

fs::path generated_roots_file(const fs::path& app_data) {
  return app_data / "generated-roots.json";
}

Json to_json(const GeneratedFile& file) {
  Json record = Json::object();
  record["path"] = file.path;
  record["name"] = file.name;
  record["folder"] = file.folder;
  record["root"] = file.root;
  record["sizeBytes"] = file.sizeBytes;
  record["modifiedMs"] = file.modifiedMs;
  return record;
}

Json to_json(const GeneratedListing& listing) {
  Json files = Json::array();
  for (const auto& file : listing.files) files.push_back(to_json(file));
  Json record = Json::object();
  record["files"] = std::move(files);
  record["roots"] = listing.roots;
  record["warnings"] = listing.warnings;
  return record;
}

Outcome<void> remember_generated_root(const fs::path& app_data, const std::string& folder) {
  if (is_blank(folder)) return {};
  // Blank text has returned already, so front() is not called on an empty string.
  if (folder.front() != '/') return Failure{"Output folder must be an absolute path"};
  // Reading, searching and rewriting share one locked section; otherwise two threads adding
  // folders could each write a list without the other's entry.
  return ROOTS_LOCK.run([&]() -> Outcome<void> {
    auto roots = read_registry(app_data);
    if (!roots) return Failure{roots.error()};
    if (std::find(roots.value().begin(), roots.value().end(), folder) != roots.value().end()) return {};
    roots.value().push_back(folder);
    return write_registry(app_data, roots.value());
  });
}

Outcome<bool> is_generated_root(const fs::path& app_data, const std::string& folder) {
  if (is_blank(folder)) return false;
  return ROOTS_LOCK.run([&]() -> Outcome<bool> {
    auto roots = read_registry(app_data);
    if (!roots) return Failure{roots.error()};
    // Texts are compared exactly, so "/out/a" and "/out/a/" are different entries.
    return std::find(roots.value().begin(), roots.value().end(), folder) != roots.value().end();
  });
}

Outcome<GeneratedListing> list_generated_files(const fs::path& app_data, const std::string& output_root) {
  if (auto remembered = remember_generated_root(app_data, output_root); !remembered) return Failure{remembered.error()};
  // Registration has taken and released the lock by itself before this point. The lock is held
  // again only to copy the list, so a slow walk does not hold up other users of the registry.
  auto roots = ROOTS_LOCK.run([&] { return read_registry(app_data); });
  if (!roots) return Failure{roots.error()};

  GeneratedListing listing;
  listing.roots = roots.value();
  Walk walk{listing.files, listing.warnings, {}};
  for (const std::string& root : listing.roots) {
    auto canonical = canonical_path(root);
    if (!canonical) {
      listing.warnings.push_back(root + ": " + canonical.error());
      continue;
    }
    std::error_code error;
    // An error here also returns false, so it ends in the same warning and the remaining roots are
    // still listed.
    if (!fs::is_directory(canonical.value(), error)) {
      listing.warnings.push_back(root + ": not a folder");
      continue;
    }
    walk.folder(canonical.value(), canonical.value());
  }
  // Equal times fall back to the path in ascending order, which makes the result independent of
  // the order in which the file system returned the entries.
  std::stable_sort(listing.files.begin(), listing.files.end(), [](const GeneratedFile& a, const GeneratedFile& b) {
    if (a.modifiedMs != b.modifiedMs) return a.modifiedMs > b.modifiedMs;
    return a.path < b.path;
  });
  return listing;
}

// The root must match a registered text exactly. The path is then judged by extension, not
// content, so a truncated PNG can be deleted as well.
Outcome<void> delete_generated_file(const fs::path& app_data, const std::string& root, const std::string& path) {
  auto remembered = is_generated_root(app_data, root);
  if (!remembered) return Failure{remembered.error()};
  if (!remembered.value()) return Failure{"Output folder is not a saved output folder"};
  // Only rendered images are ever deleted here, whatever the folder holds.
  if (!kind_of(fs::path(path).filename().string())) return Failure{"Only rendered images can be deleted here"};
  return delete_rendered_file(root, path);
}

bool image_looks_complete(ImageKind kind, std::string_view head, std::string_view tail, std::uint64_t size) {
  // From 24 bytes on, the 12-byte head and tail cannot overlap, and the substr calls below stay in
  // range.
  if (size < 24 || head.size() < 12 || tail.size() < 12) return false;
  switch (kind) {
    case ImageKind::Png:
      // The explicit lengths matter: the tail literal begins with NUL bytes, and a view built
      // without a length would be empty. Bytes after the IEND chunk make the check fail.
      return head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) &&
             tail == std::string_view("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    case ImageKind::Jpeg:
      return head.substr(0, 2) == "\xff\xd8" && tail.substr(10, 2) == "\xff\xd9";
    case ImageKind::Webp: {
      if (head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WEBP") return false;
      const auto* b = reinterpret_cast<const unsigned char*>(head.data());
      // The stored length is little-endian and leaves out the first 8 bytes, so a 100-byte file
      // stores 92. Reading through unsigned char keeps bytes of 0x80 and above from being
      // sign-extended.
      const std::uint64_t riff = static_cast<std::uint64_t>(b[4]) | static_cast<std::uint64_t>(b[5]) << 8 |
                                 static_cast<std::uint64_t>(b[6]) << 16 | static_cast<std::uint64_t>(b[7]) << 24;
      return riff + 8 == size;
    }
  }
  return false;
}

}  // namespace quillmere
