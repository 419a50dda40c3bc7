// A batch of D designs × T templates (a product shot with one smart object
// in perspective, S × S pixels, written by the test PSD writer) rendered
// two ways in one run:
//   runner:    one process, the batch runner in direct mode (templates
//              prepared once, jobs on the engine's threads), files written;
//   processes: the same D × T renders as separate `quillmere-engine render`
//              processes one after another.
// Prints images per second, the ratio, CPU utilisation (CPU seconds over
// wall seconds × cores) and peak resident memory of each.
//
//   build/bin/batch_bench [--designs 40] [--templates 5] [--size 2000] [--preset jpg|png]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/batch/batch_runner.hpp"
#include "core/hardware_threads.hpp"
#include "core/settings/export_presets.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/psd/testing/render_template.hpp"

// Measures throughput by giving both sides the same inputs in a scratch directory: main writes the
// templates, designs and preset there, then runs the batch runner in a forked child and afterwards
// starts one engine process per design and template. Each child is reaped through child_usage,
// which turns its exit into wall time, CPU time and peak memory, and any failing child ends the
// whole benchmark. The two sides write to separate output folders, and the exit code depends on
// how many files the runner left in its own.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quillmere;
using Clock = std::chrono::steady_clock;

struct Options {
  int designs = 40, templates = 5, size = 2000;
  // Serves as the file suffix of the processes' outputs and selects the preset: "png" takes the
  // PNG one, any other value the JPG one.
  std::string extension = "jpg";
  fs::path engine_tool;
};

struct Measured {
  // Wall and CPU are in seconds; the peak is in kilobytes, the unit Linux uses for ru_maxrss.
  double wall = 0, cpu = 0;
  long peak_kb = 0;
};

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A design as users make them: 1200 × 1200, a gradient with a disc, its
// colours varying per design.
std::vector<std::uint8_t> design_png(int index) {
  engine::Raster8 raster;
  raster.width = raster.height = 1200;
  raster.data.resize(static_cast<std::size_t>(raster.width) * raster.height * 4);
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x) {
      std::uint8_t* p = raster.pixel(x, y);
      const int dx = x - 600, dy = y - 600;
      // Strictly inside a radius of 400: at (200, 600) dx is -400 and 160000 < 160000 fails, so
      // that pixel lies outside.
      const bool disc = dx * dx + dy * dy < 400 * 400;
      // The mask wraps the ramp instead of clamping it: for design 10 the left edge starts at 370
      // & 255 = 114.
      p[0] = static_cast<std::uint8_t>((x / 5 + index * 37) & 255);
      p[1] = static_cast<std::uint8_t>((y / 5 + index * 91) & 255);
      p[2] = disc ? 240 : static_cast<std::uint8_t>(index * 13);
      // Outside the disc the last 40 of every 300 columns are fully transparent, so the design
      // carries real alpha.
      p[3] = disc || (x % 300 < 260) ? 255 : 0;
    }
  return engine::encode_png(raster);
}

// wait4 reports the usage of this one child, where getrusage would add up all children reaped so
// far. The pid must be an unreaped child, and started must be taken before it was launched so that
// start-up counts as wall time.
Measured child_usage(pid_t pid, Clock::time_point started) {
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a measured process failed\n");
    std::exit(1);
  }
  Measured m;
  m.wall = std::chrono::duration<double>(Clock::now() - started).count();
  // User and system time together, whole seconds plus microseconds: 1 s + 2 s and 600000 + 700000
  // µs give 4.3.
  m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peak_kb = usage.ru_maxrss;
  return m;
}

// The runner's side, in a child process of its own so that its peak memory
// is the batch's alone.
int run_batch(const fs::path& root, const Options& options) {
  // Declared before the runner that is built on them, so they are destroyed after it.
  engine::EngineContext engine(hardware_threads());
  engine::TemplateCache templates;
  batch::PreviewStore previews;
  batch::BatchRunner runner(batch::BatchEnvironment{engine, templates, root / "app", previews, {}}, "bench");
  std::vector<batch::RenderJob> jobs;
  for (int d = 0; d < options.designs; ++d) {
    batch::RenderJob job;
    job.designId = "design-" + std::to_string(d) + ".png";
    job.primaryDesignPath = (root / "Designs" / job.designId).string();
    // Every job names the whole template folder, so there is one job per design and each should
    // yield one file per template; main's final count relies on this.
    job.selectedTemplateSetPath = (root / "Mockups/Bench").string();
    job.placementInputs = {{"placement-1", job.primaryDesignPath}};
    job.exportFormatId = options.extension == "png" ? "amazon-png-300" : "etsy-jpg-300";
    jobs.push_back(std::move(job));
  }
  batch::BatchSettings settings;
  settings.outputRoot = (root / "out-runner").string();
  settings.cores = hardware_threads();
  const auto results = runner.run_direct(jobs, builtin_export_presets(), settings, "", {});
  if (!results) return 1;
  std::printf("runner's prepared-template cache at the end: %.1f MB\n", templates.counts().bytes / 1048576.0);
  // The child leaves through _exit, which does not flush stdio, so without this the line could be
  // lost.
  std::fflush(stdout);
  for (const auto& result : results.value())
    if (!result.success) {
      std::fprintf(stderr, "%s: %s\n", result.job.designId.c_str(), result.error.c_str());
      return 1;
    }
  return 0;
}

