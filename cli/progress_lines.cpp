/*
 * Tails a growing file: each call reopens it, reads on from the byte offset where the last call
 * stopped, and cuts the gathered text into lines, keeping an unfinished tail for the next call.
 */
#include "cli/progress_lines.hpp"

#include <fstream>

namespace quillmere::cli {

std::vector<std::string> ProgressLineReader::read_new_lines() {
  std::vector<std::string> lines;
  std::ifstream file(path_, std::ios::binary);
  if (!file) return lines;
  file.seekg(static_cast<std::streamoff>(offset_));
  char buffer[8192];
  // A short last read sets the fail state, so gcount() is checked too, or its bytes would be lost.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    const auto got = static_cast<std::size_t>(file.gcount());
    offset_ += got;
    partial_.append(buffer, got);
  }
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = partial_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  partial_.erase(0, start);
  return lines;
}

}  // namespace quillmere::cli
