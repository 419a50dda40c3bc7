/*
 * Unpacks an archive with the system tar into a time-stamped staging folder inside the prefix,
 * checks that the application binary is there, then renames each top-level entry into place. An
 * installed entry is first renamed to a sibling carrying the same stamp, so a later failure can be
 * undone by renaming it back. The old copies are deleted only after the last swap has succeeded.
 */
#include "core/update/update_install.hpp"

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "core/child_process.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere::update {
namespace fs = std::filesystem;
namespace {

struct Swap {
  fs::path installed;
  fs::path previous;
  bool had_previous;
};

// Undoes finished swaps, newest first. The new entry must be removed before the rename, because a
// rename cannot replace a folder that has contents. Errors are dropped, since the caller already
// has a first error to report.
void put_back(const std::vector<Swap>& swaps) {
  for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) {
    std::error_code ignored;
    fs::remove_all(it->installed, ignored);
    if (it->had_previous) fs::rename(it->previous, it->installed, ignored);
  }
}

}  // namespace

Outcome<void> install_archive(const fs::path& archive, const fs::path& prefix) {
  const auto stamp = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  const fs::path staging = prefix / (".update-" + stamp);
  const auto refuse = [&](const std::string& reason) {
    return Failure{"Cannot install the update into '" + path_text(prefix) + "': " + reason};
  };
  if (auto made = create_folders(staging); !made) return refuse(made.error());
  // Removes staging on every later return; after a successful install it only holds what the
  // renames left, an empty folder.
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{staging};

  auto unpacked = run_child({"tar", "-xzf", path_text(archive), "-C", path_text(staging), "--no-same-owner"},
                            std::chrono::minutes(5));
  if (!unpacked) return Failure{"Cannot unpack the update: " + unpacked.error()};
  if (!unpacked.value().finished || unpacked.value().status != 0)
    return Failure{"Cannot unpack the update: " + trim_white_space(unpacked.value().stderr_text)};
  std::error_code error;
  if (!fs::is_regular_file(staging / "bin" / "quillmere-desktop", error))
    return Failure{"The update does not hold the application."};

  // Names are collected before anything moves, because renaming entries out of a folder while
  // iterating over it may or may not show in the iteration.
  std::vector<fs::path> parts;
  for (const auto& entry : fs::directory_iterator(staging, error)) parts.push_back(entry.path().filename());
  if (error) return refuse(error_text(error));

  std::vector<Swap> swaps;
  for (const auto& part : parts) {
    Swap swap{prefix / part, prefix / (part.string() + ".previous-" + stamp), false};
    swap.had_previous = fs::exists(swap.installed, error);
    if (swap.had_previous) fs::rename(swap.installed, swap.previous, error);
    if (!error) fs::rename(staging / part, swap.installed, error);
    if (error) {
      // The failing part is not in `swaps` yet, so its old copy is restored here and put_back
      // handles the earlier ones.
      if (swap.had_previous) {
        std::error_code ignored;
        fs::rename(swap.previous, swap.installed, ignored);
      }
      put_back(swaps);
      return refuse(error_text(error));
    }
    swaps.push_back(swap);
  }
  for (const auto& swap : swaps) {
    std::error_code ignored;
    if (swap.had_previous) fs::remove_all(swap.previous, ignored);
  }
  return {};
}

}  // namespace quillmere::update