Measured measure_runner(const fs::path& root, const Options& options) {
  const auto started = Clock::now();
  const pid_t pid = ::fork();
  // The engine and its threads are created after the fork, since only the forking thread exists in
  // the child. _exit keeps the child from running the parent's exit handlers.
  if (pid == 0) ::_exit(run_batch(root, options));
  return child_usage(pid, started);
}

Measured measure_processes(const fs::path& root, const Options& options) {
  Measured total;
  const auto started = Clock::now();
  for (int d = 0; d < options.designs; ++d)
    for (int t = 0; t < options.templates; ++t) {
      std::vector<std::string> args = {
          options.engine_tool.string(),
          "render",
          (root / "Mockups/Bench" / ("t" + std::to_string(t) + ".psd")).string(),
          (root / "out-processes" / ("d" + std::to_string(d) + "-t" + std::to_string(t) + "." + options.extension))
              .string(),
          "--design",
          "placement-1=" + (root / "Designs" / ("design-" + std::to_string(d) + ".png")).string(),
          "--preset",
          (root / "preset.json").string()};
      // These pointers reach into args, which must stay unchanged until posix_spawn returns; the
      // list has to end in a null pointer.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid;
      const auto one_started = Clock::now();
      if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
      }
      const Measured one = child_usage(pid, one_started);
      // The processes never overlap, so CPU time adds up while memory takes the maximum: peaks of
      // 300 and 320 MB report 320.
      total.cpu += one.cpu;
      total.peak_kb = std::max(total.peak_kb, one.peak_kb);
    }
  // Taken over the whole loop, so the gaps between processes count too.
  total.wall = std::chrono::duration<double>(Clock::now() - started).count();
  return total;
}

void print(const char* name, const Measured& m, int images, unsigned cores) {
  // 60 CPU seconds in 10 s of wall time on 8 cores print as 75 %.
  std::printf("%-10s %6.1f s  %6.2f images/s  CPU %5.1f %% of %u cores  peak %7.1f MB\n", name, m.wall, images / m.wall,
              100.0 * m.cpu / (m.wall * cores), cores, m.peak_kb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.engine_tool = fs::canonical("/proc/self/exe").parent_path() / "quillmere-engine";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--designs")
      options.designs = std::stoi(value);
    else if (flag == "--templates")
      options.templates = std::stoi(value);
    else if (flag == "--size")
      options.size = std::stoi(value);
    else if (flag == "--preset")
      options.extension = value;
    else {
      std::fprintf(stderr, "usage: batch_bench [--designs N] [--templates N] [--size PX] [--preset jpg|png]\n");
      return 2;
    }
  }
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char scratch[] = "/tmp/quillmere-batch-bench-XXXXXX";
  if (!::mkdtemp(scratch)) return 1;
  const fs::path root = scratch;
  // Built once and written under every template name, so all templates cost the same to render.
  const auto psd = engine::psd::testing::make_render_template(static_cast<std::uint32_t>(options.size),
                                                              static_cast<std::uint32_t>(options.size));
  for (int t = 0; t < options.templates; ++t)
    write_bytes(root / "Mockups/Bench" / ("t" + std::to_string(t) + ".psd"), psd);
  for (int d = 0; d < options.designs; ++d)
    write_bytes(root / "Designs" / ("design-" + std::to_string(d) + ".png"), design_png(d));
  auto preset = builtin_export_presets()[options.extension == "png" ? 1 : 0];
  std::ofstream(root / "preset.json") << to_json(preset).dump();
  fs::create_directories(root / "out-processes");

  const int images = options.designs * options.templates;
  const unsigned cores = hardware_threads();
  std::printf("batch of %d designs x %d templates (%d x %d px, %s), %u cores\n", options.designs, options.templates,
              options.size, options.size, options.extension.c_str(), cores);
  // The child flushes stdout itself, so text still buffered at the fork would be printed twice.
  std::fflush(stdout);  // before the runner's process is forked
  const Measured runner = measure_runner(root, options);
  print("runner", runner, images, cores);
  const Measured processes = measure_processes(root, options);
  print("processes", processes, images, cores);
  // Both sides have the same image count, so it cancels out: 80 s against 20 s is 4.00x.
  std::printf("runner / processes throughput: %.2fx\n", processes.wall / runner.wall);
  std::size_t outputs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / "out-runner"))
    if (entry.is_regular_file()) ++outputs;
  std::printf("files written by the runner: %zu of %d\n", outputs, images);
  fs::remove_all(root);
  return outputs == static_cast<std::size_t>(images) ? 0 : 1;
}
