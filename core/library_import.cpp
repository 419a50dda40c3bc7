/*
 * Brings outside files into the library in two stages, and offers two direct ways in as well.
 * prepare_library_import feeds its sources to a Planner, which creates and copies nothing and
 * yields items with a proposed set name plus a list of refusals. The items can travel as JSON and
 * come back through import_item_from_json. import_library_item then repeats the checks against the
 * disk as it is at that moment and copies one file. import_template_set copies a whole folder tree
 * as a new set, and store_mockup_image_bytes writes an image given as bytes.
 */
#include "core/library_import.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/record_reader.hpp"
#include "core/text.hpp"

namespace quillmere {
namespace {

constexpr const char* kUnsupported =
    "Unsupported file type: only PSD mockups and PNG, JPG, JPEG, WEBP or SVG designs are added";

// Picks the library by file name, with the destination as a restriction or hint. A PSD is accepted
// with no destination or with Mockups, and refused for the other two. An image goes to
// MockupImages only when that is asked for and otherwise to Designs, so "logo.png" with the
// destination Mockups still lands in Designs.
std::optional<ImportTarget> route(const fs::path& file, std::optional<ImportTarget> destination) {
  const std::string name = file.filename().native();
  if (is_mockup_file_name(name)) {
    if (!destination || *destination == ImportTarget::Mockups) return ImportTarget::Mockups;
    return std::nullopt;
  }
  if (is_design_file_name(name))
    return destination == ImportTarget::MockupImages ? ImportTarget::MockupImages : ImportTarget::Designs;
  return std::nullopt;
}

// Sources already inside the library are refused, except that with the
// "mockup-images" destination a file from elsewhere in the library (a design)
// may become a mockup image.
bool refused_as_inside(const fs::path& source, const fs::path& root, std::optional<ImportTarget> destination) {
  if (!path_inside(source, root)) return false;
  // Under this destination only files already in the mockup images folder are refused. A PSD from
  // elsewhere in the library passes here, but route then turns it down.
  if (destination == ImportTarget::MockupImages) return path_inside(source, root / std::string(kMockupImagesFolder));
  return true;
}

struct CollectedFile {
  fs::path path;
  std::string folder;            // relative to the source, "/"-separated
  bool unreadable_name = false;  // not UTF-8: listed as refused, never dropped silently
};

constexpr const char* kNameNotUtf8 = "File name is not valid UTF-8";

// Every regular file below a folder source, links not followed.
Outcome<void> collect_source(const fs::path& folder, const std::string& relative, int depth,
                             std::set<fs::path>& visited, std::vector<CollectedFile>& found) {
  // The source folder is depth 0, so folders at depths 0 to 12 are listed and deeper ones are
  // skipped without an error.
  if (depth >= 13) return {};
  if (auto canonical = canonical_path(folder)) {
    // A folder already visited under its canonical path is not walked again. If the path cannot be
    // resolved the walk goes on, still bounded by the depth limit.
    if (!visited.insert(canonical.value()).second) return {};
  }
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return Failure{error_text(error)};
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return Failure{error_text(error)};
    const fs::path path = entries->path();
    const std::string name = path.filename().native();
    // Tested before the name is used as text, because the ignore test and the relative folder
    // below expect valid UTF-8.
    const bool readable = is_valid_utf8(name);
    if (readable && is_ignored_entry(name)) continue;
    // The status is that of the entry itself, so a link is neither a directory nor a regular file
    // below and drops out.
    const fs::file_status status = entries->symlink_status(error);
    if (error) return Failure{error_text(error)};
    if (!readable) {
      // Applies to entries of every type: a folder with such a name is listed as refused and not
      // entered. Names starting with a dot are left out.
      if (!name.empty() && name.front() != '.') found.push_back({path, relative, true});
      continue;
    }
    if (fs::is_directory(status)) {
      // Builds the path relative to the source: "a" at the first level, then "a/b".
      const std::string nested = relative.empty() ? name : relative + "/" + name;
      if (auto collected = collect_source(path, nested, depth + 1, visited, found); !collected) return collected;
    } else if (fs::is_regular_file(status)) {
      found.push_back({path, relative});
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is seen here.
  if (error) return Failure{error_text(error)};
  return {};
}

// Gathers one plan over several add_source calls, followed by a single take. The sets and maps
// live as long as the planner, so duplicates and set names are matched across sources, not just
// within one.
class Planner {
 public:
  Planner(fs::path root, std::optional<ImportTarget> destination) : root_(std::move(root)), destination_(destination) {}

  void add_source(const std::string& source) {
    std::error_code error;
    // Follows links, so a link named directly as a source is accepted and then replaced by its
    // canonical target. Links met inside a folder source are skipped instead.
    const fs::file_status status = fs::status(source, error);
    if (error || !fs::exists(status)) return reject(source, "Import source does not exist");
    auto canonical = canonical_path(source);
    if (!canonical) return reject(source, canonical.error());
    const fs::path& path = canonical.value();
    if (refused_as_inside(path, root_, destination_))
      return reject(source, "Import source is already inside the library root");
    if (fs::is_regular_file(status)) {
      if (!is_valid_utf8(path.filename().native())) return reject(source, kNameNotUtf8);
      // The parent folder is the group, so files picked one by one from the same folder share a
      // set.
      add_file(path, path.parent_path(), "", source);
    } else if (fs::is_directory(status)) {
      add_folder(path, source);
    } else {
      reject(source, "Import source must be a file or a folder");
    }
  }

  // Moves the plan out, so it must be the last call on the planner.
  LibraryImportPlanDto take() { return std::move(plan_); }

 private:
  // Returns nothing, which lets callers refuse and leave in one return statement.
  void reject(const std::string& path, std::string error) { plan_.rejected.push_back({path, std::move(error)}); }

  void add_file(const fs::path& file, const fs::path& group, const std::string& subfolder,
                const std::string& shown_path) {
    const auto target = route(file, destination_);
    if (!target) {
      // Reports an unsupported file once, even if several sources lead to it.
      if (unroutable_.insert(file).second) reject(shown_path, kUnsupported);
      return;
    }
    // A file reached twice, say by itself and through its folder, is planned once with the set of
    // the first source; the repeat is dropped without a refusal.
    if (!planned_.insert(file).second) return;
    LibraryImportItemDto item;
    item.sourcePath = path_text(file);
    item.name = file_name(file);
    item.library = *target;
    // Asked for only after the file is known to be routable and new, so no set name is reserved
    // for a group that adds nothing.
    item.destinationSetName = set_name(*target, group);
    item.destinationSubfolder = subfolder;
    item.sizeBytes = file_status(file).sizeBytes;
    plan_.items.push_back(std::move(item));
  }

  void add_folder(const fs::path& folder, const std::string& source) {
    std::set<fs::path> visited;
    std::vector<CollectedFile> files;
    // A folder that fails partway is refused as a whole; files found before the error are not
    // planned.
    if (auto collected = collect_source(folder, "", 0, visited, files); !collected)
      return reject(source, collected.error());
    if (files.empty()) return reject(source, "Folder contains no PSD mockups or design images");
    // Directory order is unspecified, so sorting by subfolder and then name makes the plan
    // repeatable. Files at the top have the folder "" and come first.
    std::stable_sort(files.begin(), files.end(), [](const CollectedFile& a, const CollectedFile& b) {
      if (a.folder != b.folder) return a.folder < b.folder;
      return a.path.filename().native() < b.path.filename().native();
    });
    for (const auto& file : files) {
      // Unreadable names are refused one by one, while the rest of the folder is still planned.
      if (file.unreadable_name)
        reject(path_text(file.path), kNameNotUtf8);
      else
        add_file(file.path, folder, file.folder, path_text(file.path));
    }
  }

  // A new set name per (library, group folder), free on disk and in the plan;
  // names differing only in case count as the same.
  std::string set_name(ImportTarget target, const fs::path& group) {
    // The first name chosen for a group is kept, so its later files join the same set. The library
    // is part of the key: a folder with PSDs and images gets one set in each library.
    const auto key = std::make_pair(target, group);
    if (auto found = group_names_.find(key); found != group_names_.end()) return found->second;
    std::string base = file_name(group);
    // A group without a usable name, such as the file system root, still needs a set name.
    if (trim_white_space(base).empty()) base = "Imported";
    const fs::path library = root_ / std::string(import_target_folder(target));
    // Tries the bare name, then "-2", "-3" and so on. If "Shirts" is on disk and "shirts-2" is
    // already used by this plan, the result is "Shirts-3".
    for (unsigned long long n = 1;; ++n) {
      const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
      const auto used = std::make_pair(target, unicode_lower(candidate));
      if (something_exists(library / candidate) || used_names_.count(used)) continue;
      used_names_.insert(used);
      group_names_.emplace(key, candidate);
      return candidate;
    }
  }

  fs::path root_;
  std::optional<ImportTarget> destination_;
  LibraryImportPlanDto plan_;
  // Canonical file paths, so the same file reached by different routes compares equal.
  std::set<fs::path> planned_, unroutable_;
  std::map<std::pair<ImportTarget, fs::path>, std::string> group_names_;
  // Holds lower-cased names, while group_names_ keeps the spelling that is shown and used on disk.
  std::set<std::pair<ImportTarget, std::string>> used_names_;
};

Outcome<void> copy_regular_file(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // With no options set, an existing target is an error and is not overwritten.
  fs::copy_file(from, to, fs::copy_options::none, error);
  if (error) return Failure{error_text(error)};
  return {};
}

// Copies a folder tree: folders and regular files, links and other entries
// skipped; the first failure ends the copy.
Outcome<void> copy_tree(const fs::path& from, const fs::path& to) {
  // Creating the folder before listing its source means that empty folders are copied too.
  if (auto made = create_folders(to); !made) return made;
  std::error_code error;
  fs::directory_iterator entries(from, error);
  if (error) return Failure{error_text(error)};
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return Failure{error_text(error)};
    // The entry's own type decides, so a link to a folder is not followed out of the source tree.
    const fs::file_status status = entries->symlink_status(error);
    if (error) return Failure{error_text(error)};
    const fs::path target = to / entries->path().filename();
    if (fs::is_directory(status)) {
      if (auto copied = copy_tree(entries->path(), target); !copied) return copied;
    } else if (fs::is_regular_file(status)) {
      if (auto copied = copy_regular_file(entries->path(), target); !copied) return copied;
    }
  }
  // Catches a failed increment, which ends the loop early by turning the iterator into the end
  // iterator.
  if (error) return Failure{error_text(error)};
  return {};
}

// The pieces of a "/"- or "\"-separated subfolder, each a plain component.
std::optional<fs::path> safe_subfolder(const std::string& subfolder) {
  fs::path clean;
  std::string piece;
  // Runs one step past the last character so that the final piece is handled like those before a
  // separator.
  for (std::size_t i = 0; i <= subfolder.size(); ++i) {
    if (i == subfolder.size() || subfolder[i] == '/' || subfolder[i] == '\\') {
      // Empty pieces are dropped, so "/a//b" becomes the relative path "a/b". An empty subfolder
      // gives an empty path, which is distinct from the refusal value.
      if (!piece.empty()) {
        if (!is_plain_component(piece)) return std::nullopt;
        clean /= piece;
      }
      piece.clear();
    } else {
      piece.push_back(subfolder[i]);
    }
  }
  return clean;
}

}  // namespace

std::optional<ImportTarget> import_target_from_text(std::string_view text) {
  if (text == "mockups") return ImportTarget::Mockups;
  if (text == "designs") return ImportTarget::Designs;
  if (text == "mockup-images") return ImportTarget::MockupImages;
  return std::nullopt;
}

std::string_view import_target_text(ImportTarget target) {
  switch (target) {
    case ImportTarget::Mockups:
      return "mockups";
    case ImportTarget::Designs:
      return "designs";
    case ImportTarget::MockupImages:
      return "mockup-images";
  }
  // Reached only if the value is none of the named targets.
  return "designs";
}

std::string_view import_target_folder(ImportTarget target) {
  switch (target) {
    case ImportTarget::Mockups:
      return kMockupsFolder;
    case ImportTarget::Designs:
      return kDesignsFolder;
    case ImportTarget::MockupImages:
      return kMockupImagesFolder;
  }
  return kDesignsFolder;
}

// The field names must match those read by import_item_from_json, or a planned item cannot be read
// back.
Json to_json(const LibraryImportItemDto& item) {
  Json record = Json::object();
  record["sourcePath"] = item.sourcePath;
  record["name"] = item.name;
  record["library"] = std::string(import_target_text(item.library));
  record["destinationSetName"] = item.destinationSetName;
  record["destinationSubfolder"] = item.destinationSubfolder;
  record["sizeBytes"] = item.sizeBytes;
  return record;
}

Json to_json(const LibraryImportPlanDto& plan) {
  Json items = Json::array(), rejected = Json::array();
  for (const auto& item : plan.items) items.push_back(to_json(item));
  for (const auto& rejection : plan.rejected) {
    Json record = Json::object();
    record["path"] = rejection.path;
    record["error"] = rejection.error;
    rejected.push_back(std::move(record));
  }
  Json record = Json::object();
  record["items"] = std::move(items);
  record["rejected"] = std::move(rejected);
  return record;
}

Outcome<LibraryImportItemDto> import_item_from_json(const Json& record) {
  RecordReader read(record);
  LibraryImportItemDto item;
  item.sourcePath = read.text("sourcePath");
  item.name = read.text("name");
  const std::string library = read.text("library");
  item.destinationSetName = read.text("destinationSetName");
  item.destinationSubfolder = read.text("destinationSubfolder");
  // Taken as a raw value so that its number type can be tested below: a negative or fractional
  // size is refused rather than converted.
  const Json size = read.value("sizeBytes");
  // The fields are read first and checked together here; the library text is interpreted only
  // after that.
  if (!read.ok()) return Failure{read.error()};
  if (!size.is_number_unsigned()) return Failure{"invalid type for field `sizeBytes`: expected an unsigned integer"};
  item.sizeBytes = size.get<std::uint64_t>();
  const auto target = import_target_from_text(library);
  if (!target)
    return Failure{"unknown variant `" + library +
                   "` for field `library`: expected `mockups`, `designs` or `mockup-images`"};
  item.library = *target;
  return item;
}

// The library root has to exist already, since planning creates nothing. A bad source does not
// fail the call: it ends up in the plan's refusals, and the others are still planned.
Outcome<LibraryImportPlanDto> prepare_library_import(const std::string& library_root,
                                                     const std::vector<std::string>& sources,
                                                     std::optional<ImportTarget> image_destination) {
  std::error_code error;
  const fs::file_status status = fs::status(library_root, error);
  if (error || !fs::exists(status)) return Failure{"Library root does not exist"};
  if (!fs::is_directory(status)) return Failure{"Library root is not a directory"};
  auto root = canonical_path(library_root);
  if (!root) return Failure{root.error()};
  Planner planner(root.value(), image_destination);
  for (const auto& source : sources) planner.add_source(source);
  return planner.take();
}

// Treats the item as plain input, because it may have been through JSON and the disk may have
// changed since planning. The type is tested on the resolved source's real name; item.name and
// item.sizeBytes are not used.
Outcome<std::string> import_library_item(const std::string& library_root, const LibraryImportItemDto& item) {
  std::error_code error;
  if (fs::exists(library_root, error) && !fs::is_directory(library_root, error))
    return Failure{"Library root is not a directory"};
  if (auto made = create_folders(library_root); !made) return Failure{made.error()};
  auto root = canonical_path(library_root);
  if (!root) return Failure{root.error()};
  auto source = canonical_path(item.sourcePath);
  if (!source) return Failure{source.error()};
  if (!fs::is_regular_file(source.value(), error)) return Failure{"Import source is not a file"};

  const std::string name = source.value().filename().native();
  switch (item.library) {
    case ImportTarget::Mockups:
      if (!is_mockup_file_name(name)) return Failure{"Import source is not a PSD mockup"};
      break;
    case ImportTarget::Designs:
      if (!is_design_file_name(name)) return Failure{"Import source is not a design image"};
      break;
    case ImportTarget::MockupImages:
      if (!is_design_file_name(name)) return Failure{"Import source is not a mockup image"};
      break;
  }
  // The item's own library serves as the destination, so a design may be copied to the mockup
  // images, but not a file that is already there.
  if (refused_as_inside(source.value(), root.value(), item.library))
    return Failure{"Import source is already inside the library root"};
  // The backslash is refused separately because the subfolder parser treats it as a separator, and
  // a set name must stay a single folder.
  if (!is_plain_component(item.destinationSetName) || item.destinationSetName.find('\\') != std::string::npos)
    return Failure{"Import destination set name is unsafe"};
  const auto subfolder = safe_subfolder(item.destinationSubfolder);
  if (!subfolder) return Failure{"Import destination subfolder is unsafe"};

  fs::path folder = root.value() / std::string(import_target_folder(item.library)) / item.destinationSetName;
  if (!subfolder->empty()) folder /= *subfolder;
  // Nothing is created or written through a link that leads out of the
  // library: the nearest existing folder is resolved first, the new one after.
  fs::path existing = folder;
  // Climbs to the nearest entry that exists. For a new "set/a/b" under an existing library folder
  // it stops at that folder; the last condition ends the climb at the file system root.
  while (!something_exists(existing) && existing.has_parent_path() && existing != existing.parent_path())
    existing = existing.parent_path();
  if (auto resolved = canonical_path(existing); !resolved || !path_inside(resolved.value(), root.value()))
    return Failure{"Import destination escapes the library root"};
  if (auto made = create_folders(folder); !made) return Failure{made.error()};
  // Checked again once the folder exists, because the path may have changed between the first
  // check and the creation. A path that cannot be resolved counts as an escape.
  if (auto resolved = canonical_path(folder); !resolved || !path_inside(resolved.value(), root.value()))
    return Failure{"Import destination escapes the library root"};
  // An existing file of the same name is kept, and the new one gets a numbered name. The copy
  // itself still fails if the chosen name is taken in the meantime.
  const fs::path target = first_free_name(folder / file_name(source.value()));
  if (auto copied = copy_regular_file(source.value(), target); !copied) return Failure{copied.error()};
  return path_text(target);
}

// Copies every regular file of the source tree, not just PSDs; the file types matter only for the
// list returned at the end. The mockups folder is created if needed, and it has to exist before it
// can be resolved for the two containment tests.
Outcome<FileSetDto> import_template_set(const std::string& mockups_folder, const std::string& source) {
  std::error_code error;
  if (fs::exists(mockups_folder, error) && !fs::is_directory(mockups_folder, error))
    return Failure{"Library root is not a directory"};
  if (auto made = create_folders(mockups_folder); !made) return Failure{made.error()};
  const fs::file_status status = fs::status(source, error);
  if (error || !fs::exists(status)) return Failure{"Import source does not exist"};
  if (!fs::is_directory(status)) return Failure{"Import source is not a directory"};
  auto folder = canonical_path(mockups_folder);
  if (!folder) return Failure{folder.error()};
  auto from = canonical_path(source);
  if (!from) return Failure{from.error()};
  if (path_inside(from.value(), folder.value())) return Failure{"Import source is already inside the library root"};
  // A source holding the library would be copied into itself.
  if (path_inside(folder.value(), from.value())) return Failure{"Import source contains the library root"};

  const std::string raw_name = from.value().filename().native();
  const bool usable = !raw_name.empty() && is_valid_utf8(raw_name);
  const std::string base = usable ? raw_name : "Untitled";
  fs::path destination = folder.value() / base;
  // A taken "Shirts" leads to "Shirts-2", then "Shirts-3". A source without a usable name starts
  // as "Untitled" and continues with "template-set-2".
  for (unsigned long long n = 2; something_exists(destination); ++n)
    destination = folder.value() / ((usable ? raw_name : std::string("template-set")) + "-" + std::to_string(n));

  if (auto copied = copy_tree(from.value(), destination); !copied) return Failure{copied.error()};
  // Lists the new folder rather than the source, so the returned files are the copies.
  auto files = list_psd_files(destination.string());
  if (!files) return Failure{files.error()};
  return FileSetDto{path_text(destination), file_name(destination), std::move(files.value())};
}

Outcome<std::string> store_mockup_image_bytes(const std::string& library_root, const std::string& name,
                                              std::string_view bytes) {
  // The name becomes a path component below, so separators and ".." must be ruled out before any
  // folder is created.
  if (!is_plain_component(name)) return Failure{"Import destination set name is unsafe"};
  if (!is_design_file_name(name)) return Failure{"Not a supported mockup image"};
  if (auto made = create_library_folders(library_root); !made) return Failure{made.error()};
  const fs::path folder = fs::path(library_root) / std::string(kMockupImagesFolder) / "Imported";
  if (auto made = create_folders(folder); !made) return Failure{made.error()};
  // O_EXCL: a file that appears after the free name was chosen is never replaced.
  for (;;) {
    // Chosen anew on each round, so a name lost to another writer is passed over on the next try.
    const fs::path target = first_free_name(folder / name);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Another file took the name between the choice and the open; other errors end the call.
      if (errno == EEXIST) continue;
      return Failure{std::strerror(errno)};
    }
    std::string_view rest = bytes;
    // write may accept fewer bytes than asked, so the part already written is cut off and the rest
    // is tried again. Empty input skips the loop and leaves an empty file.
    while (!rest.empty()) {
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0) {
        // A signal interrupted the call before any byte was written, so the same range is simply
        // retried.
        if (errno == EINTR) continue;
        // Saved first, because close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return Failure{std::strerror(code)};
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // Some file systems report a failed write only at close, so success is not claimed before
    // close has returned.
    if (::close(fd) != 0) return Failure{std::strerror(errno)};
    return path_text(target);
  }
}

}  // namespace quillmere
