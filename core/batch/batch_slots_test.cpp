/*
 * Runs one chain of add, toggle and remove edits over a single batch state and compares a text
 * picture of it after each. Every step starts from what the step before it left, so their order
 * matters and a new step shifts the expected text of those after it.
 */
#include "core/batch/batch_slots.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quillmere::batch {
namespace {

// Slots print numbered from 1 while the edits take 0-based indexes, so index 1 shows as "2:". An
// empty slot still prints its number.
std::string describe(const BatchDesigns& state) {
  std::string text = "list:";
  for (const auto& d : state.list) text += " " + d.id;
  for (std::size_t slot = 0; slot < state.slots.size(); ++slot) {
    text += " | " + std::to_string(slot + 1) + ":";
    for (const auto& d : state.slots[slot]) text += " " + d.id;
  }
  return text;
}

// Sets three fields, so temporary keeps its default; the step that adds T sets it explicitly.
PlanDesign library(const char* id) {
  return {id, std::string("/d/") + id + ".png", id};
}

TEST(BatchSlots, EditsInSequence) {
  using Edit = std::function<BatchDesigns(BatchDesigns)>;
  struct Step {
    const char* name;
    Edit edit;
    std::string want;
  };
  const Step steps[] = {
      {"first designs fill every empty slot",
       [](BatchDesigns s) {
         return add_designs(std::move(s), {library("A"), library("B")}, 0, 2);
       },
       "list: A B | 1: A B | 2: A B"},
      {"click in the current slot takes it out of that slot only",
       [](BatchDesigns s) { return toggle_design(std::move(s), "A", 1, 2); }, "list: A B | 1: A B | 2: B"},
      {"click again puts it back in list order", [](BatchDesigns s) { return toggle_design(std::move(s), "A", 1, 2); },
       "list: A B | 1: A B | 2: A B"},
      {"new design goes to the current slot, full slots stay",
       [](BatchDesigns s) { return add_designs(std::move(s), {library("C")}, 1, 2); },
       "list: A B C | 1: A B | 2: A B C"},
      {"a third slot appears empty and is filled",
       [](BatchDesigns s) { return add_designs(std::move(s), {library("D")}, 0, 3); },
       "list: A B C D | 1: A B D | 2: A B C | 3: D"},
      {"temporary design in one slot",
       [](BatchDesigns s) {
         // The fourth field marks T as temporary. Index 2 is its only slot, so the next toggle
         // there also drops it from the list.
         return add_designs(std::move(s), {{"T", "", "Pasted.png", true}}, 2, 3);
       },
       "list: A B C D T | 1: A B D | 2: A B C | 3: D T"},
      {"temporary design clicked out of its only slot leaves the batch",
       [](BatchDesigns s) { return toggle_design(std::move(s), "T", 2, 3); },
       "list: A B C D | 1: A B D | 2: A B C | 3: D"},
      {"library design clicked out of its only slot stays listed",
       [](BatchDesigns s) { return toggle_design(std::move(s), "D", 2, 3); },
       "list: A B C D | 1: A B D | 2: A B C | 3:"},
      {"unknown id changes nothing", [](BatchDesigns s) { return toggle_design(std::move(s), "X", 0, 3); },
       "list: A B C D | 1: A B D | 2: A B C | 3:"},
      {"removal clears every slot", [](BatchDesigns s) { return remove_design(std::move(s), "B"); },
       "list: A C D | 1: A D | 2: A C | 3:"},
  };
  BatchDesigns state;
  for (const auto& step : steps) {
    state = step.edit(std::move(state));
    // A mismatch does not stop the loop, so one wrong step can make later ones fail too; start
    // with the first one reported.
    EXPECT_EQ(describe(state), step.want) << step.name;
  }
}

}  // namespace
}  // namespace quillmere::batch
