// The creator's commands of the engine tool as a user runs them, with every
// saved template read back by us and by a second, independent reader
// (tools/engine/testing/psd_tools_summary.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/child_process.hpp"
#include "core/json_document.hpp"
#include "core/test_support/temp_dir.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/render/template_scan.hpp"
#include "tools/engine/testing/engine_tool_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmere;

using quillmere::testing::run_tool;

// A file that cannot be opened gives an empty vector, not an error, so a missing output shows up
// in the checks that follow.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before a child process looks for them.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What psd-tools reads of each file, one record a file.
std::vector<Json> second_reader(const std::vector<fs::path>& files, const fs::path& scratch) {
  const fs::path out = scratch / "psd-tools.jsonl";
  std::vector<std::string> args = {QUILLMERE_SOURCE_DIR "/tools/engine/testing/psd_tools_summary.py", "--json",
                                   out.string()};
  for (const fs::path& file : files) args.push_back(file.string());
  // The second argument runs Python in place of the engine tool; the script's own path is the
  // first argument, then the output option and the files.
  const ChildExit exit = run_tool(args, "/usr/bin/python3");
  EXPECT_EQ(exit.status, 0) << "psd-tools (Debian's python3-psd-tools, installed by scripts/bootstrap): "
                            << exit.stderr_text;
  std::vector<Json> records;
  std::ifstream in(out);
  // One line is one record, in a file instead of stdout. A line that is not JSON makes parse
  // throw, which fails the test.
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
  EXPECT_EQ(records.size(), files.size());
  return records;
}

// Red grows to the right and green downwards, so a pixel's colour tells its place: at width 300, x
// = 80 gives 80 * 255 / 300 = 68. Blue stays 200 and the initial fill leaves alpha at 255,
// whatever the size.
engine::Raster8 gradient(int width, int height) {
  engine::Raster8 raster;
  raster.width = width, raster.height = height;
  raster.data.assign(static_cast<std::size_t>(width) * height * 4, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = raster.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / width), p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = 200;
    }
  return raster;
}

// An upright rectangle from two opposite corners, listed top-left, top-right, bottom-right,
// bottom-left.
Json quad(double x0, double y0, double x1, double y1) {
  return Json::array(
      {Json{{"x", x0}, {"y", y0}}, Json{{"x", x1}, {"y", y0}}, Json{{"x", x1}, {"y", y1}}, Json{{"x", x0}, {"y", y1}}});
}

// The even 7 × 7 mesh with its middle row pushed down.
Json bowed_mesh() {
  // The 49 points run row by row in fractions of the placement's box. Seven points span six gaps,
  // so dividing by 6.0 ends exactly at 1, and row 3 moves from 0.5 to 0.55.
  Json points = Json::array();
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) points.push_back(Json{{"x", c / 6.0}, {"y", r / 6.0 + (r == 3 ? 0.05 : 0.0)}});
  return Json{{"cols", 7}, {"rows", 7}, {"points", points}};
}

// GoogleTest builds a new fixture for each test, so a test may edit `document` freely. The folder
// holds a 300 × 200 photo and a 64 × 48 logo, which the document names by relative paths. The
// first placement sets opacity, warp and blend mode; the second has a blank label and relies on
// defaults.
class CreatorTools : public ::testing::Test {
 protected:
  CreatorTools() {
    write_bytes(dir.path() / "photo.png", engine::encode_png(gradient(300, 200)));
    write_bytes(dir.path() / "logo.png", engine::encode_png(gradient(64, 48)));
    document = Json{
        {"photoPath", "photo.png"},
        {"designPath", "logo.png"},
        {"alignment", "center"},
        {"placements", Json::array({Json{{"id", "a"},
                                         {"label", "Chest"},
                                         {"targetQuad", quad(20, 30, 140, 170)},
                                         {"opacity", 0.94},
                                         {"warp", bowed_mesh()},
                                         {"blendMode", "multiply"}},
                                    Json{{"id", "b"}, {"label", "  "}, {"targetQuad", quad(170, 40, 280, 150)}}})}};
  }

