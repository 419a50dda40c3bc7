#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmere::launch {

// "Render with <collection>" from the file manager: one selected item.
struct RunCollection {
  std::string collection_id;
  std::string input_path;
  bool operator==(const RunCollection&) const = default;
};

// "Add to library" from the file manager: one selected item for a section.
struct AddToLibrary {
  std::string target;  // "mockup-psds", "mockup-images" or "design-images"
  std::string input_path;
  bool operator==(const AddToLibrary&) const = default;
};

// A lettered set ("A" to "D") from the actions of earlier versions; such a
// job only ever becomes an error telling the user to refresh the menu.
struct RunSlot {
  std::string slot;  // upper-cased
  bool operator==(const RunSlot&) const = default;
};

// A job file written by the command-line tool.
struct RunJob {
  std::string job_file;
  bool operator==(const RunJob&) const = default;
};

using LaunchJob = std::variant<RunCollection, AddToLibrary, RunSlot, RunJob>;

// What a command line names, before any file is read.
struct LaunchArgs {
  std::vector<std::string> open_paths;  // each argument after an "--open", in order
  std::vector<LaunchJob> jobs;          // in command-line order
  bool operator==(const LaunchArgs&) const = default;
};

// True for "mockup-psds", "mockup-images" and "design-images".
bool is_library_target(std::string_view target);

// Reads the arguments after the first `skip` ones (the program path at
// start-up) in two independent passes.
//
// Open paths: "--open" followed by any argument adds that argument; both are
// passed over.
//
// Jobs, each flag compared whole and case-sensitively, with n the number of
// arguments read and i the flag's index:
//   "--run-job" P                  when i+1 < n
//   "--run-slot" S <unused>        when i+2 < n; S upper-cased (ASCII)
//   "--run-collection" ID P        when i+2 < n and ID is 1 to 64 of A-Z a-z 0-9 - _
//   "--add-to-library" TARGET P    when i+2 < n and TARGET is a library target
// A flag whose condition fails is passed over alone and what follows it is
// read as ordinary arguments; any other argument is passed over.
LaunchArgs parse_launch_args(const std::vector<std::string>& args, std::size_t skip);

}  // namespace quillmere::launch
