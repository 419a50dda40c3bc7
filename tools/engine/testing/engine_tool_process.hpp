#pragma once

// The engine tool as the tests run it: a real process, its exit status and
// its error text.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/child_process.hpp"

namespace quillmere::testing {

// build/bin/quillmere-engine, or the one in QUILLMERE_BIN_DIR.
inline std::string engine_tool() {
  const char* bin = std::getenv("QUILLMERE_BIN_DIR");
  return std::string(bin ? bin : QUILLMERE_DEFAULT_BIN_DIR) + "/quillmere-engine";
}

// `program` (the engine tool unless another is named) with `args`, waited
// for up to two minutes.
inline ChildExit run_tool(std::vector<std::string> args, std::string program = engine_tool()) {
  args.insert(args.begin(), std::move(program));
  auto run = run_child(args, std::chrono::minutes(2));
  EXPECT_TRUE(run) << (run ? "" : run.error());
  return run ? run.value() : ChildExit{};
}

}  // namespace quillmere::testing
