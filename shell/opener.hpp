#pragma once

#include <string>

#include "core/outcome.hpp"

namespace quillmere::shell {

// Hands a web link or a file to the operating system. A failure carries the
// system opener's own text.
class Opener {
 public:
  virtual ~Opener() = default;
  // Opens a link in the default web browser.
  virtual Outcome<void> open_url(const std::string& url) = 0;
  // Opens a file or folder with the application the system associates with it.
  virtual Outcome<void> open_path(const std::string& path) = 0;
  // Shows the item selected in a file-manager window.
  virtual Outcome<void> reveal_path(const std::string& path) = 0;
};

}  // namespace quillmere::shell
