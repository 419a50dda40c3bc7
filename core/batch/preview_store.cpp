/*
 * Keeps previews in a map that one mutex guards, taken by each method here for its whole body. The
 * counter behind the ids only goes up, so a released id is not handed out again and a late get
 * finds nothing.
 */
#include "core/batch/preview_store.hpp"

namespace quillmere::batch {

std::string PreviewStore::put(const std::string& window, ImageBytes bytes, std::string mime_type) {
  std::lock_guard guard(lock_);
  std::string id = "p" + std::to_string(next_++);
  entries_.emplace(id, Entry{window, Preview{std::move(bytes), std::move(mime_type)}});
  return id;
}

std::optional<PreviewStore::Preview> PreviewStore::get(const std::string& id) const {
  std::lock_guard guard(lock_);
  const auto found = entries_.find(id);
  if (found == entries_.end()) return std::nullopt;
  // The copy shares the image bytes, which therefore outlive a release during use.
  return found->second.preview;
}

void PreviewStore::release(const std::string& id) {
  std::lock_guard guard(lock_);
  entries_.erase(id);
}

void PreviewStore::release_window(const std::string& window) {
  std::lock_guard guard(lock_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.window == window; });
}

std::size_t PreviewStore::size() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

}  // namespace quillmere::batch
