#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "core/json_document.hpp"

namespace quillmere::cli {

// What people see on standard error while a job runs.
//  - On a terminal: one line redrawn in place ("\r"): a bar, the files done
//    of the total, the current file ("design.png → mockup.psd" for a render),
//    the time so far and, once a file is done, an estimate of the time left.
//    finish() clears it.
//  - Elsewhere: one plain line per finished file.
class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* out, bool terminal);

  void show(const Json& line);
  // Keeps the clock on the terminal line moving between lines (at most once a second).
  void tick();
  void finish();

 private:
  void redraw();

  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_;
  long total_ = 0;
  long done_ = 0;
  std::string current_;
  long percent_ = -1;  // of the current file, -1 when not reported
  std::chrono::steady_clock::time_point drawn_at_;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string duration_text(std::chrono::seconds duration);

// The label of a file in progress lines: "design.png → mockup.psd" when a
// template is named, else the input's name.
std::string file_label(const Json& line);

}  // namespace quillmere::cli
