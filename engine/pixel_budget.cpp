#include "engine/pixel_budget.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

thread_local PixelBudget* bound_budget = nullptr;

// Which budget each charged block is charged to, so that a block freed on
// another thread, or after its operation ended, gives back the right charge.
// One lock for the table and every budget's count: it is taken once per
// buffer, never per pixel.
struct ChargedBlock {
  PixelBudget* budget;
  std::uint64_t bytes;
};
std::mutex table_lock;
std::unordered_map<const void*, ChargedBlock>& charged_blocks() {
  static auto* table = new std::unordered_map<const void*, ChargedBlock>();  // outlives every static destructor
  return *table;
}
// Whether any block is recorded: frees skip the lock while none is.
std::atomic<std::size_t> recorded{0};

constexpr const char* kExceeded = "Exceeded memory limit";

}  // namespace

PixelBudget::~PixelBudget() {
  std::lock_guard guard(table_lock);
  auto& table = charged_blocks();
  for (auto it = table.begin(); it != table.end();) {
    if (it->second.budget == this) {
      it = table.erase(it);
      recorded.fetch_sub(1, std::memory_order_relaxed);
    } else {
      ++it;
    }
  }
}

void PixelBudget::charge(std::uint64_t bytes) {
  std::lock_guard guard(table_lock);
  if (bytes > limit_ || charged_ > limit_ - bytes) throw EngineError(kExceeded);
  charged_ += bytes;
  peak_ = std::max(peak_, charged_);
}

void PixelBudget::release(std::uint64_t bytes) noexcept {
  std::lock_guard guard(table_lock);
  charged_ -= std::min(bytes, charged_);
}

void PixelBudget::require_room(std::uint64_t bytes) const {
  std::lock_guard guard(table_lock);
  if (bytes > limit_ || charged_ > limit_ - bytes) throw EngineError(kExceeded);
}

std::uint64_t PixelBudget::charged() const noexcept {
  std::lock_guard guard(table_lock);
  return charged_;
}

std::uint64_t PixelBudget::peak() const noexcept {
  std::lock_guard guard(table_lock);
  return peak_;
}

PixelBudgetScope::PixelBudgetScope(PixelBudget* budget) noexcept : previous_(bound_budget) {
  bound_budget = budget;
}

PixelBudgetScope::~PixelBudgetScope() {
  bound_budget = previous_;
}

PixelBudget* bound_pixel_budget() noexcept {
  return bound_budget;
}

OperationBudget::OperationBudget() : budget_(bound_budget) {
  if (budget_) return;
  budget_ = &own_.emplace();
  scope_.emplace(budget_);
}

namespace detail {

PixelBudget* charge_bound_budget(std::uint64_t bytes) {
  if (!bound_budget) return nullptr;
  bound_budget->charge(bytes);
  return bound_budget;
}

void record_charged_block(PixelBudget* budget, const void* memory, std::uint64_t bytes) noexcept {
  try {
    std::lock_guard guard(table_lock);
    if (charged_blocks().emplace(memory, ChargedBlock{budget, bytes}).second) {
      recorded.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  } catch (...) {
  }
  budget->release(bytes);  // not recorded: not counted
}

void release_charged_block(const void* memory) noexcept {
  if (recorded.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard guard(table_lock);
  auto& table = charged_blocks();
  const auto found = table.find(memory);
  if (found == table.end()) return;
  PixelBudget& budget = *found->second.budget;
  budget.charged_ -= std::min(found->second.bytes, budget.charged_);
  table.erase(found);
  recorded.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace detail
}  // namespace quillmere::engine
