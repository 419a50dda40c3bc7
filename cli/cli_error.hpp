#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillmere::cli {

// A failure the tool reports: a stable code for scripts and a message for people.
struct CliError {
  std::string code;
  std::string message;
};

// The process exit status for an error code:
//   "invalid-args" -> 2;
//   "collection-not-found", "collection-empty", "set-not-found", "format-not-found",
//   "output-root-missing", "library-root-missing", "input-not-found",
//   "no-design-images", "no-inputs" -> 3;
//   "app-not-found", "app-launch-failed", "app-timeout" -> 5;
//   "cancelled", "interrupted" -> 130;
//   anything else ("render-failed", "job-unreadable", "collections-unreadable",
//   codes this tool does not know) -> 1.
int exit_code_for(std::string_view code);

inline CliError invalid_args(std::string message) {
  return {"invalid-args", std::move(message)};
}

// A value or a CliError.
template <class T>
class CliOutcome {
 public:
  CliOutcome(T value) : state_(std::move(value)) {}
  CliOutcome(CliError error) : state_(std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& value() const& { return std::get<0>(state_); }
  const CliError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, CliError> state_;
};

}  // namespace quillmere::cli
