#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "shell/windows/window_host.hpp"

namespace quillmere::shell::testing {

// A window host that keeps a log of what it was asked ("ensure main",
// "destroy automation", "set-height automation 640") and can be told to fail creating a label. The real
// GTK host is exercised by the window smoke test.
class RecordingWindowHost final : public WindowHost {
 public:
  Outcome<void> ensure(std::string_view label) override {
    log.push_back("ensure " + std::string(label));
    if (failing.count(std::string(label))) return Failure{"Failed to open: " + std::string(label)};
    open.insert(std::string(label));
    if (on_ensure) on_ensure(label);
    return {};
  }
  void destroy(std::string_view label) override {
    log.push_back("destroy " + std::string(label));
    open.erase(std::string(label));
  }
  bool exists(std::string_view label) const override { return open.count(std::string(label)) != 0; }
  void set_height(std::string_view label, int height) override {
    log.push_back("set-height " + std::string(label) + " " + std::to_string(height));
  }

  std::vector<std::string> log;
  std::set<std::string> open;
  std::set<std::string> failing;
  std::function<void(std::string_view)> on_ensure;
};

}  // namespace quillmere::shell::testing
