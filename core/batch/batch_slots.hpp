#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/batch/batch_plan.hpp"

namespace quillmere::batch {

// The designs of a batch as the main window edits them: the batch list and
// one slot per placement. Every edit keeps each slot in batch-list order.
struct BatchDesigns {
  std::vector<PlanDesign> list;
  std::vector<std::vector<PlanDesign>> slots;  // slot N (0-based) is the tab "Placement N+1"
};

// Adds designs to the batch: new ones join the end of the list; all of them
// go into the current slot and into every other slot, below slot_count,
// that was empty before.
BatchDesigns add_designs(BatchDesigns state, const std::vector<PlanDesign>& designs, std::size_t current_slot,
                         std::size_t slot_count);

// A click on a design of the batch list. In the current slot: it leaves that
// slot only, and leaves the batch when it is temporary and in no other slot.
// Otherwise it is added as add_designs adds. An id not in the list changes
// nothing.
BatchDesigns toggle_design(BatchDesigns state, std::string_view design_id, std::size_t current_slot,
                           std::size_t slot_count);

// Removes a design from the batch list and from every slot.
BatchDesigns remove_design(BatchDesigns state, std::string_view design_id);

}  // namespace quillmere::batch
