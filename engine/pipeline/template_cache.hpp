#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/pipeline/prepared_template.hpp"

namespace quillmere::engine {

// Prepared templates kept for reuse within one process, bounded by the bytes
// they hold (least recently used go first). An entry is known by the
// template's path, size and modification time, so a file changed on disk is
// prepared again. Several threads asking for the same template wait for one
// preparation. Owned by its caller (a batch, the render service); entries
// handed out stay alive while used, even once evicted.
class TemplateCache {
 public:
  // `name` is the name the scan reports; the same file under another name
  // is prepared again.
  struct Key {
    std::string path, name;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Key&) const = default;
  };

  explicit TemplateCache(std::size_t limit_bytes = std::size_t{1} << 30) : limit_(limit_bytes) {}

  // The cached template, or one prepared from `read_bytes()` (called only on
  // a miss). A preparation that fails is not kept: the error reaches every
  // caller waiting for it, and the next call tries again.
  std::shared_ptr<const PreparedTemplate> get(const Key& key,
                                              const std::function<std::vector<std::uint8_t>()>& read_bytes,
                                              const Executor& executor);

  struct Counts {
    std::size_t hits = 0, misses = 0;
    std::size_t bytes = 0;  // held by the prepared templates now
  };
  Counts counts();

 private:
  struct Entry {
    Key key;
    std::shared_future<std::shared_ptr<const PreparedTemplate>> prepared;
    std::size_t bytes = 0;  // 0 until prepared
  };
  void evict_beyond_limit();  // with mutex_ held

  std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::size_t limit_, cached_ = 0;
  Counts counts_;
};

}  // namespace quillmere::engine
