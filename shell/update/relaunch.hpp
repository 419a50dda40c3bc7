#pragma once

#include <chrono>

namespace quillmere::shell {

// Replaces the running program with a fresh start of its executable (the
// installed file, also after an update replaced it) with the same arguments,
// once `delay` has passed so the current answer can still go out. Every open
// file is closed for the new start. Returns at once.
void relaunch_after(std::chrono::milliseconds delay);

}  // namespace quillmere::shell
