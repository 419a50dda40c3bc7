#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace quillmere::engine {

// Memory for pixel buffers. Large blocks (1 MiB and up) are kept in a
// bounded cache when freed and handed out again, so the rasters of the next
// template in a batch reuse memory that is already mapped instead of
// faulting in fresh pages.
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
