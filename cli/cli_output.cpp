/*
 * Ends a failed run with one report and its exit status, and lends other commands the JSON printer
 * that report uses.
 */
#include "cli/cli_output.hpp"

#include <iostream>

#include "cli/run_report.hpp"

namespace quillmere::cli {

int report_failure(const CliError& error, bool json) {
  if (json) {
    print_json(error_report(error));
  } else {
    std::cerr << error_line(error) << "\n";
  }
  return exit_code_for(error.code);
}

void print_json(const Json& value) {
  std::cout << to_pretty_json(value) << "\n" << std::flush;
}

}  // namespace quillmere::cli
