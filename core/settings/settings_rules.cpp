/*
 * Works out usable values from settings that may be missing, mistyped or out of range. Numbers and
 * alignments are clamped or replaced by a fallback instead of raising an error; the DPI entry
 * check is the one rule that reports a problem, as text for the user. The functions keep no state
 * and touch no files. The core count comes from the caller, and one cap derived from it bounds
 * both the automatic and the chosen number of renders.
 */
#include "core/settings/settings_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/settings/numeric_value.hpp"
#include "core/text.hpp"

namespace quillmere {
namespace {

// cores - 2, never below 1.
unsigned cores_left_free(unsigned cores) {
  // Comparing before subtracting keeps 0 and 1 cores from wrapping round to a huge unsigned value.
  return cores > 3 ? cores - 2 : 1;
}

Json default_settings(const std::string& library_root) {
  Json record = Json::object();
  record["libraryRoot"] = library_root;
  record["outputRoot"] = "";
  record["defaultExportFormatId"] = "etsy-jpg-300";
  record["exportDpi"] = kDefaultExportDpi;
  record["defaultAlignment"] = "center";
  record["renderConcurrency"] = "auto";
  record["previewQuality"] = "fast";
  record["mockupViewMode"] = "grid";
  record["designViewMode"] = "grid";
  return record;
}

}  // namespace

int normalize_export_dpi(const Json& value) {
  const std::optional<double> number = numeric_value(value);
  if (!number) return kDefaultExportDpi;
  const double rounded = round_half_up(*number);
  // The clamp works on the double, before the cast, because a value such as 1e300 does not fit an
  // int.
  return static_cast<int>(std::clamp<double>(rounded, kMinExportDpi, kMaxExportDpi));
}

unsigned auto_render_concurrency(unsigned cores) {
  const auto two_thirds = static_cast<unsigned>(std::floor(static_cast<double>(cores) * 0.66));
  // With 8 cores, 5.28 is floored to 5, which is under the cap of 6. With 1 core the product
  // floors to 0, and the outer max lifts it to 1.
  return std::max(1u, std::min(cores_left_free(cores), two_thirds));
}

Json normalize_render_concurrency(const Json& value, unsigned cores) {
  if (value.is_string() && value.get_ref<const std::string&>() == "auto") return "auto";
  const std::optional<double> number = numeric_value(value);
  if (!number) return "auto";
  const double most = cores_left_free(cores);
  // std::clamp needs its lower bound not to exceed the upper one; `most` is at least 1, so this
  // holds even for 0 cores.
  return static_cast<unsigned>(std::clamp(std::floor(*number), 1.0, most));
}

unsigned render_pool_size(const Json& render_concurrency, unsigned cores, std::size_t job_count) {
  if (job_count <= 1) return 1;
  const Json normalized = normalize_render_concurrency(render_concurrency, cores);
  const unsigned wanted = normalized.is_string() ? auto_render_concurrency(cores) : normalized.get<unsigned>();
  // The comparison is made in std::size_t, so a very large job count is not cut short before the
  // smaller value is picked.
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, job_count)));
}

unsigned normalize_processor_count(const Json& reported) {
  if (!reported.is_number()) return 2;
  const double count = std::floor(reported.get<double>());
  if (!std::isfinite(count) || count < 1) return 2;
  return static_cast<unsigned>(std::min<double>(count, std::numeric_limits<unsigned>::max()));
}

Json normalize_settings_record(const Json& stored, const std::string& default_library_root, unsigned cores) {
  Json record = default_settings(stored.is_object() ? std::string() : default_library_root);
  if (stored.is_object()) {
    // A stored null replaces its default as well; for the two fields below, the normalisers turn
    // it back into 72 or "auto".
    for (const auto& [key, value] : stored.items()) record[key] = value;
  }
  record["exportDpi"] = normalize_export_dpi(record["exportDpi"]);
  record["renderConcurrency"] = normalize_render_concurrency(record["renderConcurrency"], cores);
  return record;
}

bool is_valid_alignment(std::string_view alignment) {
  return alignment == "center" || alignment == "top" || alignment == "bottom" || alignment == "left" ||
         alignment == "right";
}

std::string effective_alignment(std::string_view alignment) {
  return is_valid_alignment(alignment) ? std::string(alignment) : "center";
}

std::string library_subfolder(std::string_view root, std::string_view name) {
  if (root.empty()) return {};
  const bool backslashes = root.find('\\') != std::string_view::npos && root.find('/') == std::string_view::npos;
  const char separator = backslashes ? '\\' : '/';
  const auto last_kept = root.find_last_not_of("/\\");
  // A root made up of separators leaves an empty base, so "/" with "Mockups" gives "/Mockups".
  const std::string_view base =
      last_kept == std::string_view::npos ? std::string_view() : root.substr(0, last_kept + 1);
  std::string path(base);
  path += separator;
  path += name;
  return path;
}

std::optional<std::string> dpi_entry_error(std::string_view text) {
  if (is_blank(text)) return "Enter a DPI value.";
  const std::optional<double> number = number_from_text(text);
  if (!number) return "DPI must be a number.";
  // This goes before the range checks, so "-0.5" is reported as not whole, while "300.0" passes.
  if (std::floor(*number) != *number) return "DPI must be a whole number.";
  if (*number < kMinExportDpi) return "DPI must be at least 1.";
  if (*number > kMaxExportDpi) return "DPI must be 2400 or less.";
  return std::nullopt;
}

}  // namespace quillmere
