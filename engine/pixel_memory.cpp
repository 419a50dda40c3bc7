#include "engine/pixel_memory.hpp"

#include <mutex>
#include <new>
#include <vector>

namespace quillmere::engine {
namespace {

// Large pixel blocks are kept for reuse after they are freed: a batch
// renders one template after another, and a block that was already
// written to costs no page faults the next time. The cache is bounded.
constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr std::size_t kCacheLimit = std::size_t{768} << 20;

struct Block {
  void* memory;
  std::size_t bytes;
};

struct BlockCache {
  std::mutex lock;
  std::vector<Block> blocks;
  std::size_t cached = 0;
};

BlockCache& cache() {
  static BlockCache* instance = new BlockCache;  // lives to the end of the process
  return *instance;
}

}  // namespace

void* allocate_pixel_memory(std::size_t bytes) {
  if (bytes >= kLarge) {
    BlockCache& blocks = cache();
    std::lock_guard guard(blocks.lock);
    // The smallest cached block that fits, if it is not much too large.
    std::size_t best = blocks.blocks.size();
    for (std::size_t i = 0; i < blocks.blocks.size(); ++i) {
      const std::size_t size = blocks.blocks[i].bytes;
      if (size >= bytes && size <= bytes + bytes / 4 && (best == blocks.blocks.size() || size < blocks.blocks[best].bytes))
        best = i;
    }
    if (best < blocks.blocks.size()) {
      void* memory = blocks.blocks[best].memory;
      blocks.cached -= blocks.blocks[best].bytes;
      blocks.blocks.erase(blocks.blocks.begin() + static_cast<std::ptrdiff_t>(best));
      return memory;
    }
  }
  return ::operator new(bytes);
}

void free_pixel_memory(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes >= kLarge) {
    BlockCache& blocks = cache();
    std::lock_guard guard(blocks.lock);
    // Oldest blocks make room for newer ones.
    while (!blocks.blocks.empty() && blocks.cached + bytes > kCacheLimit) {
      ::operator delete(blocks.blocks.front().memory);
      blocks.cached -= blocks.blocks.front().bytes;
      blocks.blocks.erase(blocks.blocks.begin());
    }
    if (bytes <= kCacheLimit) {
      try {
        blocks.blocks.push_back({memory, bytes});
        blocks.cached += bytes;
        return;
      } catch (...) {
      }
    }
  }
  ::operator delete(memory);
}

}  // namespace quillmere::engine
