/*
 * Checks and converts the interface's selection in one pass, slots first, then mockups, then the
 * preset id. The helpers throw Malformed at the first problem, and selection_from_json turns that
 * into a Failure, so a caller gets a complete selection or one message and never a partial result.
 */
#include "core/batch/selection_json.hpp"

namespace quillmere::batch {
namespace {

struct Malformed {
  std::string what;
};

// Null counts as missing. An optional key may be absent, but a value of another type is still an
// error. An empty string passes even where the key is required.
std::string text_at(const Json& record, const char* key, bool required = true) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) {
    if (required) throw Malformed{std::string("`") + key + "` is missing"};
    return {};
  }
  if (!found->is_string()) throw Malformed{std::string("`") + key + "` must be text"};
  return found->get<std::string>();
}

int size_at(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return 0;
  if (!found->is_number()) throw Malformed{std::string("`") + key + "` must be a number"};
  const double value = found->get<double>();
  // The range is tested before the cast because converting a double that does not fit an int is
  // undefined. Fractions are cut off, so 640.9 becomes 640; zero, negative and huge values become
  // 0, the same as a missing size.
  return value > 0 && value < 1e9 ? static_cast<int>(value) : 0;
}

// Returns a reference into the record, so the record must outlive its use.
const Json& list_at(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_array()) throw Malformed{std::string("`") + key + "` must be a list"};
  return *found;
}

}  // namespace

Outcome<BatchSelection> selection_from_json(const Json& value) {
  try {
    if (!value.is_object()) throw Malformed{"not an object"};
    BatchSelection selection;
    for (const Json& slot : list_at(value, "slots")) {
      if (!slot.is_array()) throw Malformed{"every slot must be a list of designs"};
      // An empty slot still gets its own entry, which keeps slot positions as sent. The reference
      // stays valid because slots does not grow again until this slot is finished.
      auto& designs = selection.slots.emplace_back();
      for (const Json& design : slot) {
        if (!design.is_object()) throw Malformed{"every design must be an object"};
        PlanDesign planned;
        planned.id = text_at(design, "id");
        planned.path = text_at(design, "path", false);
        planned.name = text_at(design, "name", false);
        planned.temporary = design.value("temporary", false) == true;
        designs.push_back(std::move(planned));
      }
    }
    for (const Json& mockup : list_at(value, "mockups")) {
      if (!mockup.is_object()) throw Malformed{"every mockup must be an object"};
      PlanMockup planned;
      planned.path = text_at(mockup, "path");
      planned.name = text_at(mockup, "name", false);
      planned.setPath = text_at(mockup, "setPath");
      for (const Json& id : list_at(mockup, "placementIds")) {
        if (!id.is_string()) throw Malformed{"placement ids must be text"};
        planned.placementIds.push_back(id.get<std::string>());
      }
      planned.width = size_at(mockup, "width");
      planned.height = size_at(mockup, "height");
      selection.mockups.push_back(std::move(planned));
    }
    selection.presetId = text_at(value, "presetId", false);
    return selection;
  } catch (const Malformed& malformed) {
    return Failure{"Invalid batch selection: " + malformed.what};
  }
}

}  // namespace quillmere::batch
