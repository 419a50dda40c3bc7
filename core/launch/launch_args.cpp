/*
 * Reads a command line twice over the same arguments, once for paths to open and once for jobs.
 * The passes share no position, so an argument taken as a value in one can still be a flag in the
 * other. Nothing is reported for a flag that lacks its values; the scan moves on.
 */
#include "core/launch/launch_args.hpp"

#include <algorithm>

#include "core/collections/collection_id.hpp"

namespace quillmere::launch {
namespace {

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::vector<std::string> open_paths_of(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--open" && i + 1 < args.size()) {
      paths.push_back(args[i + 1]);
      // Steps over the value, so in "--open --open /b" the second "--open" is a path and "/b" is
      // passed over.
      ++i;
    }
  }
  return paths;
}

std::vector<LaunchJob> jobs_of(const std::vector<std::string>& args) {
  std::vector<LaunchJob> jobs;
  const std::size_t n = args.size();
  std::size_t i = 0;
  while (i < n) {
    const std::string& arg = args[i];
    if (arg == "--run-job" && i + 1 < n) {
      jobs.push_back(RunJob{args[i + 1]});
      i += 2;
    } else if (arg == "--run-slot" && i + 2 < n) {
      jobs.push_back(RunSlot{ascii_upper(args[i + 1])});
      // The third argument is consumed unread, so a flag in that place does not start a job.
      i += 3;
    } else if (arg == "--run-collection" && i + 2 < n && collections::is_valid_collection_id(args[i + 1])) {
      jobs.push_back(RunCollection{args[i + 1], args[i + 2]});
      i += 3;
    } else if (arg == "--add-to-library" && i + 2 < n && is_library_target(args[i + 1])) {
      jobs.push_back(AddToLibrary{args[i + 1], args[i + 2]});
      i += 3;
    } else {
      ++i;
    }
  }
  return jobs;
}

}  // namespace

bool is_library_target(std::string_view target) {
  return target == "mockup-psds" || target == "mockup-images" || target == "design-images";
}

LaunchArgs parse_launch_args(const std::vector<std::string>& args, std::size_t skip) {
  // The clamp keeps the iterator in range: skipping 5 of 1 argument leaves an empty list.
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(std::min(skip, args.size())),
                                      args.end());
  return LaunchArgs{open_paths_of(rest), jobs_of(rest)};
}

}  // namespace quillmere::launch
