#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::batch {

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Rendered images waiting in memory to be looked at before they are
// written: the interface shows them under a preview address, the bridge
// answers that address from here. Entries belong to a window and go when
// the window releases them, when the file is on disk, or when dropped.
class PreviewStore {
 public:
  struct Preview {
    ImageBytes bytes;
    std::string mimeType;
  };

  // Keeps the image (shared, not copied) and returns its id.
  std::string put(const std::string& window, ImageBytes bytes, std::string mime_type);
  std::optional<Preview> get(const std::string& id) const;
  void release(const std::string& id);
  void release_window(const std::string& window);
  std::size_t size() const;

  // The address under which the bridge serves a preview.
  static std::string url_of(const std::string& id) { return "/previews/" + id; }

 private:
  struct Entry {
    std::string window;
    Preview preview;
  };
  mutable std::mutex lock_;
  std::map<std::string, Entry> entries_;
  std::uint64_t next_ = 1;
};

}  // namespace quillmere::batch
