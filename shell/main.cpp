/*
 * Hands the command line to run_desktop and exits with its status.
 */
#include "shell/desktop_app.hpp"

int main(int argc, char** argv) {
  return quillmere::shell::run_desktop(argc, argv);
}
