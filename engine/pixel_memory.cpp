#include "engine/pixel_memory.hpp"

#include <new>

namespace quillmere::engine {
namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;

thread_local PixelMemory* bound_memory = nullptr;

}  // namespace

PixelMemory::~PixelMemory() {
  for (const Block& block : blocks_) ::operator delete(block.memory);
}

void* PixelMemory::take(std::size_t bytes) {
  std::lock_guard guard(lock_);
  // The smallest cached block that fits, if it is not much too large.
  std::size_t best = blocks_.size();
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const std::size_t size = blocks_[i].bytes;
    if (size >= bytes && size <= bytes + bytes / 4 && (best == blocks_.size() || size < blocks_[best].bytes)) best = i;
  }
  if (best == blocks_.size()) return nullptr;
  void* memory = blocks_[best].memory;
  cached_ -= blocks_[best].bytes;
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
  return memory;
}

void PixelMemory::give(void* memory, std::size_t bytes) noexcept {
  if (bytes > limit_) return ::operator delete(memory);
  std::lock_guard guard(lock_);
  // Oldest blocks make room for newer ones.
  while (!blocks_.empty() && cached_ + bytes > limit_) {
    ::operator delete(blocks_.front().memory);
    cached_ -= blocks_.front().bytes;
    blocks_.erase(blocks_.begin());
  }
  try {
    blocks_.push_back({memory, bytes});
    cached_ += bytes;
    return;
  } catch (...) {
  }
  ::operator delete(memory);
}

std::size_t PixelMemory::cached_bytes() {
  std::lock_guard guard(lock_);
  return cached_;
}

PixelMemoryScope::PixelMemoryScope(PixelMemory* memory) noexcept : previous_(bound_memory) {
  bound_memory = memory;
}

PixelMemoryScope::~PixelMemoryScope() {
  bound_memory = previous_;
}

// Blocks move freely between memories and plain frees: every block comes
// from ::operator new.
void* allocate_pixel_memory(std::size_t bytes) {
  if (bytes >= kLarge && bound_memory)
    if (void* memory = bound_memory->take(bytes)) return memory;
  return ::operator new(bytes);
}

void free_pixel_memory(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes >= kLarge && bound_memory) return bound_memory->give(memory, bytes);
  ::operator delete(memory);
}

}  // namespace quillmere::engine
