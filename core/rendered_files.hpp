#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/outcome.hpp"
#include "core/poisonable_mutex.hpp"

namespace quillmere {

// Held for the whole of every rendered-file write, so that two renders
// finishing together never pick the same free name.
extern PoisonableMutex WRITE_LOCK;

// The binary body of a framed write: a little-endian u32 header length H,
// H bytes of JSON {"outputRoot","relativePath"}, then the file's bytes.
struct RenderedFileFrame {
  std::string outputRoot;
  std::string relativePath;
  std::string_view payload;  // points into the body
};

Outcome<RenderedFileFrame> decode_rendered_frame(std::string_view body);

// Writes rendered bytes under an output root, never replacing a file:
// checks that the relative path stays inside the root (also through links),
// picks "-2", "-3" ... when the name is taken, writes a ".partial" temporary
// file beside the target, flushes it to stable storage and publishes it with
// an atomic rename that fails rather than replace anything. Returns the path
// text of the file written.
Outcome<std::string> write_rendered_bytes(const std::string& output_root, const std::string& relative_path,
                                          std::string_view bytes);

// Removes one rendered file that lies inside the output root.
Outcome<void> delete_rendered_file(const std::string& output_root, const std::string& path);

// Writes a file that must not exist yet: whole (flushed, then linked under
// its name) or not at all, never replacing one; "Output target already
// exists" when the name is taken.
Outcome<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

// Writes a file at a path the user chose in a save dialog, replacing it.
Outcome<std::string> write_file_at_path(const std::string& path, std::string_view bytes);

}  // namespace quillmere
