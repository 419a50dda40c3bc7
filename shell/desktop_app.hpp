#pragma once

namespace quillmere::shell {

// The process entry of quillmere-desktop: runs the start-up sequence and
// returns the exit status when the application ends.
//
//  1. Single instance (skipped when QUILLMERE_DISABLE_SINGLE_INSTANCE is "1"):
//     a command line handed to the running instance ends this process with 0.
//  2. QUILLMERE_E2E_HEADLESS="1" shows windows off-screen, unraised.
//  3. The opener, the pending-automation queues, the command registry and
//     dispatcher, the background runtime and the bridge are set up.
//  4. Setup on the command thread: launch request, single-instance listener,
//     jobs, open paths, windows.
//  5. The event loop runs until the last window closes or SIGINT/SIGTERM.
//
// Without a display, or with --serve, no window is opened: the bridge serves
// the pages to a browser and one line with the page address goes to stdout.
// A failed start prints "error while running Quillmere: <reason>" and
// returns 1.
int run_desktop(int argc, char** argv);

}  // namespace quillmere::shell
