/*
 * Opens links, files and folders by running a platform program with an argument list, and turns
 * its end into success or an error text. Every request goes through run(), which waits only a
 * limited time. On Linux revealing needs two steps, as the file manager's D-Bus call may go
 * unanswered.
 */
#include "shell/system_opener.hpp"

#include <filesystem>

#include "core/child_process.hpp"

namespace quillmere::shell {
namespace {

// Openers normally return as soon as the handler has started; one that is
// still running after this is taken to have started it.
constexpr std::chrono::milliseconds kOpenerWait{3000};

}  // namespace

std::string file_uri(const std::string& absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127. A space (0x20) becomes %20,
  // and a UTF-8 é (C3 A9) becomes %C3%A9.
  for (unsigned char c : absolute_path) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri;
}

Outcome<void> SystemOpener::run(const std::vector<std::string>& argv) {
  auto exit = run_child(argv, kOpenerWait);
  if (!exit) return Failure{exit.error()};
  const ChildExit& ended = exit.value();
  // An opener still running after the wait counts as success. Otherwise its own error text is
  // preferred, and the exit status is named only when that text is empty.
  if (!ended.finished || ended.status == 0) return {};
  if (!ended.stderr_text.empty()) return Failure{ended.stderr_text};
  return Failure{"'" + argv.front() + "' exited with status " + std::to_string(ended.status)};
}

#if defined(__APPLE__)

Outcome<void> SystemOpener::open_url(const std::string& url) {
  return run({"open", url});
}
Outcome<void> SystemOpener::open_path(const std::string& path) {
  return run({"open", path});
}
Outcome<void> SystemOpener::reveal_path(const std::string& path) {
  return run({"open", "-R", path});
}

#else

Outcome<void> SystemOpener::open_url(const std::string& url) {
  return run({"xdg-open", url});
}
Outcome<void> SystemOpener::open_path(const std::string& path) {
  return run({"xdg-open", path});
}

Outcome<void> SystemOpener::reveal_path(const std::string& path) {
  std::error_code ignored;
  // A file URI needs an absolute path, so a relative one is resolved against the current
  // directory.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  // The list is written as text with quotes around the URI. file_uri() encodes an apostrophe as
  // %27, so a path cannot end the quoted string early.
  auto shown = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                    "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                    "['" + file_uri(absolute.string()) + "']", ""});
  if (shown) return shown;
  // No file manager answers the call: open the folder that holds the item.
  const std::filesystem::path folder = absolute.has_parent_path() ? absolute.parent_path() : absolute;
  return run({"xdg-open", folder.string()});
}

#endif

}  // namespace quillmere::shell
