/*
 * Turns a job file into a checked AutomationJobFile or a single failure message. read_job_file
 * loads the text within the size cap and checks its encoding, then parse_job_file parses the JSON,
 * has parse_fields check the types, and applies the rules on values. Types are settled before any
 * rule runs, so the rules can rely on well-formed fields. Each stage returns at its first problem,
 * and the message prefix tells whether reading or validation failed.
 */
#include "core/automation/job_file.hpp"

#include <cstdint>

#include "core/automation/bounded_read.hpp"
#include "core/automation/job_id.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/record_reader.hpp"
#include "core/text.hpp"

namespace quillmere::automation {
namespace {

// Exact, case-sensitive names; "designs", for example, is refused.
bool is_library_target(const std::string& target) {
  return target == "mockup-psds" || target == "mockup-images" || target == "design-images";
}

// Field readers for the shapes RecordReader does not cover; they report
// through the same reader so the first problem wins.
void type_error(RecordReader& reader, const char* key, const char* expected) {
  reader.fail(std::string("invalid type for field `") + key + "`: expected " + expected);
}

// An empty array passes, since it holds no item of another type.
bool is_text_list(const Json& value) {
  if (!value.is_array()) return false;
  for (const Json& item : value)
    if (!item.is_string()) return false;
  return true;
}

// A missing key and an explicit null both mean absent. A wrong type also returns nothing, but it
// is recorded in the reader, so the caller has to check reader.ok() before using the result.
std::optional<std::string> optional_text(RecordReader& reader, const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    type_error(reader, key, "a string or null");
    return std::nullopt;
  }
  return found->get<std::string>();
}

// An empty array comes back as an empty list, which stays distinct from absent.
std::optional<std::vector<std::string>> optional_text_list(RecordReader& reader, const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return std::nullopt;
  if (!is_text_list(*found)) {
    type_error(reader, key, "an array of strings or null");
    return std::nullopt;
  }
  return found->get<std::vector<std::string>>();
}

// Unlike the optional readers, this one refuses null: only a missing key gives the empty default.
std::vector<std::string> text_list_or_empty(RecordReader& reader, const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end()) return {};
  if (!is_text_list(*found)) {
    type_error(reader, key, "an array of strings");
    return {};
  }
  return found->get<std::vector<std::string>>();
}

// Checks without returning a value, as the job has no field for it. Null is refused here as well.
void check_optional_integer(RecordReader& reader, const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found != record.end() && !found->is_number_integer()) type_error(reader, key, "an integer");
}

// Step 2: the shape of the record, before any rule is applied.
Outcome<AutomationJobFile> parse_fields(const Json& record) {
  RecordReader reader(record);
  AutomationJobFile job;
  // A record that is not an object has no fields to read, so this returns before any of them is
  // looked up.
  if (!record.is_object()) return Failure{reader.error()};
  job.id = reader.text("id");
  job.kind = reader.text("kind");
  job.inputs = text_list_or_empty(reader, record, "inputs");
  job.collection = optional_text(reader, record, "collection");
  job.target = optional_text(reader, record, "target");
  job.sets = optional_text_list(reader, record, "sets");
  job.formatId = optional_text(reader, record, "formatId");
  job.outputRoot = optional_text(reader, record, "outputRoot");
  job.source = reader.text_or("source", "cli");
  check_optional_integer(reader, record, "cliPid");
  if (!reader.ok()) return Failure{reader.error()};
  return job;
}

}  // namespace

Outcome<AutomationJobFile> parse_job_file(const std::string& text, const std::filesystem::path& path) {
  const std::string invalid = "Invalid job file '" + path_text(path) + "': ";
  auto record = parse_json(text);
  if (!record) return Failure{invalid + record.error()};
  auto parsed = parse_fields(record.value());
  if (!parsed) return Failure{invalid + parsed.error()};
  AutomationJobFile job = std::move(parsed).value();

  // The id is checked before the other values, so a job with an empty id and an unknown kind
  // reports the id.
  if (auto id_ok = check_job_id(job.id); !id_ok) return Failure{invalid + id_ok.error()};
  if (job.kind != "render" && job.kind != "import") return Failure{invalid + "unknown kind '" + job.kind + "'"};
  // "  My set " becomes "My set", and a blank name becomes absent, so later code never sees an
  // empty collection. The other texts are kept as written.
  if (job.collection) {
    job.collection = trim_white_space(*job.collection);
    if (job.collection->empty()) job.collection.reset();
  }
  // On a render job the first half of the test is already true, so even "mockup-psds" is refused
  // there.
  if (job.target && (job.kind != "import" || !is_library_target(*job.target)))
    return Failure{invalid + "unknown library target '" + *job.target + "' for a " + job.kind + " job"};
  if (job.source != "cli" && job.source != "explorer") return Failure{invalid + "unknown source '" + job.source + "'"};
  return job;
}

Outcome<AutomationJobFile> read_job_file(const std::filesystem::path& path) {
  auto text = read_bounded_file(path);
  const std::string unreadable = "Failed to read job file '" + path_text(path) + "': ";
  if (!text) return Failure{unreadable + text.error()};
  // Checked ahead of the JSON parser, so bad encoding is reported as a read failure and not as an
  // invalid job.
  if (!is_valid_utf8(text.value())) return Failure{unreadable + "the file is not valid UTF-8"};
  return parse_job_file(text.value(), path);
}

}  // namespace quillmere::automation
