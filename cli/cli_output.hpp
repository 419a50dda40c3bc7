#pragma once

#include "cli/cli_error.hpp"
#include "core/json_document.hpp"

namespace quillmere::cli {

// Reports a failure the way the run asked for (a JSON object on standard
// output with --json, else "quillmere: <code>: <message>" on standard error)
// and returns its exit status.
int report_failure(const CliError& error, bool json);

// Prints a JSON value on standard output, pretty, with a final line break.
void print_json(const Json& value);

}  // namespace quillmere::cli
