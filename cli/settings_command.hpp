#pragma once

#include <optional>
#include <string>

#include "cli/cli_error.hpp"
#include "cli/command_line.hpp"
#include "core/json_document.hpp"

namespace quillmere::cli {

// The automation settings as the tool sees them. Keys: "version" (default
// 1), "explorer.enabled" (default false; changed by the application only),
// "explorer.autoClose" (default true) and "syncedAt" (no default). A value of
// the wrong type reads as its default; keys the tool does not know stay in
// the file untouched.

// The value of `key` in the stored document (null or not an object: empty),
// defaults applied; nothing for "syncedAt" when it is not stored.
// An unknown key is "invalid-args".
CliOutcome<std::optional<Json>> setting_value(const Json& stored, const std::string& key);

// The document after "set" (value given as text) or "unset" (no value), or
// "invalid-args" for an unknown key, a read-only key or a value of the wrong
// kind ("true"/"false" for explorer.autoClose, a positive whole number for
// version). "reset" is an unset of every key the tool may change.
CliOutcome<Json> change_setting(const Json& stored, const std::string& key, const std::optional<std::string>& value);
Json reset_settings(const Json& stored);

// "settings list|get|set|unset|reset" on the data folder's file; writes go
// through the JSON text writer as pretty JSON with two-space indentation.
int run_settings_command(const CommandLine& line);

}  // namespace quillmere::cli
