#include "engine/pixel_memory.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "engine/pixel_budget.hpp"

namespace quillmere::engine {
namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

thread_local PixelMemory* bound_memory = nullptr;

// Large blocks are aligned to huge pages and asked to be backed by them: a
// 48 MB document raster then faults in 24 pages instead of 12,000, and page
// faults are a large share of a render in a fresh process. Every large
// block comes from here and goes back through free_block, whichever path
// (cache or not) it takes.
void* allocate_block(std::size_t bytes) {
  if (bytes < kLarge) return ::operator new(bytes);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (!memory) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(memory, rounded, MADV_HUGEPAGE);  // advice only: nothing to do when refused
#endif
  return memory;
}

void free_block(void* memory, std::size_t bytes) noexcept {
  if (bytes < kLarge)
    ::operator delete(memory);
  else
    std::free(memory);
}

}  // namespace

PixelMemory::~PixelMemory() {
  for (const Block& block : blocks_) free_block(block.memory, block.bytes);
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
  if (bytes > limit_) return free_block(memory, bytes);
  std::lock_guard guard(lock_);
  // Oldest blocks make room for newer ones.
  while (!blocks_.empty() && cached_ + bytes > limit_) {
    free_block(blocks_.front().memory, blocks_.front().bytes);
    cached_ -= blocks_.front().bytes;
    blocks_.erase(blocks_.begin());
  }
  try {
    blocks_.push_back({memory, bytes});
    cached_ += bytes;
    return;
  } catch (...) {
  }
  free_block(memory, bytes);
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

// Blocks move freely between memories and plain frees: every large block
// comes from allocate_block, and a cached block handed out for a request is
// never smaller than it, so it goes back as a large block too.
//
// The operation's budget is charged before a block is taken or allocated, so
// a buffer over the budget never exists.
void* allocate_pixel_memory(std::size_t bytes) {
  PixelBudget* budget = detail::charge_bound_budget(bytes);
  void* memory = nullptr;
  try {
    if (bytes >= kLarge && bound_memory) memory = bound_memory->take(bytes);
    if (!memory) memory = allocate_block(bytes);
  } catch (...) {
    if (budget) budget->release(bytes);
    throw;
  }
  if (budget) detail::record_charged_block(budget, memory, bytes);
  return memory;
}

void free_pixel_memory(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  detail::release_charged_block(memory);
  if (bytes >= kLarge && bound_memory) return bound_memory->give(memory, bytes);
  free_block(memory, bytes);
}

}  // namespace quillmere::engine
