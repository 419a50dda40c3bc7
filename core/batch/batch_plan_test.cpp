/*
 * Checks how a selection of designs and mockups becomes render jobs, and the alert checks, image
 * counts and task lines that go with it, by comparing exact texts, orders and numbers. Small
 * builders make designs and mockups with predictable paths, so the expected strings can be written
 * out in full. Several tests drain a whole BatchPlan through one loop, while the chunk and failure
 * tests call next_chunk themselves because their result depends on where a chunk ends. The tests
 * share no state: each builds its own selection.
 */
#include "core/batch/batch_plan.hpp"

#include <gtest/gtest.h>

#include "core/batch/naming.hpp"

namespace quillmere::batch {
namespace {

// Id, path and name all differ for one design ("A" gives "/d/A.png" and "A.png"), so an expected
// text shows which of the three was used.
PlanDesign design(const std::string& id) {
  return {id, "/d/" + id + ".png", id + ".png"};
}

std::vector<PlanDesign> designs(std::initializer_list<const char*> ids) {
  std::vector<PlanDesign> list;
  for (const char* id : ids) list.push_back(design(id));
  return list;
}

// The PSD path is built from the set path, so mockups given the same set string also share a set
// for grouping. The size is fixed, as none of the expected values depend on it.
PlanMockup mockup(const std::string& set, const std::string& name, std::vector<std::string> placements) {
  return {set + "/" + name, name, set, std::move(placements), 1000, 1000};
}

// Every job of the plan, taken the way the batch takes them.
std::vector<RenderJob> all_jobs(BatchPlan plan) {
  std::vector<RenderJob> jobs;
  // done() ends the loop, not an empty chunk. A PlanError is not caught here, so a selection that
  // cannot be planned fails the calling test.
  while (!plan.done()) {
    auto chunk = plan.next_chunk();
    jobs.insert(jobs.end(), chunk.begin(), chunk.end());
  }
  return jobs;
}

// Comparing the compact JSON checks every serialised field and the field order in one go, not just
// the values a test picks out.
std::vector<std::string> job_texts(const std::vector<RenderJob>& jobs) {
  std::vector<std::string> texts;
  for (const auto& job : jobs) texts.push_back(to_compact_json(to_json(job)));
  return texts;
}

// Three single-placement mockups and two designs give two jobs, not six: the PSDs travel together
// in templatePaths and only the design varies.
TEST(BatchPlan, SingleMockupsOfASetShareOneJobPerDesign) {
  const std::string set = "/lib/Shirts";
  BatchSelection selection{
      {designs({"A", "B"})},
      {mockup(set, "a.psd", {"front"}), mockup(set, "b.psd", {"front"}), mockup(set, "c.psd", {"front"})},
      "preset-1"};
  EXPECT_EQ(
      job_texts(all_jobs(BatchPlan(selection))),
      (std::vector<std::string>{
          R"({"designId":"A::/lib/Shirts","primaryDesignPath":"/d/A.png","selectedTemplateSetPath":"/lib/Shirts",)"
          R"("templatePaths":["/lib/Shirts/a.psd","/lib/Shirts/b.psd","/lib/Shirts/c.psd"],)"
          R"("placementInputs":{"front":"/d/A.png"},"exportFormatId":"preset-1"})",
          R"({"designId":"B::/lib/Shirts","primaryDesignPath":"/d/B.png","selectedTemplateSetPath":"/lib/Shirts",)"
          R"("templatePaths":["/lib/Shirts/a.psd","/lib/Shirts/b.psd","/lib/Shirts/c.psd"],)"
          R"("placementInputs":{"front":"/d/B.png"},"exportFormatId":"preset-1"})",
      }));

  // A two-placement mockup in the same set turns every key of the set long.
  selection.mockups.push_back(mockup(set, "d.psd", {"front", "back"}));
  // The new mockup's "back" placement reads slot 2; without a design there the plan would throw on
  // reaching d.psd. The a, b, c group still uses slot 1 alone, so it stays at two jobs, and d.psd
  // adds 2 × 1 = 2.
  selection.slots.push_back(designs({"C"}));
  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  for (const auto& job : all_jobs(BatchPlan(selection))) got.emplace_back(job.designId, job.templatePaths);
  using Paths = std::vector<std::string>;
  const Paths group{"/lib/Shirts/a.psd", "/lib/Shirts/b.psd", "/lib/Shirts/c.psd"};
  // The long key names a.psd alone although the job covers three PSDs, because the group's first
  // member stands for it. d.psd shares the set and "front" but has two placements, so it stays out
  // of the group.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, Paths>>{
                     {R"(A::/lib/Shirts::["/lib/Shirts/a.psd","A"])", group},
                     {R"(B::/lib/Shirts::["/lib/Shirts/a.psd","B"])", group},
                     {R"(A::/lib/Shirts::["/lib/Shirts/d.psd","A","C"])", Paths{"/lib/Shirts/d.psd"}},
                     {R"(B::/lib/Shirts::["/lib/Shirts/d.psd","B","C"])", Paths{"/lib/Shirts/d.psd"}},
                 }));
}

