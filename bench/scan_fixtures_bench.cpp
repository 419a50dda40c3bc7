// The template scan of every shared fixture, in total milliseconds:
//
//   build/bin/scan_fixtures_bench [FIXTURE_DIR]   (default ../shared/fixtures/psd)
//
// Files are read into memory first; the figure is the scans alone, best of
// five rounds, beside the structure-only reads they start with.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/psd/reader.hpp"
#include "engine/render/template_scan.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path("../shared/fixtures/psd");
  std::vector<std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    // The extension comparison is case-sensitive, and a folder whose name ends in .psd is passed
    // over.
    if (!entry.is_regular_file() || (extension != ".psd" && extension != ".psb")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (files.empty()) {
    std::fprintf(stderr, "no PSD files under %s\n", root.c_str());
    return 2;
  }
  // In milliseconds, and far above a real round, so the first round replaces both values.
  double best_scan = 1e9, best_read = 1e9;
  int usable = 0;
  for (int round = 0; round < 5; ++round) {
    // Reset in each round, so the printed count is for one pass over the files and not the sum of
    // five.
    usable = 0;
    auto start = std::chrono::steady_clock::now();
    // The comparison adds 1 for a file whose status is "usable" and 0 for any other.
    for (const auto& bytes : files) usable += quillmere::engine::scan_template(bytes, "", "").status == "usable";
    best_scan = std::min(best_scan,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    quillmere::engine::psd::ReadOptions options;
    options.skipCompositeImageData = options.skipLayerImageData = options.skipThumbnail = options.skipLinkedFilesData =
        true;
    start = std::chrono::steady_clock::now();
    for (const auto& bytes : files) {
      // A file the reader rejects with an exception must not end the round; the time spent up to
      // the throw still counts.
      try {
        quillmere::engine::psd::read_document(bytes, options);
      } catch (const std::exception&) {
      }
    }
    // The two minimums are kept separately, so the best scan and the best read may come from
    // different rounds.
    best_read = std::min(best_read,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("scan of %zu fixtures: %.1f ms in total (%d usable); their structure-only reads: %.1f ms\n", files.size(),
              best_scan, usable, best_read);
  return 0;
}
