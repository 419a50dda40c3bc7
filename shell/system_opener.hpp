#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "shell/opener.hpp"

namespace quillmere::shell {

// The platform's own openers, started as programs without a shell in between:
// on Linux xdg-open for links and files, and the file manager's
// org.freedesktop.FileManager1 ShowItems call (through gdbus) for revealing,
// falling back to opening the containing folder; on macOS "open" and
// "open -R".
class SystemOpener final : public Opener {
 public:
  Outcome<void> open_url(const std::string& url) override;
  Outcome<void> open_path(const std::string& path) override;
  Outcome<void> reveal_path(const std::string& path) override;

 private:
  Outcome<void> run(const std::vector<std::string>& argv);
};

// "file://" followed by the absolute path with every byte outside the
// unreserved set and "/" percent-encoded.
std::string file_uri(const std::string& absolute_path);

}  // namespace quillmere::shell
