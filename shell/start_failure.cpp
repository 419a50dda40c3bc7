/*
 * Turns a failed start into one error line and an exit status.
 */
#include "shell/start_failure.hpp"

#include <iostream>

namespace quillmere::shell {

int fail_start(const std::string& reason) {
  std::cerr << "error while running Quillmere: " << reason << std::endl;
  return 1;
}

}  // namespace quillmere::shell
