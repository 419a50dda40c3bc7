// The engine tool as a user runs it: a real process, its exit code, its
// error text, and nothing written when it refuses.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/child_process.hpp"
#include "core/test_support/temp_dir.hpp"
#include "engine/codec/jpeg_codec.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/psd/testing/fixtures.hpp"
#include "engine/psd/testing/oversized_canvas.hpp"
#include "tools/engine/testing/engine_tool_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmere;

using quillmere::testing::engine_tool;
using quillmere::testing::run_tool;

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

engine::Raster8 red(int width, int height) {
  engine::Raster8 raster;
  raster.width = width, raster.height = height;
  raster.data.assign(static_cast<std::size_t>(width) * height * 4, 255);
  for (std::size_t p = 0; p < raster.data.size(); p += 4) raster.data[p + 1] = raster.data[p + 2] = 20;
  return raster;
}

// Wrong arguments exit 2 with what is wrong, and write nothing.
TEST(EngineTool, RenderRefusesWrongArguments) {
  REQUIRE_FIXTURES(root);
  test::TempDir dir;
  const std::string psd = (*root / "psd-tools/placedLayer.psd").string();  // three placements
  const std::string design = (dir.path() / "design.png").string();
  write_file(design, engine::encode_png(red(40, 30)));
  const std::string out = (dir.path() / "out.png").string();
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"--design", design, "--dpi", "-5"}, "--dpi -5: the DPI must be a number above 0"},
      {{"--design", design, "--dpi", "nan"}, "--dpi nan: the DPI must be a number above 0"},
      {{"--design", design, "--dpi", "72dpi"}, "--dpi 72dpi: the DPI must be a number above 0"},
      {{"--design", design, "--alignment", "sideways"}, "--alignment sideways: use center, top, bottom, left or right"},
      {{"--design", "placement-0=" + design}, "a placement id is placement-N with N from 1"},
      {{"--design", "placement-1=" + design, "--design", "placement-1=" + design},
       "--design placement-1 is given twice"},
      {{"--design", "placement-9=" + design},
       "Template \"placedLayer.psd\" has no placement \"placement-9\" (it has placement-1 … placement-3)"},
      {{"--design", design, "--embedded-designs"}, "give no --design"},
      {{}, "at least one --design is needed"},
      {{"--design"}, "--design needs a value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", psd, out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildExit exit = run_tool(args);
    EXPECT_EQ(exit.status, 2) << c.text;
    EXPECT_NE(exit.stderr_text.find(c.text), std::string::npos) << exit.stderr_text;
    EXPECT_FALSE(fs::exists(out)) << c.text;
  }
  // Both commands name an unwritable format the same way.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render", psd, out + ".gif", "--design", design},
        std::vector<std::string>{"composite", psd, out + ".gif"}}) {
    const ChildExit exit = run_tool(args);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.stderr_text, "Unsupported output format '.gif' (use .png, .jpg or .webp)");
  }
}

// A design is what its bytes are, not what its name says; a design for one
// placement reaches that placement only.
TEST(EngineTool, RenderReadsDesignsByTheirBytes) {
  REQUIRE_FIXTURES(root);
  test::TempDir dir;
  const std::string psd = (*root / "psd-tools/placedLayer.psd").string();
  const std::string jpeg_named_png = (dir.path() / "design.png").string();
  write_file(jpeg_named_png, engine::encode_jpeg(red(40, 30), 0.9));
  const ChildExit named = run_tool({"render", psd, (dir.path() / "a.png").string(), "--design", jpeg_named_png});
  EXPECT_EQ(named.status, 0) << named.stderr_text;
  EXPECT_TRUE(fs::exists(dir.path() / "a.png"));

  const ChildExit one =
      run_tool({"render", psd, (dir.path() / "one.png").string(), "--design", "placement-1=" + jpeg_named_png});
  const ChildExit all = run_tool({"render", psd, (dir.path() / "all.png").string(), "--design", jpeg_named_png});
  ASSERT_EQ(one.status, 0) << one.stderr_text;
  ASSERT_EQ(all.status, 0) << all.stderr_text;
  EXPECT_NE(fs::file_size(dir.path() / "one.png"), fs::file_size(dir.path() / "all.png"));
}

// What the scan refuses, composite refuses with the scan's reason, and
// writes nothing.
TEST(EngineTool, CompositeRefusesWhatTheScanRefuses) {
  REQUIRE_FIXTURES(root);
  test::TempDir dir;
  const fs::path out = dir.path() / "c.png";
  const ChildExit refused =
      run_tool({"composite", (*root / engine::psd::testing::fixture_in(*root, "psd.rb", "blendmodes.psd")).string(),
                out.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.stderr_text, "dissolve: unsupported blend mode \"dissolve\"");
  EXPECT_FALSE(fs::exists(out));
  const ChildExit plain = run_tool({"composite", (*root / "psd-tools/placedLayer.psd").string(), out.string()});
  EXPECT_EQ(plain.status, 0) << plain.stderr_text;
  EXPECT_TRUE(fs::exists(out));
}

// A template whose header claims 30000 × 30000 pixels (3.6 GB) around a few
// small layers: each command stops with the reader's text well within 20 s,
// writes nothing and stays far below the canvas's size. The figures are
// printed for the record.
TEST(EngineTool, HugeCanvasStopsAtTheBudget) {
  test::TempDir dir;
  const std::string psd = (dir.path() / "huge.psd").string();
  write_file(psd, engine::psd::testing::oversized_canvas_template(30000, 30000));
  const std::string design = (dir.path() / "design.png").string();
  write_file(design, engine::encode_png(red(40, 30)));
  struct Case {
    const char* label;
    std::vector<std::string> args;
    fs::path out;  // must not appear
  };
  const std::vector<Case> cases = {
      {"composite", {"composite", psd, (dir.path() / "c.png").string()}, dir.path() / "c.png"},
      {"render", {"render", psd, (dir.path() / "r.png").string(), "--design", design}, dir.path() / "r.png"},
      {"thumbnail", {"thumbnail", psd, (dir.path() / "t.jpg").string()}, dir.path() / "t.jpg"},
      {"thumbnail --merged", {"thumbnail", psd, (dir.path() / "m.jpg").string(), "--merged"}, dir.path() / "m.jpg"},
      {"inspect --pixels", {"inspect", psd, "--pixels"}, dir.path() / "none"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), engine_tool());
    const auto start = std::chrono::steady_clock::now();
    const auto run = run_child(args, std::chrono::seconds(20));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(run.value().finished) << c.label << " still running after 20 s";
    EXPECT_EQ(run.value().status, 1) << c.label;
    EXPECT_EQ(run.value().stderr_text, "Exceeded memory limit") << c.label;
    EXPECT_FALSE(fs::exists(c.out)) << c.label;
    // The largest resident size of any child reaped so far (KiB): at least
    // this one's.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    const double peak_mb = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    EXPECT_LT(peak_mb, 2500) << c.label;
    std::printf("%s of a 30000 x 30000 template: exit %d after %.2f s, peak RSS at most %.0f MB\n", c.label,
                run.value().status, took.count(), peak_mb);
  }
}

}  // namespace