// The first selection has a single design in the last slot, so each step wraps that slot at once
// and carries into the first: A with C, then B with C.
TEST(BatchPlan, CombinationsTurnTheLastPlacementFastest) {
  const std::string set = "/lib/Mugs";
  BatchSelection two{{designs({"A", "B"}), designs({"C"})}, {mockup(set, "m.psd", {"left", "right"})}, "p"};
  std::vector<std::tuple<std::string, std::vector<std::pair<std::string, std::string>>>> got;
  for (const auto& job : all_jobs(BatchPlan(two))) got.emplace_back(job.primaryDesignPath, job.placementInputs);
  using Inputs = std::vector<std::pair<std::string, std::string>>;
  // primaryDesignPath follows the first placement, here "left", and the inputs keep placement
  // order.
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, Inputs>>{
                     {"/d/A.png", Inputs{{"left", "/d/A.png"}, {"right", "/d/C.png"}}},
                     {"/d/B.png", Inputs{{"left", "/d/B.png"}, {"right", "/d/C.png"}}},
                 }));

  // 2 × 2 × 1 = 4 jobs. The third slot wraps on each step, the second goes C, D, and its wrap
  // moves the first from A to B.
  BatchSelection three{
      {designs({"A", "B"}), designs({"C", "D"}), designs({"E"})}, {mockup(set, "m.psd", {"p1", "p2", "p3"})}, "p"};
  std::vector<std::string> keys;
  for (const auto& job : all_jobs(BatchPlan(three))) keys.push_back(job.designId);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      R"(A::/lib/Mugs::["/lib/Mugs/m.psd","A","C","E"])",
                      R"(A::/lib/Mugs::["/lib/Mugs/m.psd","A","D","E"])",
                      R"(B::/lib/Mugs::["/lib/Mugs/m.psd","B","C","E"])",
                      R"(B::/lib/Mugs::["/lib/Mugs/m.psd","B","D","E"])",
                  }));
}

// c.psd joins a.psd across the two mockups between them and yields no job at its own position, so
// four mockups give three jobs. Key length is decided per set: /s1 mixes "front" and "back" and
// gets long keys, while /s2 keeps the short one.
TEST(BatchPlan, GroupsBySetAndPlacementIdAtTheFirstMember) {
  BatchSelection selection{{designs({"A"})},
                           {mockup("/s1", "a.psd", {"front"}), mockup("/s2", "x.psd", {"front"}),
                            mockup("/s1", "b.psd", {"back"}), mockup("/s1", "c.psd", {"front"})},
                           "p"};
  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  for (const auto& job : all_jobs(BatchPlan(selection))) got.emplace_back(job.designId, job.templatePaths);
  using Paths = std::vector<std::string>;
  EXPECT_EQ(got, (std::vector<std::pair<std::string, Paths>>{
                     {R"(A::/s1::["/s1/a.psd","A"])", Paths{"/s1/a.psd", "/s1/c.psd"}},
                     {"A::/s2", Paths{"/s2/x.psd"}},
                     {R"(A::/s1::["/s1/b.psd","A"])", Paths{"/s1/b.psd"}},
                 }));
}

