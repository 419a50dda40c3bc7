// libFuzzer entry for the composite (what `quillmere-engine composite`
// draws): any input must composite or fail with an EngineError, inside its
// pixel budget and in bounded time; a crash, hang, leak, sanitizer report or
// an allocation past the budget is a bug.
//
//   CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLMERE_FUZZ=ON
//   cmake --build build-fuzz --target composite_fuzzer
//   cmake --build build-fuzz --target fuzz_composite
//
// The fuzz_composite target runs it with the shared fixtures read in place
// as seeds (../shared/fixtures/psd, never written to) and what it finds
// written to build-fuzz/fuzz-corpus/composite; to run it by hand, put a
// writable folder first: composite_fuzzer NEW_DIR ../shared/fixtures/psd.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/pixel_budget.hpp"
#include "engine/psd/reader.hpp"
#include "engine/render/compositor.hpp"

namespace {

// Smaller than the applications' budget, so that the budget (not the
// fuzzer's RSS limit) is what stops a file that claims a huge canvas.
constexpr std::uint64_t kFuzzBudget = std::uint64_t{512} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  quillmere::engine::PixelBudget budget(kFuzzBudget);
  const quillmere::engine::PixelBudgetScope scope(&budget);
  try {
    const auto document = quillmere::engine::psd::read_document(bytes, quillmere::engine::composite_read_options());
    quillmere::engine::CompositeContext context;
    context.fileBytes = bytes;
    quillmere::engine::composite_document(document, context);
  } catch (const quillmere::engine::EngineError&) {
  }
  return 0;
}
