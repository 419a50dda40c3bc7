#pragma once

namespace quillmere::shell {

// The process entry of quillmere-desktop: runs the start-up sequence and
// returns the exit status when the application ends.
//
//  1. Single instance (skipped when QUILLMERE_DISABLE_SINGLE_INSTANCE is "1"):
//     a command line handed to the running instance ends this process with 0.
//  2. The start mode is chosen (choose_start_mode) from --serve, --headless,
//     the display and the launch request.
//  3. The shared wiring (DesktopWiring) is built and started with the mode's
//     command thread and window host; QUILLMERE_E2E_HEADLESS="1" shows
//     windows off-screen, unraised.
//  4. Setup on the command thread: jobs, open paths, windows.
//  5. Windowed: the event loop runs until the last window closes or
//     SIGINT/SIGTERM. Serve: one line with the page address goes to stdout
//     and the process waits for SIGINT/SIGTERM. Headless jobs: the queued
//     jobs run and the process ends when none is left.
//
// A failed start prints "error while running Quillmere: <reason>" and
// returns 1.
int run_desktop(int argc, char** argv);

}  // namespace quillmere::shell
