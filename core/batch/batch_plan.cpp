/*
 * Checks a selection of mockups and designs, counts the images it would give and splits it into
 * render jobs. plan_check and exceeds_output_limit work on the selection alone, with exact counts
 * from DecimalCount. BatchPlan groups the mockups once, when built, and next_chunk then walks the
 * groups and their design combinations, keeping its place between calls. plan_task_lines turns
 * finished jobs into JSON lines, one per PSD.
 */
#include "core/batch/batch_plan.hpp"

#include <cstdint>
#include <map>
#include <utility>

#include "core/batch/naming.hpp"
#include "core/json_document.hpp"
#include "core/text.hpp"

namespace quillmere::batch {
namespace {

// The largest image count the front end tracks exactly (2^53 - 1).
constexpr std::string_view kOutputLimit = "9007199254740991";

// A non-negative whole number of any size: base 10^9 limbs, lowest first,
// none for zero. Only what the image count needs.
class DecimalCount {
 public:
  // Cuts off nine digits at a time from the low end: 1234567890123 becomes the limbs 567890123 and
  // 1234.
  static DecimalCount of(std::uint64_t value) {
    DecimalCount count;
    for (; value > 0; value /= kBase) count.limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
    return count;
  }

  void add(const DecimalCount& other) {
    if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
    std::uint64_t carry = 0;
    // Two limbs and a carry stay below 2·10^9, so the carry is at most 1 and one extra limb at the
    // end is enough.
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t sum = limbs_[i] + carry + (i < other.limbs_.size() ? other.limbs_[i] : 0);
      limbs_[i] = static_cast<std::uint32_t>(sum % kBase);
      carry = sum / kBase;
    }
    if (carry > 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void multiply(std::uint64_t factor) {
    const DecimalCount other = of(factor);
    // Zero has no limbs, so a zero on either side must leave the list empty; the rest of the class
    // relies on that form.
    if (limbs_.empty() || other.limbs_.empty()) {
      limbs_.clear();
      return;
    }
    // Schoolbook: every step stays below 10^18 + 2·10^9, well inside 64 bits.
    std::vector<std::uint32_t> product(limbs_.size() + other.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
        const std::uint64_t step = product[i + j] + std::uint64_t{limbs_[i]} * other.limbs_[j] + carry;
        product[i + j] = static_cast<std::uint32_t>(step % kBase);
        carry = step / kBase;
      }
      // Earlier rows reached at most the place before this one, so it still holds 0 and can be set
      // instead of added to.
      product[i + other.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    while (!product.empty() && product.back() == 0) product.pop_back();
    limbs_ = std::move(product);
  }

  std::string text() const {
    if (limbs_.empty()) return "0";
    std::string text = std::to_string(limbs_.back());
    // Every limb but the highest needs its leading zeros: the limbs 5 and 1 mean 1000000005, not
    // 15.
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      const std::string limb = std::to_string(limbs_[i]);
      text += std::string(9 - limb.size(), '0') + limb;
    }
    return text;
  }

 private:
  static constexpr std::uint64_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// A slot beyond the end counts as empty, so callers may ask for any placement without checking the
// range.
std::size_t slot_size(const BatchSelection& selection, std::size_t slot) {
  return slot < selection.slots.size() ? selection.slots[slot].size() : 0;
}

// Decimal texts without leading zeros compare by length, then by digits.
bool decimal_greater(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() > b.size() : a > b;
}

}  // namespace

const std::string& design_source(const PlanDesign& design) {
  return design.path.empty() ? design.name : design.path;
}

// At least 1, even without mockups, so that plan_check still asks for a design in the first slot.
std::size_t slot_count(const std::vector<PlanMockup>& mockups) {
  std::size_t count = 1;
  for (const auto& mockup : mockups) count = std::max(count, mockup.placementIds.size());
  return count;
}

// A mockup gives one image per combination of designs, so its slot sizes multiply, and the mockups
// add up. With slots of 3 and 4 designs, a mockup with two placements gives 12 and one with a
// single placement 3, together 15.
std::string planned_image_count(const BatchSelection& selection) {
  DecimalCount total;
  for (const auto& mockup : selection.mockups) {
    // Without this the empty product would count such a mockup as one image.
    if (mockup.placementIds.empty()) continue;
    DecimalCount images = DecimalCount::of(1);
    for (std::size_t placement = 0; placement < mockup.placementIds.size(); ++placement)
      images.multiply(slot_size(selection, placement));
    total.add(images);
  }
  return total.text();
}

bool exceeds_output_limit(const BatchSelection& selection) {
  return decimal_greater(planned_image_count(selection), kOutputLimit);
}

// The order of the checks decides which message appears when several things are absent.
std::optional<std::string> plan_check(const BatchSelection& selection, std::string_view output_root) {
  bool any_design = false;
  // Any slot counts here, also one that no selected mockup uses; the loop below looks at the slots
  // in use.
  for (const auto& slot : selection.slots) any_design = any_design || !slot.empty();
  if (!any_design) return "Add at least one design image first.";

  const std::size_t slots_shown = slot_count(selection.mockups);
  for (std::size_t slot = 0; slot < slots_shown; ++slot) {
    if (slot_size(selection, slot) > 0) continue;
    if (slots_shown == 1) return "Select at least one design.";
    return "Select at least one design for Placement " + std::to_string(slot + 1) + ".";
  }

  const std::string count = planned_image_count(selection);
  // The slots in use are known to be filled by now, so 0 can only mean that none of the mockups
  // has a placement. An empty mockup list also counts 0 and gets its own message further down.
  if (!selection.mockups.empty() && count == "0")
    return "Selected mockup has no placement metadata. Rescan the library.";
  if (decimal_greater(count, kOutputLimit))
    return "This batch exceeds the supported output count. Reduce the placement selections.";
  if (selection.mockups.empty()) return "Select at least one mockup.";
  if (selection.presetId.empty()) return "Select an export format.";
  if (is_blank(output_root)) return "Choose an output folder first.";
  return std::nullopt;
}

// A group is kept under the index of its first mockup, its head; mockups that joined an earlier
// group keep an empty list and are skipped later. If mockups 0, 1 and 2 share set and placement,
// list 0 holds all three and lists 1 and 2 stay empty.
BatchPlan::BatchPlan(BatchSelection selection) : selection_(std::move(selection)) {
  const auto& mockups = selection_.mockups;
  group_members_.resize(mockups.size());
  short_key_.resize(mockups.size());

  // Single-placement mockups group by set and placement id; a set keeps the
  // short key only while all its mockups share one single placement id.
  std::map<std::pair<std::string, std::string>, std::size_t> group_heads;
  std::map<std::string, std::optional<std::string>> set_placement;  // none: not uniform
  for (std::size_t m = 0; m < mockups.size(); ++m) {
    const PlanMockup& mockup = mockups[m];
    const bool single = mockup.placementIds.size() == 1;
    const auto [uniform, first_of_set] =
        set_placement.try_emplace(mockup.setPath, single ? std::optional(mockup.placementIds[0]) : std::nullopt);
    // A value that was reset differs from every id, so a set that once lost its uniform placement
    // does not get it back.
    if (!first_of_set && (!single || uniform->second != mockup.placementIds[0])) uniform->second.reset();

    if (!single) {
      // Mockups with several placements, or none, are not merged; each one is its own group.
      group_members_[m].push_back(m);
      continue;
    }
    const auto head = group_heads.try_emplace({mockup.setPath, mockup.placementIds[0]}, m).first;
    group_members_[head->second].push_back(m);
  }
  // Needs the finished map, because a later mockup can still end the uniformity that earlier ones
  // relied on.
  for (std::size_t m = 0; m < mockups.size(); ++m) short_key_[m] = set_placement[mockups[m].setPath].has_value();

  skip_grouped_members();
}

bool BatchPlan::done() const {
  return mockup_ >= selection_.mockups.size();
}

// May stop in the middle of a group; the next call goes on with the next combination. Fewer than
// max_jobs jobs means the plan is done.
std::vector<RenderJob> BatchPlan::next_chunk(std::size_t max_jobs) {
  std::vector<RenderJob> jobs;
  while (jobs.size() < max_jobs && !done()) {
    // Groups are checked only when reached, so a PlanError comes from the call that gets to the
    // bad group, not from the constructor.
    if (!group_started_) start_group();
    jobs.push_back(current_job());
    advance();
  }
  return jobs;
}

void BatchPlan::skip_grouped_members() {
  while (!done() && group_members_[mockup_].empty()) ++mockup_;
}

void BatchPlan::start_group() {
  const PlanMockup& mockup = selection_.mockups[mockup_];
  if (mockup.placementIds.empty()) throw PlanError(file_name_of(mockup.path) + " has no placement metadata.");
  // current_job and advance index the slots without a range check and rely on this test.
  for (std::size_t placement = 0; placement < mockup.placementIds.size(); ++placement)
    if (slot_size(selection_, placement) == 0) throw PlanError("Every placement needs a selected design.");

  group_paths_.clear();
  // Checking the head is enough for the whole group, since merged mockups share its single
  // placement id.
  for (const std::size_t member : group_members_[mockup_]) group_paths_.push_back(selection_.mockups[member].path);
  odometer_.assign(mockup.placementIds.size(), 0);
  group_started_ = true;
}

// Reads the position without moving it, so it must run after start_group and before advance.
RenderJob BatchPlan::current_job() const {
  const PlanMockup& mockup = selection_.mockups[mockup_];
  const PlanDesign& first = selection_.slots[0][odometer_[0]];

  RenderJob job;
  job.primaryDesignPath = design_source(first);
  job.selectedTemplateSetPath = mockup.setPath;
  job.templatePaths = group_paths_;
  job.exportFormatId = selection_.presetId;
  // Holds the head mockup's path and one design id per placement, which tells apart combinations
  // that share their first design.
  Json key_parts = Json::array({mockup.path});
  for (std::size_t placement = 0; placement < odometer_.size(); ++placement) {
    const PlanDesign& design = selection_.slots[placement][odometer_[placement]];
    job.placementInputs.emplace_back(mockup.placementIds[placement], design_source(design));
    key_parts.push_back(design.id);
  }
  job.designId = first.id + "::" + mockup.setPath;
  // Design id and set path are enough only when the set forms a single group with one placement.
  // Otherwise two groups of the set, or two combinations, would get the same id, so the key parts
  // are added.
  if (!short_key_[mockup_]) job.designId += "::" + to_compact_json(key_parts);
  return job;
}

// With slots of 2 and 3 designs the positions run 0-0, 0-1, 0-2, 1-0, 1-1, 1-2. The next step
// resets both to 0 and moves on to the next group.
void BatchPlan::advance() {
  // The last placement turns fastest; a full turn ends the group.
  for (std::size_t placement = odometer_.size(); placement-- > 0;) {
    if (++odometer_[placement] < selection_.slots[placement].size()) return;
    odometer_[placement] = 0;
  }
  ++mockup_;
  group_started_ = false;
  skip_grouped_members();
}

// The designs are the same for all PSDs of a job, so they are built once per job. An absent or
// non-text extension is passed on as an empty one.
std::string plan_task_lines(const std::vector<RenderJob>& jobs, const Json& preset, const ListSetPsds& list_set_psds) {
  const auto extension_field = preset.find("extension");
  const std::string extension =
      extension_field != preset.end() && extension_field->is_string() ? extension_field->get<std::string>() : "";
  std::string lines;
  for (const RenderJob& job : jobs) {
    Json designs = Json::object();
    // A job without placement inputs still has its primary design, filed under the key "primary".
    if (job.placementInputs.empty()) designs["primary"] = job.primaryDesignPath;
    for (const auto& [placement_id, design_path] : job.placementInputs) designs[placement_id] = design_path;
    // A job that names no PSDs stands for its whole set, whose files are asked for only in that
    // case.
    const std::vector<std::string> psd_paths =
        job.templatePaths.empty() ? list_set_psds(job.selectedTemplateSetPath) : job.templatePaths;
    for (const std::string& psd_path : psd_paths) {
      const Json task{{"template", psd_path},
                      {"designs", designs},
                      {"preset", preset},
                      {"relativePath", relative_output_path(job, psd_path, extension)}};
      lines += to_compact_json(task);
      lines += '\n';
    }
  }
  return lines;
}

}  // namespace quillmere::batch
