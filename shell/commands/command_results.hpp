#pragma once

#include <filesystem>
#include <utility>

#include "core/app_data_dir.hpp"
#include "core/outcome.hpp"
#include "shell/command_spec.hpp"

// Small adapters from core outcomes to command results, shared by the
// command registration files.
namespace quillmere::shell::results {

using Result = Outcome<CommandValue>;

inline Result json(Json value) {
  return CommandValue{std::move(value)};
}
inline Result null_result() {
  return json(nullptr);
}

template <class T>
Result json_or_failure(const Outcome<T>& outcome) {
  if (!outcome) return Failure{outcome.error()};
  return json(Json(outcome.value()));
}

// A value or null when the outcome holds nothing.
template <class T>
Result json_or_null(const Outcome<std::optional<T>>& outcome) {
  if (!outcome) return Failure{outcome.error()};
  return json(outcome.value() ? Json(*outcome.value()) : Json(nullptr));
}

inline Result done_or_failure(const Outcome<void>& outcome) {
  if (!outcome) return Failure{outcome.error()};
  return null_result();
}

// Runs `body` with the application data folder, resolved for every call.
template <class Body>
Result with_app_data(Body&& body) {
  auto app_data = app_data_dir();
  if (!app_data) return Failure{app_data.error()};
  return body(app_data.value());
}

}  // namespace quillmere::shell::results
