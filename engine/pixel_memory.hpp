#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quillmere::engine {

// Freed large pixel blocks (1 MiB and up), kept up to a bound and handed out
// again, so the rasters of the next render reuse memory that is already
// mapped instead of faulting in fresh pages. Owned by an engine context;
// a thread uses it while it is bound (PixelMemoryScope), and every engine
// thread of the context is bound to its context's memory.
class PixelMemory {
 public:
  explicit PixelMemory(std::size_t limit_bytes = std::size_t{768} << 20) : limit_(limit_bytes) {}
  ~PixelMemory();
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;

  // A cached block of at least `bytes` (and not much more), or null.
  void* take(std::size_t bytes);
  // Keeps the block (evicting the oldest ones beyond the limit), or frees it.
  void give(void* memory, std::size_t bytes) noexcept;
  std::size_t cached_bytes();

 private:
  struct Block {
    void* memory;
    std::size_t bytes;
  };
  std::mutex lock_;
  std::vector<Block> blocks_;
  std::size_t cached_ = 0, limit_;
};

// Binds a pixel memory to the calling thread for the scope's lifetime (the
// previous binding comes back after). Unbound threads allocate and free
// plainly.
class PixelMemoryScope {
 public:
  explicit PixelMemoryScope(PixelMemory* memory) noexcept;
  ~PixelMemoryScope();
  PixelMemoryScope(const PixelMemoryScope&) = delete;
  PixelMemoryScope& operator=(const PixelMemoryScope&) = delete;

 private:
  PixelMemory* previous_;
};

// Memory for pixel buffers: from the bound pixel memory when the thread has
// one, else plain.
void* allocate_pixel_memory(std::size_t bytes);
void free_pixel_memory(void* memory, std::size_t bytes) noexcept;

// An allocator that leaves new bytes uninitialised (decoders write every
// byte, so zero-filling first would only cost a pass) and takes large
// blocks from allocate_pixel_memory.
template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(allocate_pixel_memory(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_pixel_memory(p, n * sizeof(T)); }

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};

using PixelBytes = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

}  // namespace quillmere::engine
