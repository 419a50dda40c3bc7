#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::cli {

// Reads a progress file that another process appends to, handing out only
// complete lines: a line still being written stays back until its line feed
// arrives. A carriage return before the line feed is dropped. A file that
// does not exist yet reads as no lines.
class ProgressLineReader {
 public:
  explicit ProgressLineReader(std::filesystem::path path) : path_(std::move(path)) {}

  // The lines completed since the last call, in order.
  std::vector<std::string> read_new_lines();

 private:
  std::filesystem::path path_;
  std::uint64_t offset_ = 0;
  std::string partial_;
};

}  // namespace quillmere::cli
