#pragma once

#include <string_view>

namespace quillmere {

// Fixed when the application is built.
inline constexpr std::string_view kProductName = "Quillmere";
// Names the application data folder, the single-instance socket and the
// file-manager actions.
inline constexpr std::string_view kAppIdentifier = "app.quillmere.desktop";
inline constexpr std::string_view kAppVersion = "0.1.86";

}  // namespace quillmere
