#pragma once

// The shared PSD fixtures (real files made by other software) for tests;
// a test that needs them skips with a clear message where they are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::engine::psd::testing {

inline std::optional<std::filesystem::path> fixtures_root() {
  const char* shared = std::getenv("QUILLMERE_SHARED_DIR");
  const std::filesystem::path root =
      std::filesystem::path(shared ? shared : QUILLMERE_DEFAULT_SHARED_DIR) / "fixtures" / "psd";
  if (!std::filesystem::is_regular_file(root / "MANIFEST.md")) return std::nullopt;
  return root;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every PSD and PSB under the fixtures root, sorted by path.
inline std::vector<std::filesystem::path> all_fixtures(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".psd" || extension == ".psb")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A fixture by its collection and file name (one the collection holds once),
// relative to the fixtures root, wherever in the collection it lies (each collection keeps its files in
// folders of its own naming). Not found: the collection joined with the name,
// so the test reading it fails naming what it looked for.
inline std::filesystem::path fixture_in(const std::filesystem::path& root, const std::string& collection,
                                        const std::string& name) {
  const std::filesystem::path folder = root / collection;
  if (std::filesystem::is_directory(folder))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename() == name) return entry.path().lexically_relative(root);
  return std::filesystem::path(collection) / name;
}

}  // namespace quillmere::engine::psd::testing

#define REQUIRE_FIXTURES(root)                                          \
  const auto root = ::quillmere::engine::psd::testing::fixtures_root(); \
  if (!root) GTEST_SKIP() << "the shared PSD fixtures are not here (../shared/fixtures/psd)"
