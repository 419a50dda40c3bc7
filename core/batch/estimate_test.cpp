/*
 * Checks both public texts against tables of inputs and literal strings. The first table drives
 * duration_text alone through its unit limits, half-way rounding and very large values. The second
 * runs whole selections through estimate_text, with and without a preset.
 */
#include "core/batch/estimate.hpp"

#include <gtest/gtest.h>

namespace quillmere::batch {
namespace {

TEST(Estimate, DurationTexts) {
  struct Case {
    double seconds;
    std::string want;
  };
  // Inputs sit on both sides of a limit: 89.9 s is about 1.498 min and rounds to 1, while 90 s is
  // 1.5 and rounds to 2. 3599 s is under an hour before rounding, hence "~60 min". The last rows
  // cover plain digits up to 1e20 hours and the exponent form at 1e21.
  const Case cases[] = {
      {0, "~1 s"},
      {0.4, "~1 s"},
      {1.5, "~2 s"},
      {2.5, "~3 s"},
      {59.4, "~59 s"},
      {59.6, "~60 s"},
      {60, "~1 min"},
      {89.9, "~1 min"},
      {90, "~2 min"},
      {3599, "~60 min"},
      {3600, "~1 h"},
      {5400, "~1.5 h"},
      {8100, "~2.3 h"},
      {6000, "~1.7 h"},
      {36000, "~10 h"},
      {1e30, "~2.777777777777778e+26 h"},
      {3.6e22, "~10000000000000000000 h"},
      {3.6e24, "~1e+21 h"},
      {3.6e23, "~100000000000000000000 h"},
  };
  for (const auto& c : cases) EXPECT_EQ(duration_text(c.seconds), c.want) << c.seconds;
}

TEST(Estimate, TooltipTexts) {
  const auto slot = [](std::size_t size) { return std::vector<PlanDesign>(size, PlanDesign{"A", "/d/A.png", "A"}); };
  const auto sized = [](std::vector<std::string> placements, int width, int height) {
    return PlanMockup{"/s/m.psd", "m", "/s", std::move(placements), width, height};
  };
  // 1000 × 1200 is 1.2 million pixels, so one image takes 1 s. The 9000 × 9000 mockup it overrides
  // would take 67.5 s and read "~1 min".
  ExportFormatPreset custom;
  custom.sizeMode = "custom";
  custom.customSize = CustomSize{1000, 1200, "contain"};
  // Custom mode without a size falls back to the mockup: 72 million pixels / 1.2 million is 60 s,
  // the first value shown in minutes.
  ExportFormatPreset custom_without_size;
  custom_without_size.sizeMode = "custom";

  struct Case {
    const char* name;
    BatchSelection selection;
    // Points at the locals above, which outlive the table.
    const ExportFormatPreset* preset;
    std::string want;
  };
  // In the last row ten slots of 1000 designs make 1e30 images of a million pixels each, about
  // 8.3e29 s or 2.3e26 h.
  const Case cases[] = {
      {"one of each", {{slot(1)}, {sized({"f"}, 1000, 1200)}, "p"}, nullptr, "1 design × 1 mockup 1 image · ~1 s"},
      {"plural",
       {{slot(2)}, {sized({"f"}, 2000, 3000), sized({"f"}, 2000, 3000), sized({"f"}, 2000, 3000)}, "p"},
       nullptr,
       "2 designs × 3 mockups 6 images · ~30 s"},
      {"mean of the mockup sizes",
       {{slot(1)}, {sized({"f"}, 1000, 1000), sized({"f"}, 3000, 1000)}, "p"},
       nullptr,
       "1 design × 2 mockups 2 images · ~3 s"},
      {"several slots",
       {{slot(2), slot(3)}, {sized({"f", "b"}, 4000, 3000)}, "p"},
       nullptr,
       "2 × 3 designs per placement · 1 mockup 6 images · ~1 min"},
      {"custom size replaces the mockup's",
       {{slot(1)}, {sized({"f"}, 9000, 9000)}, "p"},
       &custom,
       "1 design × 1 mockup 1 image · ~1 s"},
      {"custom mode without a size keeps the mockup's",
       {{slot(1)}, {sized({"f"}, 9000, 8000)}, "p"},
       &custom_without_size,
       "1 design × 1 mockup 1 image · ~1 min"},
      {"hours", {{slot(100)}, {sized({"f"}, 9000, 8000)}, "p"}, nullptr, "100 designs × 1 mockup 100 images · ~1.7 h"},
      {"no images, no time",
       {{slot(0)}, {sized({"f"}, 10, 10), sized({"f"}, 10, 10)}, "p"},
       nullptr,
       "0 designs × 2 mockups 0 images"},
      {"no mockups", {{slot(2)}, {}, "p"}, nullptr, "2 designs × 0 mockups 0 images"},
      {"count beyond 64 bits written exactly",
       {std::vector<std::vector<PlanDesign>>(10, slot(1000)),
        {sized({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 1000, 1000)},
        "p"},
       nullptr,
       "1000 × 1000 × 1000 × 1000 × 1000 × 1000 × 1000 × 1000 × 1000 × 1000 designs per placement · 1 mockup 1" +
           std::string(30, '0') + " images · ~2.314814814814815e+26 h"},
  };
  for (const auto& c : cases) EXPECT_EQ(estimate_text(c.selection, c.preset), c.want) << c.name;
}

}  // namespace
}  // namespace quillmere::batch
