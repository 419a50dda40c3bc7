/*
 * Shows and changes two kinds of settings: the automation settings, kept as one JSON document, and
 * the application's own settings, which are loaded and saved through separate helpers.
 * run_settings_command sends a key of the second kind to run_app_setting and handles the rest
 * itself: read the document, then print values or write the changed document back. setting_value,
 * change_setting and reset_settings do no file access; they work on a copy of the JSON they are
 * given.
 */
#include "cli/settings_command.hpp"

#include <array>
#include <iostream>

#include "cli/app_settings.hpp"
#include "cli/cli_output.hpp"
#include "core/app_data_dir.hpp"
#include "core/automation/automation_settings.hpp"
#include "core/hardware_threads.hpp"
#include "core/settings/settings_loading.hpp"

namespace quillmere::cli {
namespace {

// A new key also needs its default in setting_value, its check in parsed_value, and a place in the
// unknown_key message and, if it may be reset, in reset_settings.
constexpr std::array<const char*, 4> KNOWN_KEYS = {"version", "explorer.enabled", "explorer.autoClose", "syncedAt"};

bool is_known(const std::string& key) {
  for (const char* known : KNOWN_KEYS)
    if (key == known) return true;
  return false;
}

CliError unknown_key(const std::string& key) {
  return invalid_args("Unknown setting '" + key +
                      "' (known: version, explorer.enabled, explorer.autoClose, syncedAt, app.libraryRoot, "
                      "app.outputRoot, app.defaultExportFormatId, app.exportDpi, app.sampleTemplates)");
}

std::string value_text(const Json& value);

// get, set and unset of the application's settings: read, changed and saved
// whole through the same normalisation the application uses.
int run_app_setting(const CommandLine& line, const std::filesystem::path& data_dir) {
  auto settings = load_normalized_settings(data_dir, hardware_threads());
  if (!settings) return report_failure({"render-failed", settings.error()}, line.json);
  // Answered before the presets are loaded, so a failure to load them cannot block a read.
  if (line.command == "settings get") {
    const Json value = app_setting_value(settings.value(), line.key);
    std::cout << value_text(value) << "\n";
    return 0;
  }
  auto presets = load_effective_presets(data_dir);
  if (!presets) return report_failure({"render-failed", presets.error()}, line.json);
  // With an error code current_path does not throw; on failure it returns an empty path.
  std::error_code ignored;
  // No value means unset, the only other command expected here once "settings get" has returned.
  const auto changed =
      change_app_setting(settings.value(), line.key,
                         line.command == "settings set" ? std::optional<std::string>(line.value) : std::nullopt,
                         presets.value(), std::filesystem::current_path(ignored));
  if (!changed) return report_failure(changed.error(), line.json);
  if (auto saved = save_normalized_settings(data_dir, changed.value(), hardware_threads()); !saved)
    return report_failure({"render-failed", saved.error()}, line.json);
  return 0;
}

// Null or any other non-object becomes an empty object, so the callers can look up and assign keys
// without a type check.
Json as_object(const Json& stored) {
  return stored.is_object() ? stored : Json::object();
}

// The stored value at a dotted key, when present.
const Json* stored_at(const Json& document, const std::string& key) {
  // Splits at the first dot: "explorer.autoClose" gives "explorer" and "autoClose". Without a dot,
  // substr(0, npos) is the whole key. The returned pointer refers into the document, which must
  // outlive it.
  const std::size_t dot = key.find('.');
  const std::string head = key.substr(0, dot);
  const auto found = document.find(head);
  if (found == document.end()) return nullptr;
  if (dot == std::string::npos) return &*found;
  if (!found->is_object()) return nullptr;
  const auto inner = found->find(key.substr(dot + 1));
  return inner == found->end() ? nullptr : &*inner;
}

// Strings print without JSON quotes; other values print as JSON, such as true or 1.
std::string value_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

CliOutcome<Json> parsed_value(const std::string& key, const std::string& text) {
  if (key == "explorer.autoClose") {
    if (text == "true") return Json(true);
    if (text == "false") return Json(false);
    return invalid_args("explorer.autoClose must be true or false, not '" + text + "'");
  }
  if (key == "version") {
    // Digits only and at most nine of them, so stoi cannot throw: 999999999 is below the 32-bit
    // limit of 2147483647.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos || text == "0")
      return invalid_args("version must be a positive whole number, not '" + text + "'");
    return Json(std::stoi(text));
  }
  // Reached by syncedAt, whose text is stored unchecked; change_setting refuses explorer.enabled
  // before it gets here.
  return Json(text);
}

}  // namespace

// An error means an unknown key, while an empty optional means a known key with nothing to show. A
// stored value of the wrong type counts as absent: a version stored as the string "2" reads as 1.
CliOutcome<std::optional<Json>> setting_value(const Json& stored, const std::string& key) {
  if (!is_known(key)) return unknown_key(key);
  const Json document = as_object(stored);
  const Json* value = stored_at(document, key);
  if (key == "version") return std::optional<Json>(value && value->is_number() ? *value : Json(1));
  if (key == "explorer.enabled") return std::optional<Json>(value && value->is_boolean() ? *value : Json(false));
  if (key == "explorer.autoClose") return std::optional<Json>(value && value->is_boolean() ? *value : Json(true));
  if (value && value->is_string()) return std::optional<Json>(*value);
  return std::optional<Json>{};
}

// Returns a changed copy and keeps entries it does not know. No value removes the key, so
// setting_value falls back to its default.
CliOutcome<Json> change_setting(const Json& stored, const std::string& key, const std::optional<std::string>& value) {
  if (!is_known(key)) return unknown_key(key);
  if (key == "explorer.enabled")
    return invalid_args("explorer.enabled is read-only here: switch the file-manager actions in Quillmere's settings");
  Json document = as_object(stored);
  const std::size_t dot = key.find('.');
  const std::string head = key.substr(0, dot);
  if (!value) {
    if (dot == std::string::npos) {
      document.erase(head);
    } else if (document.contains(head) && document[head].is_object()) {
      // Only the inner key goes; its siblings, such as explorer.enabled, stay.
      document[head].erase(key.substr(dot + 1));
    }
    return document;
  }
  auto parsed = parsed_value(key, *value);
  if (!parsed) return parsed.error();
  if (dot == std::string::npos) {
    document[head] = parsed.value();
  } else {
    // Indexing a non-object by name would throw, so it is replaced first. Setting
    // explorer.autoClose to false on {} gives {"explorer":{"autoClose":false}}.
    if (!document.contains(head) || !document[head].is_object()) document[head] = Json::object();
    document[head][key.substr(dot + 1)] = parsed.value();
  }
  return document;
}

Json reset_settings(const Json& stored) {
  Json document = as_object(stored);
  // explorer.enabled is left out because change_setting refuses it, and value() relies on success.
  for (const char* key : {"version", "explorer.autoClose", "syncedAt"})
    document = change_setting(document, key, std::nullopt).value();
  return document;
}

int run_settings_command(const CommandLine& line) {
  const auto data_dir = app_data_dir();
  if (!data_dir) return report_failure({"render-failed", data_dir.error()}, line.json);
  // Must precede the is_known test, which would refuse these keys. List and reset are expected to
  // have an empty key and pass both tests.
  if (!line.key.empty() && is_app_setting(line.key)) return run_app_setting(line, data_dir.value());
  if (!line.key.empty() && !is_known(line.key)) return report_failure(unknown_key(line.key), line.json);
  const auto text = automation::read_automation_settings(data_dir.value());
  if (!text) return report_failure({"render-failed", text.error()}, line.json);
  Json stored = nullptr;
  // With exceptions off, bad JSON gives a discarded value. It is turned into null below and so
  // reads as an empty document.
  if (text.value()) stored = Json::parse(*text.value(), nullptr, false);
  if (stored.is_discarded()) stored = nullptr;

  if (line.command == "settings list" || line.command == "settings get") {
    Json shown = Json::object();
    for (const char* key : KNOWN_KEYS) {
      if (line.command == "settings get" && line.key != key) continue;
      // The outer value() relies on key coming from KNOWN_KEYS. An unset syncedAt yields an empty
      // optional and is left out.
      if (auto value = setting_value(stored, key).value()) shown[key] = *value;
    }
    if (line.command == "settings list") {
      auto settings = load_normalized_settings(data_dir.value(), hardware_threads());
      if (!settings) return report_failure({"render-failed", settings.error()}, line.json);
      for (const std::string& key : app_setting_keys()) shown[key] = app_setting_value(settings.value(), key);
    }
    if (line.command == "settings get") {
      if (shown.empty()) return 0;  // a key without a default that is not stored
      std::cout << value_text(shown.begin().value()) << "\n";
    } else if (line.json) {
      print_json(shown);
    } else {
      for (const auto& [key, value] : shown.items()) std::cout << key << " = " << value_text(value) << "\n";
    }
    return 0;
  }

  CliOutcome<Json> changed = line.command == "settings reset" ? CliOutcome<Json>(reset_settings(stored))
                             : line.command == "settings set" ? change_setting(stored, line.key, line.value)
                                                              : change_setting(stored, line.key, std::nullopt);
  // A refused change returns before the write, so the stored document stays as it was.
  if (!changed) return report_failure(changed.error(), line.json);
  if (auto written = automation::write_automation_settings(data_dir.value(), to_pretty_json(changed.value()) + "\n");
      !written)
    return report_failure({"render-failed", written.error()}, line.json);
  return 0;
}

}  // namespace quillmere::cli