TEST(BatchPlan, DesignWithoutPathUsesItsName) {
  BatchSelection selection{{{PlanDesign{"tmp-1", "", "Pasted.png", true}}}, {mockup("/s", "a.psd", {"front"})}, "p"};
  const auto jobs = all_jobs(BatchPlan(selection));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].primaryDesignPath, "Pasted.png");
  EXPECT_EQ(jobs[0].placementInputs, (std::vector<std::pair<std::string, std::string>>{{"front", "Pasted.png"}}));
  // The name replaces only the missing path; the key is still built from the design's id.
  EXPECT_EQ(jobs[0].designId, "tmp-1::/s");
}

TEST(BatchPlan, TakesThirtyTwoJobsAtATime) {
  std::vector<PlanDesign> seventy;
  for (int i = 0; i < 70; ++i) seventy.push_back(design("D" + std::to_string(i)));
  BatchPlan plan(BatchSelection{{seventy}, {mockup("/s", "a.psd", {"front"})}, "p"});
  std::vector<std::string> keys;
  // 70 designs on one mockup make 70 jobs: 32 + 32 + 6. done() must be false before each of the
  // three chunks, including the short last one.
  for (const std::size_t want : {32u, 32u, 6u}) {
    ASSERT_FALSE(plan.done());
    const auto chunk = plan.next_chunk();
    ASSERT_EQ(chunk.size(), want);
    for (const auto& job : chunk) keys.push_back(job.designId);
  }
  EXPECT_TRUE(plan.done());
  // Asking a finished plan for more gives an empty chunk, not an error.
  EXPECT_TRUE(plan.next_chunk().empty());
  // An ASSERT, because the loop below indexes keys up to 69 and must not run on a shorter list.
  ASSERT_EQ(keys.size(), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(keys[i], "D" + std::to_string(i) + "::/s");
}

TEST(BatchPlan, FailsWhenProductionReachesABadMockup) {
  struct Case {
    const char* name;
    BatchSelection selection;
    std::string want;
  };
  // The first message takes "Bad One.psd" from the end of the backslash path, not from the name
  // "Bad One". In the second case slot 2 exists but is empty, and b.psd's "back" placement needs
  // it.
  const Case cases[] = {
      {"mockup without placements",
       {{designs({"A", "B"})}, {mockup("/s", "a.psd", {"front"}), {"C:\\s\\Bad One.psd", "Bad One", "C:\\s", {}}}, "p"},
       "Bad One.psd has no placement metadata."},
      {"empty slot for a placement",
       {{designs({"A", "B"}), {}}, {mockup("/s", "a.psd", {"front"}), mockup("/s", "b.psd", {"front", "back"})}, "p"},
       "Every placement needs a selected design."},
  };
  for (const auto& c : cases) {
    BatchPlan plan(c.selection);
    // Exactly two are requested because the good mockup yields two jobs. A larger request would
    // run on into the bad mockup and throw, dropping those two.
    EXPECT_EQ(plan.next_chunk(2).size(), 2u) << c.name;  // the good mockup's jobs come first
    // No job is left, but the pending failure keeps the plan from being done, so a loop on done()
    // still reaches the error.
    EXPECT_FALSE(plan.done()) << c.name;
    try {
      plan.next_chunk();
      // Reached only when nothing was thrown; without it a plan that ends quietly would pass.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const PlanError& error) {
      EXPECT_EQ(std::string(error.what()), c.want) << c.name;
    }
  }
}

TEST(BatchPlan, ChecksInOrder) {
  struct Case {
    const char* name;
    BatchSelection selection;
    std::string output_root;
    std::optional<std::string> want;
  };
  // Ten slots of 1000 designs give 1000^10 = 10^30 images for a ten-placement mockup, far above
  // the limit. Repeating one design is enough, as slot sizes are what count.
  std::vector<std::vector<PlanDesign>> huge_slots(10, std::vector<PlanDesign>(1000, design("A")));
  const PlanMockup single = mockup("/s", "a.psd", {"front"});
  const PlanMockup pair = mockup("/s", "b.psd", {"front", "back"});
  const PlanMockup bare{"/s/c.psd", "c", "/s", {}};
  // Most failing cases would fail later checks too, which is what pins the order: the empty
  // selection also lacks a mockup, a preset and an output root, yet gets the design text. In the
  // third case slot 2 holds a design, so the first check passes, but the single-placement mockup
  // shows only slot 1, which is empty.
  const Case cases[] = {
      {"nothing at all", {}, "", "Add at least one design image first."},
      {"empty slots only", {{{}, {}}, {pair}, ""}, "", "Add at least one design image first."},
      {"the one slot shown is empty", {{{}, designs({"A"})}, {single}, ""}, "", "Select at least one design."},
      {"first empty slot named",
       {{designs({"A"}), {}, {}}, {mockup("/s", "t.psd", {"a", "b", "c"})}, ""},
       "",
       "Select at least one design for Placement 2."},
      {"no mockup has placements",
       {{designs({"A"})}, {bare}, ""},
       "",
       "Selected mockup has no placement metadata. Rescan the library."},
      {"too many images",
       {huge_slots, {mockup("/s", "t.psd", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})}, ""},
       "",
       "This batch exceeds the supported output count. Reduce the placement selections."},
      {"no mockup", {{designs({"A"})}, {}, ""}, "", "Select at least one mockup."},
      {"no preset", {{designs({"A"})}, {single}, ""}, "", "Select an export format."},
      {"blank output root", {{designs({"A"})}, {single}, "p"}, " \t", "Choose an output folder first."},
      {"ready", {{designs({"A"}), designs({"B"})}, {single, pair}, "p"}, "/out", std::nullopt},
      {"a mockup without placements among others is left to the plan",
       {{designs({"A"})}, {single, bare}, "p"},
       "/out",
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_check(c.selection, c.output_root), c.want) << c.name;
}

TEST(BatchPlan, CountsImagesWithoutOverflow) {
  struct Case {
    const char* name;
    BatchSelection selection;
    std::string want;
    bool exceeds;
  };
  // Builds slots by size alone, each filled with copies of one design.
  const auto slots_of = [](std::initializer_list<std::size_t> sizes) {
    std::vector<std::vector<PlanDesign>> slots;
    for (const std::size_t size : sizes) slots.emplace_back(size, design("A"));
    return slots;
  };
  const auto placements = [](std::size_t count) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i) ids.push_back("p" + std::to_string(i + 1));
    return ids;
  };
  // Worked counts: slots of 2 and 3 with two singles and a pair give 2 + 2 + 2 × 3 = 10. 999^10
  // ends in 990001, and adding the single's 999 carries to 991000. 128^7 × 16 = 2^49 × 2^4 = 2^53,
  // one above the limit, while a last slot of 15 stays below it.
  const Case cases[] = {
      {"no mockups", {slots_of({3}), {}, ""}, "0", false},
      {"singles and a pair, bare mockup ignored",
       {slots_of({2, 3}),
        {mockup("/s", "a.psd", {"f"}), mockup("/s", "b.psd", {"f"}), mockup("/s", "c.psd", {"f", "b"}),
         PlanMockup{"/s/d.psd", "d", "/s", {}}},
        ""},
       "10",
       false},
      {"missing slot counts as empty", {slots_of({2}), {mockup("/s", "a.psd", {"f", "b"})}, ""}, "0", false},
      {"ten slots of a thousand",
       {slots_of({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}),
        {mockup("/s", "a.psd", placements(10))},
        ""},
       "1" + std::string(30, '0'),
       true},
      {"carries across limbs",
       {slots_of({999, 999, 999, 999, 999, 999, 999, 999, 999, 999}),
        {mockup("/s", "a.psd", placements(10)), mockup("/s", "b.psd", {"f"})},
        ""},
       "990044880209748209880044991000",
       true},
      {"2^53 exceeds",
       {slots_of({128, 128, 128, 128, 128, 128, 128, 16}), {mockup("/s", "a.psd", placements(8))}, ""},
       "9007199254740992",
       true},
      {"15 × 2^49 stays within",
       {slots_of({128, 128, 128, 128, 128, 128, 128, 15}), {mockup("/s", "a.psd", placements(8))}, ""},
       "8444249301319680",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(planned_image_count(c.selection), c.want) << c.name;
    EXPECT_EQ(exceeds_output_limit(c.selection), c.exceeds) << c.name;
  }
}

