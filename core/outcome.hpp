#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quillmere {

// The failure of an expected outcome: the user-facing text, already in the
// form "what failed 'object': reason" where the caller built it so.
struct Failure {
  std::string text;
};

// A value or a failure text. Core services return this for outcomes that are
// part of normal operation (a missing file, a refused path) instead of
// throwing; the command layer turns the failure into the answer text.
template <class T>
class Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}
  Outcome(Failure failure) : state_(std::move(failure)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& value() const& { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Failure> state_;
};

template <>
class Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Failure failure) : failure_(std::move(failure)), ok_(false) {}

  bool ok() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return ok_; }
  const std::string& error() const { return failure_.text; }

 private:
  Failure failure_;
  bool ok_ = true;
};

}  // namespace quillmere
