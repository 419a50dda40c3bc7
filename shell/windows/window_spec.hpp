#pragma once

#include <string_view>

namespace quillmere::shell {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kAutomationWindow = "automation";

// How a window is created. Both windows load the same page; the front end
// picks its interface from the label.
struct WindowSpec {
  std::string_view label;
  std::string_view title;
  int width;  // inner size in logical pixels
  int height;
  int min_width;
  int min_height;
  std::string_view failure_prefix;  // followed by the reason
};

inline constexpr WindowSpec kMainWindowSpec{
    kMainWindow, "Quillmere", 1440, 900, 1040, 720, "Failed to open the Quillmere window: "};
inline constexpr WindowSpec kAutomationWindowSpec{
    kAutomationWindow, "Quillmere", 470, 360, 420, 360, "Failed to open the Quillmere processing window: "};

// The shape for a label; any label other than "automation" is a main window.
constexpr const WindowSpec& window_spec(std::string_view label) {
  return label == kAutomationWindow ? kAutomationWindowSpec : kMainWindowSpec;
}

}  // namespace quillmere::shell
