/*
 * Renames, duplicates and deletes single mockup and design files. Each public function first has
 * resolve_mockup or resolve_design turn the given path into a Resolved, then hands that outcome to
 * the shared rename, duplicate or remove. Those forward a failed resolution unchanged, so path
 * errors are reported before errors in the new name. The folder part of a path is resolved through
 * links, but the last name is kept, which lets the edits act on a link itself.
 */
#include "core/library_edits.hpp"

#include <cerrno>
#include <cstring>

#include "core/fs_paths.hpp"
#include "core/library_listing.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere {
namespace {

// The texts that differ between the two kinds of library file.
struct Kind {
  const char* unsafe_name;
  const char* bad_extension;
  const char* no_parent;
  const char* escapes;
  // Decides whether a new name has an extension this kind accepts; rename applies it after the
  // plain-component test.
  FileTest name_test;
};

constexpr Kind kMockup{"Mockup name is unsafe", "Mockup name must end with .psd", "Mockup has no parent folder",
                       "Mockup path escapes the library root", is_mockup_file_name};
constexpr Kind kDesign{"Design name is unsafe", "Design name must end with an image extension",
                       "Design has no parent folder", "Design path escapes the design root", is_design_file_name};

// The result of a passed resolution: file lay inside limit when it was checked, and rename holds
// its target to the same limit.
struct Resolved {
  fs::path limit;
  fs::path file;  // the entry itself in its canonical folder: a link stays a link
};

// Where the entry lies: its folder resolved, its own name kept, so that an
// edit acts on a link itself and never on what it points to.
Outcome<fs::path> entry_location(const std::string& path) {
  const fs::path given(path);
  // A path ending in a separator has no file name and is reported as a directory.
  if (!given.has_filename()) return Failure{std::strerror(EISDIR)};
  // A bare name such as "a.psd" has no parent path, so the current folder is resolved instead.
  auto folder = canonical_path(given.has_parent_path() ? given.parent_path() : fs::path("."));
  if (!folder) return Failure{folder.error()};
  const fs::path entry = folder.value() / given.filename();
  std::error_code error;
  // symlink_status does not follow the link, so a dangling link is found here and is turned away
  // later by the regular-file test.
  if (!fs::exists(fs::symlink_status(entry, error))) return Failure{std::strerror(ENOENT)};
  return entry;
}

Outcome<Resolved> resolve_mockup(const std::string& library_root, const std::string& path) {
  if (trim_white_space(library_root).empty()) return Failure{"Library root is required"};
  auto root = canonical_path(library_root);
  if (!root) return Failure{"Library root is unavailable: " + root.error()};
  auto file = entry_location(path);
  if (!file) return Failure{"Mockup is unavailable: " + file.error()};
  // The comparison uses resolved paths on both sides, so neither ".." nor a linked folder in the
  // given path can make an outside file look inside.
  if (!path_inside(file.value(), root.value())) return Failure{"Mockup path escapes the library root"};
  std::error_code error;
  // This test follows links: a link to a regular file is accepted, a link to a folder is not.
  if (!fs::is_regular_file(path, error)) return Failure{"Mockup path is not a file"};
  if (!is_mockup_file_name(fs::path(path).filename().native())) return Failure{"Mockup path is not a PSD file"};
  return Resolved{root.value(), file.value()};
}

Outcome<Resolved> resolve_design(const std::string& root, const std::string& path) {
  auto file = entry_location(path);
  if (!file) return Failure{"Design is unavailable: " + file.error()};
  fs::path limit;
  if (!trim_white_space(root).empty()) {
    auto canonical_root = canonical_path(root);
    if (!canonical_root) return Failure{"Design root is unavailable: " + canonical_root.error()};
    limit = canonical_root.value();
  } else {
    // With a blank root the limit is the folder the entry really lies in, after links in the given
    // path are resolved.
    limit = file.value().parent_path();
    if (limit.empty()) return Failure{"Design has no parent folder"};
  }
  if (!path_inside(file.value(), limit)) return Failure{"Design path escapes the design root"};
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return Failure{"Design path is not a file"};
  if (!is_design_file_name(fs::path(path).filename().native())) return Failure{"Design path is not an image file"};
  return Resolved{limit, file.value()};
}

Outcome<std::string> rename(const Outcome<Resolved>& resolved, const std::string& next_name, const Kind& kind) {
  if (!resolved) return Failure{resolved.error()};
  if (!is_plain_component(next_name)) return Failure{kind.unsafe_name};
  if (!kind.name_test(next_name)) return Failure{kind.bad_extension};
  const fs::path& file = resolved.value().file;
  const fs::path folder = file.parent_path();
  if (folder.empty()) return Failure{kind.no_parent};
  const fs::path target = folder / next_name;
  if (!path_inside(target, resolved.value().limit)) return Failure{kind.escapes};
  // Must come before the existence test, which would otherwise report the file's own name as
  // taken. The call then succeeds without touching the disk.
  if (target == file) return path_text(file);
  // A POSIX rename silently replaces an existing file, so a taken name has to be refused
  // beforehand.
  if (something_exists(target)) return Failure{next_name + " already exists in that folder"};
  std::error_code error;
  fs::rename(file, target, error);
  if (error) return Failure{error_text(error)};
  return path_text(target);
}

Outcome<std::string> duplicate(const Outcome<Resolved>& resolved) {
  if (!resolved) return Failure{resolved.error()};
  const fs::path& file = resolved.value().file;
  // With "shirt.psd" and "shirt-2.psd" present, the copy of "shirt.psd" becomes "shirt-3.psd".
  const fs::path copy = first_free_name(file);
  std::error_code error;
  // A link is copied as a link: its target's bytes never enter the library.
  if (fs::is_symlink(fs::symlink_status(file, error)))
    fs::copy_symlink(file, copy, error);
  else
    fs::copy_file(file, copy, fs::copy_options::none, error);
  if (error) return Failure{error_text(error)};
  return path_text(copy);
}

Outcome<void> remove(const Outcome<Resolved>& resolved) {
  if (!resolved) return Failure{resolved.error()};
  std::error_code error;
  // Removes a link rather than its target. An entry that has vanished since it was resolved is not
  // an error, so the call still succeeds.
  fs::remove(resolved.value().file, error);
  if (error) return Failure{error_text(error)};
  return {};
}

}  // namespace

Outcome<std::string> rename_library_mockup(const std::string& library_root, const std::string& path,
                                           const std::string& next_name) {
  return rename(resolve_mockup(library_root, path), next_name, kMockup);
}

Outcome<std::string> duplicate_library_mockup(const std::string& library_root, const std::string& path) {
  return duplicate(resolve_mockup(library_root, path));
}

Outcome<void> delete_library_mockup(const std::string& library_root, const std::string& path) {
  return remove(resolve_mockup(library_root, path));
}

Outcome<std::string> rename_design_file(const std::string& root, const std::string& path,
                                        const std::string& next_name) {
  return rename(resolve_design(root, path), next_name, kDesign);
}

Outcome<std::string> duplicate_design_file(const std::string& root, const std::string& path) {
  return duplicate(resolve_design(root, path));
}

Outcome<void> delete_design_file(const std::string& root, const std::string& path) {
  return remove(resolve_design(root, path));
}

}  // namespace quillmere
