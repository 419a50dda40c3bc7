#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/outcome.hpp"

namespace quillmere::shell {

// Fetches an https address (or plain http on this machine), following
// redirects and checking certificates; each chunk goes to `sink` as it
// arrives. Failures: "Cannot reach the update server: <reason>", "The update
// server answered <status>.", "The update is larger than <n> MB.".
Outcome<void> fetch_address(const std::string& address, std::size_t limit,
                            const std::function<void(std::string_view)>& sink);

}  // namespace quillmere::shell