  // The file must lie beside the images, because relative paths are resolved from the document's
  // folder. Writing the same name again replaces the earlier document, so documents needed
  // together get names of their own.
  fs::path write_document(const Json& record, const std::string& name = "document.json") {
    std::ofstream(dir.path() / name) << record.dump();
    return dir.path() / name;
  }

  test::TempDir dir;
  Json document;
};

// Saves one placement with a design and one without, then checks the file through our scan and
// through psd-tools.
TEST_F(CreatorTools, SavesATemplateBothReadersReadAsOneWithItsSmartObjects) {
  const fs::path out = dir.path() / "Saved.psd";
  // The second placement has no design of its own and there is no fallback.
  document.erase("designPath");
  document["placements"][0]["designPath"] = "logo.png";
  const ChildExit saved = run_tool({"creator-template", write_document(document).string(), out.string()});
  ASSERT_EQ(saved.status, 0) << saved.stderr_text;

  const auto bytes = read_bytes(out);
  const engine::TemplateScan scan = engine::scan_template(bytes, out.string(), "Saved.psd");
  ASSERT_EQ(scan.status, "usable") << scan.unsupportedReason.value_or("");
  ASSERT_EQ(scan.placements.size(), 2u);
  // The scan's id is not the document's: the placement sent as "a" is read back as "placement-1".
  EXPECT_EQ(scan.placements[0].id, "placement-1");
  // Literal ids can be compared only while the saver gives out the same ones on every run; random
  // ids would break this check and the uniqueId one below.
  EXPECT_EQ(scan.placements[1].contentLinkedFileId, "00000000-0000-4000-8000-000000000003");

  const Json read = second_reader({out}, dir.path())[0];
  EXPECT_EQ(read["width"], 300);
  EXPECT_EQ(read["merged"], Json::array({300, 200}));
  // The photo plus two placements, bottom layer first. The assertion stops the test before the
  // layers are indexed.
  ASSERT_EQ(read["layers"].size(), 3u);
  EXPECT_EQ(read["layers"][0]["name"], "Background");
  const Json& chest = read["layers"][1];
  EXPECT_EQ(chest["name"], "Chest");
  EXPECT_EQ(chest["kind"], "smartobject");
  // Opacity is stored as a byte: 0.94 * 255 = 239.7, rounded to 240.
  EXPECT_EQ(chest["opacity"], 240);
  EXPECT_EQ(chest["blendMode"], "MULTIPLY");
  EXPECT_EQ(chest["smartObject"]["uniqueId"], "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(chest["smartObject"]["filename"], "Chest.psd");
  EXPECT_EQ(chest["smartObject"]["innerLayers"], Json::array({"Original design"}));
  EXPECT_EQ(chest["smartObject"]["quilt"]["rows"], 7);
  EXPECT_EQ(chest["smartObject"]["quilt"]["cols"], 7);
  // Slices are measured in pixels within the placement's box. The quad is 140 - 20 = 120 wide, so
  // the middle is 60 and the outer slices lie 0.6 beyond the edges; its height, 170 - 30 = 140,
  // gives 70 in the same way.
  EXPECT_EQ(chest["smartObject"]["quilt"]["sliceX"], Json::array({-0.6, 60.0, 120.6}));
  EXPECT_EQ(chest["smartObject"]["quilt"]["sliceY"], Json::array({-0.6, 70.0, 140.6}));
  const Json& empty = read["layers"][2];
  // The label of two spaces counts as no label and falls back to "Placement". Without a design the
  // smart object still has a file name, but its data is empty.
  EXPECT_EQ(empty["name"], "Placement");
  EXPECT_EQ(empty["smartObject"]["filename"], "Placement.png");
  EXPECT_EQ(empty["smartObject"]["dataLength"], 0);
  EXPECT_NE(read["xmp"].get<std::string>().find("quillmere:placementAlignment=\"center\""), std::string::npos);

  // Without an alignment there is no template metadata.
  document.erase("alignment");
  // A second output name is needed, since the command would refuse the one already saved.
  const fs::path plain = dir.path() / "Plain.psd";
  ASSERT_EQ(run_tool({"creator-template", write_document(document).string(), plain.string()}).status, 0);
  EXPECT_TRUE(second_reader({plain}, dir.path())[0]["xmp"].is_null());
}

// Compares single pixels of the preview with the photo, which can be computed again because PNG
// keeps pixels exactly.
TEST_F(CreatorTools, ThePreviewIsThePhotoWithTheDesignsDrawnIn) {
  const fs::path out = dir.path() / "preview.png";
  const ChildExit made = run_tool({"creator-preview", write_document(document).string(), out.string()});
  ASSERT_EQ(made.status, 0) << made.stderr_text;
  const engine::Raster8 preview = engine::decode_image(read_bytes(out), "image/png");
  ASSERT_EQ(preview.width, 300);
  ASSERT_EQ(preview.height, 200);
  const engine::Raster8 photo = gradient(300, 200);
  // Inside both placements the design shows; outside them the photo.
  EXPECT_NE(preview.pixel(80, 100)[2], photo.pixel(80, 100)[2]);
  // Photo and logo share blue 200, so only the multiply placement above can be told by blue: 200 *
  // 200 / 255 is about 157. Here, at the centre of the second quad, red is compared: 191 in the
  // photo, about 127 in the middle of the logo.
  EXPECT_NE(preview.pixel(225, 95)[0], photo.pixel(225, 95)[0]);
  EXPECT_EQ(preview.pixel(5, 5)[0], photo.pixel(5, 5)[0]);
  EXPECT_EQ(preview.pixel(295, 195)[1], photo.pixel(295, 195)[1]);
}

// Runs the template command on documents that must fail, then on a taken output, then both creator
// commands with wrong arguments.
TEST_F(CreatorTools, RefusesBadDocumentsAndWritesNothing) {
  write_bytes(dir.path() / "empty.png", {});
  Json missing = document, empty_photo = document, many = document, infinite = document, no_placement = document;
  missing["photoPath"] = "gone.png";
  empty_photo["photoPath"] = "empty.png";
  // Added to the two placements already there, these make 1003, past the limit of 1000.
  for (int i = 0; i < 1001; ++i)
    many["placements"].push_back(Json{{"id", "p" + std::to_string(i)}, {"targetQuad", quad(0, 0, 9, 9)}});
  no_placement["placements"] = Json::array();
  struct Case {
    const char* label;
    std::string text;  // the error's beginning
    fs::path document;
  };
  // Written as raw text because dump() can produce neither a cut-off document nor, below, a number
  // too large for a double.
  std::ofstream(dir.path() / "broken.json") << "{\"photoPath\": ";
  std::ofstream(dir.path() / "infinite.json")
      << R"({"photoPath": "photo.png", "placements": [{"id": "a", "targetQuad": [{"x": 1e999, "y": 0}, {"x": 9, "y": 0}, {"x": 9, "y": 9}, {"x": 0, "y": 9}]}]})";
  const Case cases[] = {
      {"not JSON", "'" + (dir.path() / "broken.json").string() + "' is not JSON", dir.path() / "broken.json"},
      {"missing photo", "Cannot read '" + (dir.path() / "gone.png").string() + "'", write_document(missing, "m.json")},
      {"empty photo", "", write_document(empty_photo, "e.json")},
      {"too many placements", "`placements` holds more than 1000 placements", write_document(many, "n.json")},
      {"infinite corner", "", dir.path() / "infinite.json"},
      {"no placement", "At least one placement is required before saving a PSD",
       write_document(no_placement, "z.json")},
  };
  for (const Case& c : cases) {
    // The cases share one output name. That works only while none of them creates it: a leftover
    // file would make the next case fail for being taken, not for its document.
    const fs::path out = dir.path() / "out.psd";
    const ChildExit exit = run_tool({"creator-template", c.document.string(), out.string()});
    EXPECT_EQ(exit.status, 1) << c.label;
    EXPECT_FALSE(exit.stderr_text.empty()) << c.label;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // An empty text matches anything, leaving such a case with just the exit code, some message
    // and no output.
    EXPECT_EQ(exit.stderr_text.rfind(c.text, 0), 0u) << c.label << ": " << exit.stderr_text;
    EXPECT_FALSE(fs::exists(out)) << c.label;
  }
  // An existing file is never replaced.
  const fs::path taken = dir.path() / "taken.psd";
  write_bytes(taken, {1, 2, 3});
  const ChildExit exit = run_tool({"creator-template", write_document(document).string(), taken.string()});
  EXPECT_EQ(exit.status, 1);
  // The whole message is compared, without the newline the command prints after it.
  EXPECT_EQ(exit.stderr_text, "'" + taken.string() + "' already exists");
  EXPECT_EQ(read_bytes(taken), (std::vector<std::uint8_t>{1, 2, 3}));
  // Wrong arguments are found before any file is opened: this document does not even exist, yet
  // the status is 2 and not 1.
  EXPECT_EQ(run_tool({"creator-template", "only-one.json"}).status, 2);
  EXPECT_EQ(run_tool({"creator-preview", write_document(document).string(), (dir.path() / "p.gif").string()}).status,
            2);
}

// Creates the sample library, scans and renders its templates with a sample design, reads them
// with psd-tools, and then runs the command again over the same folder.
TEST_F(CreatorTools, SamplesScanUsableRenderAndAreReadByBothReaders) {
  // The folder is not made beforehand; the command has to create it and the folders below it.
  const fs::path library = dir.path() / "Library";
  const ChildExit made = run_tool({"samples", library.string()});
  ASSERT_EQ(made.status, 0) << made.stderr_text;
  std::vector<fs::path> templates;
  for (const char* name : {"Framed poster.psd", "Mug.psd", "Tote bag.psd"})
    templates.push_back(library / "Mockups" / "Samples" / name);
  for (const char* name : {"Sunset.png", "Triangles.png", "Waves.png"})
    EXPECT_TRUE(fs::is_regular_file(library / "Designs" / "Samples" / name)) << name;
  for (const fs::path& file : templates) {
    const engine::TemplateScan scan = engine::scan_template(read_bytes(file), file.string(), file.filename().string());
    EXPECT_EQ(scan.status, "usable") << file << ": " << scan.unsupportedReason.value_or("");
    const fs::path out = dir.path() / (file.stem().string() + ".png");
    const ChildExit rendered = run_tool({"render", file.string(), out.string(), "--design",
                                         (library / "Designs" / "Samples" / "Triangles.png").string()});
    EXPECT_EQ(rendered.status, 0) << file << ": " << rendered.stderr_text;
    EXPECT_TRUE(fs::is_regular_file(out)) << file;
  }
  const std::vector<Json> read = second_reader(templates, dir.path());
  for (const Json& record : read) {
    // The background and a single smart object; the count must hold before layer 1 is read.
    ASSERT_EQ(record["layers"].size(), 2u);
    EXPECT_EQ(record["layers"][1]["kind"], "smartobject");
  }
  // A second run replaces nothing.
  const auto before = read_bytes(templates[0]);
  // The same folder again: the names are now taken, so the run must fail and leave the first
  // template's bytes as they were.
  const ChildExit again = run_tool({"samples", library.string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.stderr_text.find("already exists"), std::string::npos) << again.stderr_text;
  EXPECT_EQ(read_bytes(templates[0]), before);
}

}  // namespace
