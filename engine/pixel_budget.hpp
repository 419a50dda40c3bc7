#pragma once

#include <cstdint>
#include <optional>

namespace quillmere::engine {

// The most pixel memory one engine operation (a read, a composite, a render,
// a thumbnail) may hold at once.
inline constexpr std::uint64_t kPixelBudgetBytes = std::uint64_t{2} << 30;

// The bound on the pixel memory an operation holds. Every pixel buffer
// (PixelBytes: rasters, planes, masks, encoder scratch) allocated by a thread
// bound to a budget is charged to it *before* it is allocated and given back
// when it is freed, whichever thread frees it; a charge that would pass the
// limit throws EngineError("Exceeded memory limit") and allocates nothing.
// Buffers that outlive their budget are simply no longer counted.
namespace detail {
void release_charged_block(const void* memory) noexcept;
}

class PixelBudget {
 public:
  explicit PixelBudget(std::uint64_t limit_bytes = kPixelBudgetBytes) noexcept : limit_(limit_bytes) {}
  ~PixelBudget();
  PixelBudget(const PixelBudget&) = delete;
  PixelBudget& operator=(const PixelBudget&) = delete;

  // Counts `bytes` as held until release; throws "Exceeded memory limit"
  // (counting nothing) when the total would pass the limit.
  void charge(std::uint64_t bytes);
  void release(std::uint64_t bytes) noexcept;
  // Throws "Exceeded memory limit" unless `bytes` more would fit; counts nothing.
  void require_room(std::uint64_t bytes) const;

  std::uint64_t limit() const noexcept { return limit_; }
  std::uint64_t charged() const noexcept;
  // The most that was charged at once.
  std::uint64_t peak() const noexcept;

 private:
  friend void detail::release_charged_block(const void* memory) noexcept;
  std::uint64_t limit_;
  std::uint64_t charged_ = 0, peak_ = 0;
};

// Binds a budget to the calling thread for the scope's lifetime (the previous
// binding comes back after). Null unbinds: nothing is charged.
class PixelBudgetScope {
 public:
  explicit PixelBudgetScope(PixelBudget* budget) noexcept;
  ~PixelBudgetScope();
  PixelBudgetScope(const PixelBudgetScope&) = delete;
  PixelBudgetScope& operator=(const PixelBudgetScope&) = delete;

 private:
  PixelBudget* previous_;
};

// The budget bound to the calling thread, or null.
PixelBudget* bound_pixel_budget() noexcept;

// What each engine entry point holds for its duration: the budget of the
// operation it runs in when its thread has one, else a fresh default one,
// so that a read, a composite and an encode made for one render share one
// bound.
class OperationBudget {
 public:
  OperationBudget();
  OperationBudget(const OperationBudget&) = delete;
  OperationBudget& operator=(const OperationBudget&) = delete;
  PixelBudget& budget() noexcept { return *budget_; }

 private:
  std::optional<PixelBudget> own_;
  std::optional<PixelBudgetScope> scope_;
  PixelBudget* budget_;
};

namespace detail {
// The allocation path of pixel memory (pixel_memory.cpp): charges the bound
// budget before a block exists, then records which budget the block is
// charged to; the free gives the charge back to that budget.
PixelBudget* charge_bound_budget(std::uint64_t bytes);
void record_charged_block(PixelBudget* budget, const void* memory, std::uint64_t bytes) noexcept;
void release_charged_block(const void* memory) noexcept;
}  // namespace detail

}  // namespace quillmere::engine
