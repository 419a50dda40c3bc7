#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json_document.hpp"
#include "core/outcome.hpp"

namespace quillmere {

// Reads the fields of one JSON record with fixed types, collecting the first
// problem as a message that names the field ("missing field `dpi`",
// "invalid type for field `dpi`: expected an unsigned 32-bit integer").
// Fields are read in any order; the first failure wins.
class RecordReader {
 public:
  explicit RecordReader(const Json& record);

  std::string text(const char* key);
  std::string text_or(const char* key, std::string fallback);
  std::uint32_t u32(const char* key);
  std::uint32_t u32_or(const char* key, std::uint32_t fallback);
  // Any JSON value, null included.
  Json value(const char* key);
  Json value_or(const char* key, Json fallback);
  // Absent or null: nothing.
  std::optional<bool> optional_boolean(const char* key);
  // Absent or null: nothing; otherwise the nested record.
  const Json* optional_object(const char* key);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }

 private:
  const Json* find(const char* key, bool required);
  void wrong_type(const char* key, const char* expected);

  const Json& record_;
  std::string error_;
};

}  // namespace quillmere
