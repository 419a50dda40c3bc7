#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/render_job.hpp"

namespace quillmere::batch {

// What the main window's batch plan is built from.

struct PlanDesign {
  std::string id;
  std::string path;  // empty for a design without a path: its name stands in
  std::string name;
  bool temporary = false;  // added from outside the library
};

// A selected mockup whose template scan says "usable".
struct PlanMockup {
  std::string path;  // the PSD
  std::string name;
  std::string setPath;                    // the set folder; for a PSD from outside the library, its own path
  std::vector<std::string> placementIds;  // in placement order
  int width = 0;
  int height = 0;
};

struct BatchSelection {
  // Slot N (0-based here) holds the designs of placement N + 1, in the order
  // of the batch list.
  std::vector<std::vector<PlanDesign>> slots;
  std::vector<PlanMockup> mockups;  // in selection order: sets in listing order, PSDs in set order
  std::string presetId;
};

// The path a design is rendered from: its path, else its name.
const std::string& design_source(const PlanDesign& design);

// The number of placement slots shown: the largest placement count among the
// mockups, at least 1.
std::size_t slot_count(const std::vector<PlanMockup>& mockups);

// The planned image count as a decimal number without overflow: over the
// mockups with at least one placement, the sum of the product of the sizes
// of the slots their placements use (a missing slot counts as empty).
std::string planned_image_count(const BatchSelection& selection);

// True when the planned image count is above 9007199254740991, the largest
// count the front end can track exactly.
bool exceeds_output_limit(const BatchSelection& selection);

// The checks before a batch runs, the first failing one's alert text, in
// this order: no design in any slot; an empty slot among the slots shown
// ("Select at least one design." with one slot, else "... for Placement
// <n>." for the first empty one); mockups selected but none of them with a
// placement; too many images; no mockup; no preset; a blank output root.
// A selection that mixes mockups with and without placements passes here
// and fails in the plan at the first mockup without placements.
std::optional<std::string> plan_check(const BatchSelection& selection, std::string_view output_root);

// The plan's failure: its text is the message the batch shows after
// "Render failed: ".
class PlanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The render jobs of a selection, produced lazily mockup by mockup in
// selection order.
//
// A single-placement mockup is grouped with every selected single-placement
// mockup of the same set and placement id; the group is emitted at its first
// member with all members as templatePaths. A mockup with several placements
// is a group of its own. Per group, one job for each combination of one
// design per placement, the last placement changing fastest.
//
// designId is "<first design id>::<set path>" when every selected mockup of
// the set has exactly one placement and all share its id; otherwise
// "<first design id>::<set path>::" and the JSON text of [PSD path, design
// id per placement], the PSD being the group's first member.
//
// next_chunk throws PlanError when production reaches a mockup without
// placements ("<file name> has no placement metadata.") or one with an empty
// slot ("Every placement needs a selected design."); jobs already gathered
// for that chunk are dropped and the plan stays at the failing mockup.
class BatchPlan {
 public:
  explicit BatchPlan(BatchSelection selection);

  // Up to max_jobs further jobs, fewer only at the end of the plan.
  std::vector<RenderJob> next_chunk(std::size_t max_jobs = 32);

  // True when no job and no failure is left.
  bool done() const;

 private:
  void skip_grouped_members();
  void start_group();
  RenderJob current_job() const;
  void advance();

  BatchSelection selection_;
  // Per mockup: the group it heads (itself first), empty when an earlier
  // mockup heads its group.
  std::vector<std::vector<std::size_t>> group_members_;
  // Per mockup: whether its jobs take the short designId.
  std::vector<bool> short_key_;
  std::size_t mockup_ = 0;  // the group head being produced
  bool group_started_ = false;
  std::vector<std::string> group_paths_;
  std::vector<std::size_t> odometer_;  // one design index per placement
};

// Lists the PSDs of a set folder, for jobs whose templatePaths are empty.
using ListSetPsds = std::function<std::vector<std::string>(const std::string& set_path)>;

// Self-contained render tasks for a scheduler that runs images elsewhere:
// one compact JSON line, each ended by "\n", per (job, PSD) in job and PSD
// order:
//   {"template": PSD path, "designs": {placement id: design path, ...},
//    "preset": the preset record, "relativePath": relative_output_path}
// "designs" is {"primary": primaryDesignPath} for a job without placement
// inputs. The extension comes from the preset's "extension". Errors of
// list_set_psds pass through.
std::string plan_task_lines(const std::vector<RenderJob>& jobs, const Json& preset, const ListSetPsds& list_set_psds);

}  // namespace quillmere::batch
