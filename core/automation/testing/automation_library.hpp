#pragma once

// A data folder and library for running automation jobs: settings pointing
// at a library with the collection "Tees" (two real templates), the
// collection "Gone" (whose PSD was deleted) and the empty set "Empty", at an
// output folder, design images beside it, and a private temporary folder so
// that a process's single-instance socket is the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/automation/automation_paths.hpp"
#include "core/collections_store.hpp"
#include "core/json_document.hpp"
#include "core/library_listing.hpp"
#include "core/settings/settings_loading.hpp"
#include "core/test_support/temp_dir.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/psd/testing/render_template.hpp"
#include "engine/render/testing/rasters.hpp"

namespace quillmere::automation::testing {

class AutomationLibrary {
 public:
  explicit AutomationLibrary(std::uint32_t width = 96, std::uint32_t height = 72, int designs = 2) {
    namespace fs = std::filesystem;
    EXPECT_TRUE(create_library_folders(lib));
    fs::create_directories(tmp);
    const auto psd = engine::psd::testing::make_render_template(width, height);
    test::write_file(lib / "Mockups/Tees/Front.psd", psd);
    test::write_file(lib / "Mockups/Tees/Back.psd", psd);
    fs::create_directories(lib / "Mockups/Empty");
    for (int i = 0; i < designs; ++i) {
      const fs::path design = designs_folder / ("design-" + std::to_string(i) + ".png");
      test::write_file(design, engine::encode_png(engine::testing::filled(40, 30, {200, 30, 30, 255})));
      inputs.push_back(design.string());
    }
    EXPECT_TRUE(save_normalized_settings(data, {{"libraryRoot", lib.string()}, {"outputRoot", out.string()}}, 2));
    EXPECT_TRUE(write_library_collections(
        lib.string(),
        R"({"version":1,"collections":[{"id":"tees","name":"Tees","psds":["Tees/Front.psd","Tees/Back.psd"]},)"
        R"({"id":"gone","name":"Gone","psds":["Old/x.psd"]}]})"));
  }

  // The environment of a process using this data folder and socket.
  std::vector<std::string> env() const {
    return {"QUILLMERE_APP_DATA_DIR=" + data.string(), "TMPDIR=" + tmp.string(), "QUILLMERE_DISABLE_SINGLE_INSTANCE=0"};
  }

  // Writes a render job file for the collection and returns its path.
  std::string render_job(const std::string& id) const {
    const Json job = {{"id", id}, {"kind", "render"}, {"inputs", inputs}, {"collection", "Tees"}};
    const auto path = automation::job_file_path(data, id);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << job.dump();
    return path.string();
  }

  // The job's progress lines so far.
  std::vector<Json> lines(const std::string& id) const {
    std::ifstream in(automation::progress_file_path(data, id));
    std::vector<Json> parsed;
    for (std::string line; std::getline(in, line);) parsed.push_back(Json::parse(line));
    return parsed;
  }

  // Every file below the output folder, hidden ones included.
  std::vector<std::filesystem::path> outputs() const {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::exists(out)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
      if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), out));
    std::sort(files.begin(), files.end());
    return files;
  }

  test::TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path tmp = dir / "tmp";
  std::filesystem::path lib = dir / "lib";
  std::filesystem::path out = dir / "out";
  std::filesystem::path designs_folder = dir / "designs";
  std::vector<std::string> inputs;
};

}  // namespace quillmere::automation::testing
