/*
 * Shares one prepared template among the threads that ask for it. A miss puts an entry holding an
 * unfinished future into the list, prepares with the mutex released, then fulfils the future and
 * charges the entry's bytes, which may evict others. A hit waits on that future, also outside the
 * mutex. The list, the byte total and the counts are touched only under the mutex.
 */
#include "engine/pipeline/template_cache.hpp"

#include <algorithm>

namespace quillmere::engine {

std::shared_ptr<const PreparedTemplate> TemplateCache::get(const Key& key,
                                                           const std::function<std::vector<std::uint8_t>()>& read_bytes,
                                                           const Executor& executor) {
  for (;;) {
    std::shared_future<std::shared_ptr<const PreparedTemplate>> waiting;
    std::promise<std::shared_ptr<const PreparedTemplate>> mine;
    {
      std::lock_guard lock(mutex_);
      // Matches on path alone so that an entry with an outdated size, time or name is found and
      // replaced, leaving one entry per path.
      const auto found =
          std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key.path == key.path; });
      if (found != entries_.end() && found->key == key) {
        entries_.splice(entries_.begin(), entries_, found);
        ++counts_.hits;
        waiting = found->prepared;
      } else {
        if (found != entries_.end()) {  // the file changed on disk
          // Zero if that entry is still being prepared; its waiters hold their own copy of the
          // future and still get its result.
          cached_ -= found->bytes;
          entries_.erase(found);
        }
        ++counts_.misses;
        // Must be listed before the mutex is released, or a second caller with the same key would
        // prepare the template too.
        entries_.push_front({key, mine.get_future().share(), 0});
      }
    }
    if (waiting.valid()) {
      try {
        return waiting.get();
      } catch (const CancelledError&) {
        // Another caller's preparation was cancelled, not ours: try again.
        executor.check_cancelled();
        continue;
      }
    }

    std::shared_ptr<const PreparedTemplate> prepared;
    try {
      prepared = prepare_template(read_bytes(), key.path, key.name, executor);
    } catch (...) {
      mine.set_exception(std::current_exception());
      std::lock_guard lock(mutex_);
      const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
      if (entry != entries_.end() && entry->bytes == 0) entries_.erase(entry);
      throw;
    }
    mine.set_value(prepared);
    std::lock_guard lock(mutex_);
    // Searched afresh because the entry may have been replaced while the mutex was free; a nonzero
    // size means it is already charged.
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (entry != entries_.end() && entry->bytes == 0) {
      // At least 1, since 0 marks an entry still in preparation, which eviction passes over.
      entry->bytes = std::max<std::size_t>(1, prepared->memory_bytes());
      cached_ += entry->bytes;
      evict_beyond_limit();
    }
    return prepared;
  }
}

void TemplateCache::evict_beyond_limit() {
  // The newest entry stays even when it alone is over the limit: the batch
  // that asked for it is about to use it again.
  while (cached_ > limit_ && entries_.size() > 1) {
    // With a limit of 100 and sizes 60, 0, 50 from newest to oldest, the 50 goes and the loop ends
    // at 60.
    auto oldest = std::prev(entries_.end());
    while (oldest != entries_.begin() && oldest->bytes == 0) --oldest;  // still being prepared
    if (oldest == entries_.begin()) break;
    cached_ -= oldest->bytes;
    entries_.erase(oldest);
  }
}

TemplateCache::Counts TemplateCache::counts() {
  std::lock_guard lock(mutex_);
  Counts counts = counts_;
  counts.bytes = cached_;
  return counts;
}

}  // namespace quillmere::engine
