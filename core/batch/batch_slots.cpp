/*
 * Edits the batch list and its placement slots by value: each edit takes a state and returns the
 * changed one. The list sets the order, and slots hold copies of its entries, matched by id.
 * toggle_design passes the adding case to add_designs, which rebuilds slots through slot_with.
 */
#include "core/batch/batch_slots.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace quillmere::batch {
namespace {

bool holds(const std::vector<PlanDesign>& designs, std::string_view id) {
  return std::any_of(designs.begin(), designs.end(), [&](const PlanDesign& d) { return d.id == id; });
}

void erase_id(std::vector<PlanDesign>& designs, std::string_view id) {
  std::erase_if(designs, [&](const PlanDesign& d) { return d.id == id; });
}

// The slot with the given designs added, in list order.
std::vector<PlanDesign> slot_with(const std::vector<PlanDesign>& list, const std::vector<PlanDesign>& slot,
                                  const std::vector<PlanDesign>& added) {
  // The copies come from the list, so an id missing there is dropped. With list A B C, a slot
  // holding C and A added, the result is A C.
  std::set<std::string, std::less<>> ids;
  for (const auto& d : slot) ids.insert(d.id);
  for (const auto& d : added) ids.insert(d.id);
  std::vector<PlanDesign> ordered;
  for (const auto& d : list)
    if (ids.contains(d.id)) ordered.push_back(d);
  return ordered;
}

}  // namespace

BatchDesigns add_designs(BatchDesigns state, const std::vector<PlanDesign>& designs, std::size_t current_slot,
                         std::size_t slot_count) {
  for (const auto& design : designs)
    if (!holds(state.list, design.id)) state.list.push_back(design);
  // Grows but never shrinks: two slots, a slot_count of 3 and current_slot 0 give three. The
  // current slot exists from here on, even when it lies past slot_count.
  state.slots.resize(std::max({state.slots.size(), slot_count, current_slot + 1}));
  for (std::size_t slot = 0; slot < state.slots.size(); ++slot) {
    const bool target = slot == current_slot || (slot < slot_count && state.slots[slot].empty());
    if (target) state.slots[slot] = slot_with(state.list, state.slots[slot], designs);
  }
  return state;
}

BatchDesigns toggle_design(BatchDesigns state, std::string_view design_id, std::size_t current_slot,
                           std::size_t slot_count) {
  const auto design =
      std::find_if(state.list.begin(), state.list.end(), [&](const PlanDesign& d) { return d.id == design_id; });
  if (design == state.list.end()) return state;
  if (current_slot >= state.slots.size() || !holds(state.slots[current_slot], design_id)) {
    // Copied before the move, since the iterator points into state.list.
    const std::vector<PlanDesign> clicked{*design};
    return add_designs(std::move(state), clicked, current_slot, slot_count);
  }

  erase_id(state.slots[current_slot], design_id);
  const bool elsewhere =
      std::any_of(state.slots.begin(), state.slots.end(), [&](const auto& slot) { return holds(slot, design_id); });
  // The iterator is still valid because only slots were edited since the lookup.
  if (design->temporary && !elsewhere) state.list.erase(design);
  return state;
}

BatchDesigns remove_design(BatchDesigns state, std::string_view design_id) {
  erase_id(state.list, design_id);
  for (auto& slot : state.slots) erase_id(slot, design_id);
  return state;
}

}  // namespace quillmere::batch
