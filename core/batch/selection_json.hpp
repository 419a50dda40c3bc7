#pragma once

#include <string>

#include "core/batch/batch_plan.hpp"
#include "core/json_document.hpp"
#include "core/outcome.hpp"

namespace quillmere::batch {

// A selection as the interface sends it:
//   {"slots": [[{"id", "path", "name", "temporary"?}, …], …],
//    "mockups": [{"path", "name", "setPath", "placementIds": [..], "width", "height"}, …],
//    "presetId": "…"}
// A malformed selection fails with "Invalid batch selection: " and what is
// wrong.
Outcome<BatchSelection> selection_from_json(const Json& value);

}  // namespace quillmere::batch
