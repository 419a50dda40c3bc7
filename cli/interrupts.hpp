#pragma once

#include <string>

namespace quillmere::cli {

// Ctrl+C (SIGINT) and SIGTERM while a job runs. The first one only raises a
// count that the follow loop reads, so the loop can ask the application to
// cancel; a second one writes the cancel marker and ends the tool at once
// with status 130.
void install_interrupt_handlers(const std::string& cancel_marker_path);

// How many interrupts arrived since the handlers were installed.
int interrupt_count();

}  // namespace quillmere::cli
