// Library and rendered-file figures:
//
//   build/bin/library_files_bench
//
// 1. list_template_sets over a generated library of 100 sets x 100 small
//    PSDs, in milliseconds per 1,000 files, beside a bare recursive walk with
//    one stat per file (the floor any listing pays).
// 2. write_rendered_file_raw of a 100 MB body through the bridge, in MB/s,
//    beside `cp` of the same bytes followed by `sync` of the copy, and `dd
//    conv=fsync` (which, like the shell, writes from user memory); all
//    include the flush to stable storage.
// 3. 8 threads writing the same relative path 200 times each: all files
//    distinct, no ".partial" left, and the elapsed time.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "bench/in_process_shell.hpp"
#include "core/child_process.hpp"
#include "core/fs_paths.hpp"
#include "core/library_listing.hpp"
#include "core/rendered_files.hpp"
#include "core/test_support/temp_dir.hpp"

namespace {

using namespace quillmere;

// Compares the library listing and the rendered-file writer with plain system equivalents on
// identical data. The listing benchmarks share one generated tree and the write benchmarks one
// generated body, both built on first use and kept until the process ends. TimeReporter collects
// seconds per iteration by benchmark name while the results are printed, and main turns them into
// rates and ratios. The concurrent-write check is no registered benchmark: main calls it
// afterwards and it does its own timing.
constexpr int kSets = 100, kFilesPerSet = 100;
// 104,857,600 bytes, which main's division by 1e6 counts as 104.86 MB.
constexpr std::size_t kBodyBytes = std::size_t{100} << 20;

const test::TempDir& generated_library() {
  // Must come before made, whose initialiser fills this directory. Both are static, so later calls
  // return the same tree without writing it again.
  static test::TempDir dir;
  static const bool made = [] {
    for (int s = 0; s < kSets; ++s) {
      const fs::path set = dir / ("Set " + std::to_string(s));
      fs::create_directories(set);
      for (int f = 0; f < kFilesPerSet; ++f) std::ofstream(set / ("mockup-" + std::to_string(f) + ".psd")) << "8BPS";
    }
    return true;
  }();
  (void)made;
  return dir;
}

const std::string& body() {
  static const std::string bytes = [] {
    std::string data(kBodyBytes, '\0');
    // Varied bytes instead of a run of zeros, the same on every run.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    return data;
  }();
  return bytes;
}

void BM_BareWalkWithStat(benchmark::State& state) {
  const auto& dir = generated_library();
  for (auto _ : state) {
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      struct stat info {};
      ::stat(entry.path().c_str(), &info);
      // S_ISREG yields 1 for a regular file and 0 for a set's directory, so only files are
      // counted.
      files += S_ISREG(info.st_mode);
    }
    benchmark::DoNotOptimize(files);
  }
}

void BM_ListTemplateSets(benchmark::State& state) {
  const auto& dir = generated_library();
  for (auto _ : state) {
    auto sets = list_template_sets(dir.path().string());
    // Also checks the number of sets, so a listing that comes back short is reported as an error
    // instead of as a fast time.
    if (!sets || sets.value().size() != kSets) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(sets);
  }
}

void BM_CpAndSync100MB(benchmark::State& state) {
  test::TempDir dir;
  // The sync that follows puts the source on disk before timing starts; otherwise its pending
  // pages could be flushed within the first measured copy.
  std::ofstream(dir / "source.bin", std::ios::binary) << body();
  ::sync();
  int n = 0;
  for (auto _ : state) {
    // A new name for each iteration, so every copy creates a file and none overwrites the last.
    const std::string target = (dir / ("copy-" + std::to_string(n++))).string();
    // Arguments after the script become $0 and $1, so the paths reach the shell as data and need
    // no escaping.
    auto done = run_child({"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", (dir / "source.bin").string(), target},
                          std::chrono::minutes(5));
    if (!done || done.value().status != 0) state.SkipWithError("cp failed");
  }
}

// dd writes from its own memory and flushes, as the shell's writer does;
// cp may copy inside the kernel.
void BM_DdFsync100MB(benchmark::State& state) {
  test::TempDir dir;
  std::ofstream(dir / "source.bin", std::ios::binary) << body();
  ::sync();
  int n = 0;
  for (auto _ : state) {
    const std::string target = (dir / ("copy-" + std::to_string(n++))).string();
    auto done =
        run_child({"dd", "if=" + (dir / "source.bin").string(), "of=" + target, "bs=4M", "conv=fsync", "status=none"},
                  std::chrono::minutes(5));
    if (!done || done.value().status != 0) state.SkipWithError("dd failed");
  }
}

// The same write without the bridge: what the transport adds is the difference.
void BM_WriteRenderedBytes100MB(benchmark::State& state) {
  test::TempDir out;
  for (auto _ : state) {
    if (!write_rendered_bytes(out.path().string(), "render.psd", body())) state.SkipWithError("write failed");
  }
}

