/*
 * Shows a job's progress as one status line redrawn in place on a terminal, or as one printed line
 * per finished file elsewhere. show keeps the counts, current file and percentage from the
 * progress lines; tick redraws between them so that the clock moves on. finish wipes the status
 * line, so later output starts on an empty one.
 */
#include "cli/progress_display.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include "core/path_text.hpp"

namespace quillmere::cli {
namespace {

std::string name_of(const Json& line, const char* key) {
  const auto found = line.find(key);
  if (found == line.end() || !found->is_string()) return "";
  return file_name(std::filesystem::path(found->get<std::string>()));
}

long number_of(const Json& line, const char* key, long fallback) {
  const auto found = line.find(key);
  return found != line.end() && found->is_number_integer() ? found->get<long>() : fallback;
}

// Falls back to 80 when the stream is no terminal or the terminal reports a width of 0.
std::size_t terminal_columns(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Cuts the text to at most `columns` characters (UTF-8 sequences counted once).
std::string fit(const std::string& text, std::size_t columns) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a cut always falls
    // before a whole one: "a→b" cut to 2 gives "a→", which is four bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

// Hours appear only when needed: 65 s gives "1:05" and 3725 s gives "1:02:05". A negative duration
// counts as 0.
std::string duration_text(std::chrono::seconds duration) {
  const long total = duration.count() < 0 ? 0 : static_cast<long>(duration.count());
  const long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, seconds);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", minutes, seconds);
  }
  return text;
}

std::string file_label(const Json& line) {
  const std::string input = name_of(line, "inputPath");
  const std::string templ = name_of(line, "templatePath");
  return templ.empty() ? input : input + " → " + templ;
}

ProgressDisplay::ProgressDisplay(std::FILE* out, bool terminal)
    : out_(out), terminal_(terminal), started_(std::chrono::steady_clock::now()) {}

void ProgressDisplay::show(const Json& line) {
  if (!line.is_object() || line.value("type", "") != "progress") return;
  const std::string phase = line.value("phase", "");
  // A line without a total keeps the last known one.
  total_ = number_of(line, "total", total_);
  if (phase == "start-file") {
    current_ = file_label(line);
    // -1 stands for no percentage known; redraw then leaves it out.
    percent_ = -1;
  }
  if (phase == "file-progress") percent_ = number_of(line, "percent", percent_);
  if (phase == "finish-file") {
    ++done_;
    percent_ = -1;
    if (!terminal_) {
      const bool ok = line.value("ok", false);
      std::string text = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "] " +
                         (ok ? "done: " : "failed: ") + file_label(line);
      if (!ok) text += ": " + line.value("errorMessage", std::string("failed"));
      std::fprintf(out_, "%s\n", text.c_str());
      std::fflush(out_);
    }
  }
  if (terminal_) redraw();
}

void ProgressDisplay::redraw() {
  constexpr long WIDTH = 20;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_);
  if (total_ == 0 && done_ == 0) {
    std::fprintf(out_, "\r\033[KWaiting for Quillmere…  %s", duration_text(elapsed).c_str());
    std::fflush(out_);
    drawn_ = true;
    drawn_at_ = std::chrono::steady_clock::now();
    return;
  }
  // Capping at total_ keeps the bar within WIDTH; otherwise the '-' count below could turn
  // negative and become huge as a size_t. With 3 of 8 done, 20 * 3 / 8 fills 7 places.
  const long filled = total_ > 0 ? WIDTH * std::min(done_, total_) / total_ : 0;
  std::string text = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(WIDTH - filled), '-') + "] " + std::to_string(done_) + "/" +
                     std::to_string(total_) + "  " + duration_text(elapsed);
  // Assumes the remaining files take as long as the finished ones on average: 3 of 8 after 30 s
  // gives 30 * 5 / 3, so "about 0:50 left". Requiring done_ > 0 also avoids a division by zero.
  if (done_ > 0 && total_ > done_) text += ", about " + duration_text(elapsed * (total_ - done_) / done_) + " left";
  if (!current_.empty()) text += "  " + current_;
  if (!current_.empty() && percent_ >= 0) text += " (" + std::to_string(percent_) + "%)";
  // One column stays free so the text does not wrap; "\r\033[K" clears a single row and would
  // leave the rest of a wrapped line behind.
  std::fprintf(out_, "\r\033[K%s", fit(text, terminal_columns(out_) - 1).c_str());
  std::fflush(out_);
  drawn_ = true;
  drawn_at_ = std::chrono::steady_clock::now();
}

void ProgressDisplay::tick() {
  // Measured from the last drawing, so lines that arrive quickly make extra redraws here
  // unnecessary.
  if (terminal_ && std::chrono::steady_clock::now() - drawn_at_ >= std::chrono::seconds(1)) redraw();
}

void ProgressDisplay::finish() {
  if (!drawn_) return;
  std::fprintf(out_, "\r\033[K");
  std::fflush(out_);
  // Makes a second call do nothing until something is drawn again.
  drawn_ = false;
}

}  // namespace quillmere::cli