TEST(BatchPlan, TaskLinesPerJobAndPsd) {
  // The first job names its PSDs; the second leaves templatePaths and placementInputs empty, so it
  // needs the lister and falls back to the "primary" key.
  const std::vector<RenderJob> jobs{
      {.designId = "A::/m/T-Shirts",
       .primaryDesignPath = "/d/Logo Final.PNG",
       .selectedTemplateSetPath = "/m/T-Shirts",
       .templatePaths = {"/m/T-Shirts/Front View.psd", "/m/T-Shirts/Back.psd"},
       .placementInputs = {{"front", "/d/Logo Final.PNG"}},
       .exportFormatId = "jpg-1"},
      {.designId = "auto",
       .primaryDesignPath = "/d/Logo Final.PNG",
       .selectedTemplateSetPath = "/m/Mugs",
       .templatePaths = {},
       .placementInputs = {},
       .exportFormatId = "jpg-1"},
  };
  // The expected lines keep "id" before "extension", the order given here and not the alphabetical
  // one, so the text relies on Json preserving insertion order.
  const Json preset{{"id", "jpg-1"}, {"extension", "jpg"}};
  std::vector<std::string> listed;
  const std::string lines = plan_task_lines(jobs, preset, [&](const std::string& set) {
    listed.push_back(set);
    return std::vector<std::string>{set + "/Mug.psd"};
  });
  // The lister is asked once, for the Mugs job alone; a job with its own templatePaths must not
  // trigger a listing.
  EXPECT_EQ(listed, std::vector<std::string>{"/m/Mugs"});
  // Two PSDs plus one listed PSD make three lines, the last ended by a newline as well. In
  // relativePath the names are lower-cased and hyphenated, so "Logo Final.PNG" becomes the folder
  // "logo-final", and set and PSD are joined as "t-shirts__front-view". The "jpg" comes from the
  // preset, not from the design's ".PNG".
  EXPECT_EQ(lines, R"({"template":"/m/T-Shirts/Front View.psd","designs":{"front":"/d/Logo Final.PNG"},)"
                   R"("preset":{"id":"jpg-1","extension":"jpg"},"relativePath":"logo-final/t-shirts__front-view.jpg"})"
                   "\n"
                   R"({"template":"/m/T-Shirts/Back.psd","designs":{"front":"/d/Logo Final.PNG"},)"
                   R"("preset":{"id":"jpg-1","extension":"jpg"},"relativePath":"logo-final/t-shirts__back.jpg"})"
                   "\n"
                   R"({"template":"/m/Mugs/Mug.psd","designs":{"primary":"/d/Logo Final.PNG"},)"
                   R"("preset":{"id":"jpg-1","extension":"jpg"},"relativePath":"logo-final/mugs__mug.jpg"})"
                   "\n");
}

}  // namespace
}  // namespace quillmere::batch
