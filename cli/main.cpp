// quillmere: the command-line tool. It writes automation job files, starts
// or reaches the application and follows the job's progress; those commands
// arrive with the automation job files. Today it answers --version and
// --help only.
#include <iostream>
#include <string_view>

#include "core/app_identity.hpp"

int main(int argc, char** argv) {
  const std::string_view arg = argc > 1 ? argv[1] : "";
  if (arg == "--version") {
    std::cout << "quillmere " << quillmere::kAppVersion << "\n";
    return 0;
  }
  std::cout << "Usage: quillmere --version\n"
               "Rendering and importing from the command line are not available in this build.\n";
  return arg == "--help" ? 0 : 2;
}