void BM_BridgeRawWrite100MB(benchmark::State& state) {
  test::TempDir out;
  quillmere::bench::InProcessShell shell;
  const std::string header = Json{{"outputRoot", out.path().string()}, {"relativePath", "render.psd"}}.dump();
  std::string frame(4, '\0');
  // The frame is a four-byte little-endian header length, the JSON header, then the raw body. A
  // header of 300 bytes (0x012C) starts with 2C 01 00 00. It is assembled before the loop, so
  // building it is not timed.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((header.size() >> (8 * i)) & 0xff);
  frame += header;
  frame += body();
  httplib::Client client("127.0.0.1", shell.port);
  client.set_tcp_nodelay(true);
  client.set_write_timeout(300, 0);
  client.set_read_timeout(300, 0);
  for (auto _ : state) {
    auto res = client.Post("/api/write_rendered_file_raw", {{"X-Quillmere-Token", shell.token}}, frame,
                           "application/octet-stream");
    if (!res || res->status != 200) state.SkipWithError("write failed");
  }
}

BENCHMARK(BM_BareWalkWithStat)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTemplateSets)->UseRealTime()->Unit(benchmark::kMillisecond);
// Three iterations are fixed for the large writes, in place of letting the library repeat them
// until its minimum time is reached.
BENCHMARK(BM_CpAndSync100MB)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdFsync100MB)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRenderedBytes100MB)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeRawWrite100MB)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's seconds per iteration for the closing figures.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const std::string name = run.benchmark_name();
      // Cuts the suffixes the library appends, so "BM_CpAndSync100MB/iterations:3/real_time" is
      // stored under the plain name main looks up. A name without a slash stays whole, as substr
      // accepts npos. The accumulated time is in seconds whatever unit is displayed.
      seconds[name.substr(0, name.find('/'))] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

// Eight writers racing for one name.
void concurrent_writes() {
  test::TempDir out;
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> writers;
  // One list per thread, sized up front, so each writer appends to its own without a lock; they
  // are merged only after the joins.
  std::vector<std::vector<std::string>> written(kThreads);
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        if (auto path = write_rendered_bytes(out.path().string(), "batch/mockup.png", "png"))
          written[t].push_back(path.value());
    });
  for (auto& writer : writers) writer.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Duplicates collapse here: if every write succeeds under its own name, the set holds 8 × 200 =
  // 1600 paths.
  std::set<std::string> distinct;
  for (const auto& list : written) distinct.insert(list.begin(), list.end());
  std::size_t partial = 0, on_disk = 0;
  for (const auto& entry : fs::directory_iterator(out / "batch")) {
    // Counts every entry, including any .partial, so leftovers show up as a surplus over the
    // distinct paths.
    ++on_disk;
    partial += entry.path().filename().native().find(".partial") != std::string::npos;
  }
  std::printf(
      "concurrent writes: %d threads x %d = %zu distinct paths, %zu files on disk, %zu .partial left, %.2f s (%.2f ms "
      "a file)\n",
      kThreads, kEach, distinct.size(), on_disk, partial, elapsed, 1000.0 * elapsed / (kThreads * kEach));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // 10,000 files, so a listing of 0.05 s comes out as 5 ms per 1,000 files.
  const double files = kSets * kFilesPerSet;
  const double walk = reporter.seconds["BM_BareWalkWithStat"], listing = reporter.seconds["BM_ListTemplateSets"];
  const double cp = reporter.seconds["BM_CpAndSync100MB"], bridge = reporter.seconds["BM_BridgeRawWrite100MB"];
  const double megabytes = static_cast<double>(kBodyBytes) / 1e6;
  std::printf(
      "\nlist_template_sets: %.2f ms per 1,000 files; bare walk with stat: %.2f ms per 1,000 files; ratio %.2f\n",
      1000.0 * listing * 1000.0 / files, 1000.0 * walk * 1000.0 / files, listing / walk);
  const double direct = reporter.seconds["BM_WriteRenderedBytes100MB"];
  // The ratio is bridge speed over cp speed; the size cancels, which leaves the times swapped.
  // With cp at 0.2 s and the bridge at 0.4 s, that is 524 against 262 MB/s, or 0.50.
  std::printf("write_rendered_file_raw 100 MB through the bridge: %.0f MB/s; cp + sync: %.0f MB/s; ratio %.2f\n",
              megabytes / bridge, megabytes / cp, cp / bridge);
  std::printf("  the write itself, without the bridge: %.0f MB/s; dd conv=fsync of the same bytes: %.0f MB/s\n",
              megabytes / direct, megabytes / reporter.seconds["BM_DdFsync100MB"]);
  concurrent_writes();
  benchmark::Shutdown();
  return 0;
}
