/*
 * Provides the path, file and JSON primitives that the registry and the file replacement build on.
 * System errors and parser exceptions are turned into Failure values, so callers test an Outcome
 * instead of catching. Name handling is pure text work: numbered_name splits a name with stem_of
 * and extension_of, and first_free_name tries its candidates against the disk. parse_json measures
 * nesting before it lets the recursive-value parser see the text.
 */
#include "core/fs_paths.hpp"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cstring>
#include <fstream>

#include "core/path_text.hpp"
#include "engine/utf8.hpp"

namespace quillmere {

std::string error_text(const std::error_code& error) {
  return error.message();
}

Outcome<fs::path> canonical_path(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return Failure{error_text(error)};
  return resolved;
}

// Compares components as text and touches no disk, so links and ".." are not resolved: "/a/../x"
// counts as inside "/a". Both paths need to be canonical for the answer to describe real
// locations.
bool path_inside(const fs::path& child, const fs::path& parent) {
  auto c = child.begin();
  for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
    if (p->empty() && std::next(p) == parent.end()) break;  // trailing separator
    if (c == child.end() || *c != *p) return false;
  }
  return true;
}

bool is_plain_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> extension_of(std::string_view file_name) {
  // Without this case the last dot of ".." would split it into the stem "." and an empty
  // extension.
  if (file_name == "..") return std::nullopt;
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(file_name.substr(dot + 1));
}

std::string stem_of(std::string_view file_name) {
  if (file_name == "..") return std::string(file_name);
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

namespace {

// Decodes one UTF-8 sequence at text[i]; 0 bytes used when it is invalid.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte gives the length: 0xE2 means 3 bytes. A continuation byte such as 0x80 gives 0
  // and is reported as invalid.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > text.size() || !is_valid_utf8(text.substr(i, length))) return 0;
  code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  // Each continuation byte adds six bits. For C3 89 the lead leaves 3, and 3 << 6 | 9 is 201,
  // U+00C9.
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
  return length;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  // Created once and kept for the life of the process. If the locale is unavailable the handle is
  // null, and characters beyond ASCII are then copied unchanged.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead - 'A' + 'a') : static_cast<char>(lead));
      ++i;
      continue;
    }
    char32_t code = 0;
    const std::size_t used = decode_utf8(text, i, code);
    // Only one byte is consumed here, so decoding picks up again at the next valid sequence.
    if (used == 0) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    const char32_t lower = utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), utf8)) : code;
    engine::append_utf8(lower, out);
    i += used;
  }
  return out;
}

fs::path numbered_name(const fs::path& target, unsigned long long n) {
  const std::string name = target.filename().native();
  std::string stem = name.empty() ? std::string() : stem_of(name);
  // "photo.png" with n = 2 becomes "photo-2.png" and "a." becomes "a-2". A target ending in a
  // slash has no file name and gives "render-2".
  if (stem.empty() || !is_valid_utf8(stem)) stem = "render";
  const auto extension = name.empty() ? std::nullopt : extension_of(name);
  std::string candidate = stem + "-" + std::to_string(n);
  if (extension && !extension->empty() && is_valid_utf8(*extension)) candidate += "." + *extension;
  return target.parent_path() / candidate;
}

bool something_exists(const fs::path& path) {
  struct stat info {};
  // lstat looks at the link itself, so a dangling link still counts as a taken name.
  return ::lstat(path.c_str(), &info) == 0;
}

fs::path first_free_name(const fs::path& target) {
  if (!something_exists(target)) return target;
  for (unsigned long long n = 2;; ++n) {
    fs::path candidate = numbered_name(target, n);
    if (!something_exists(candidate)) return candidate;
  }
}

Outcome<void> create_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Failure{error_text(error)};
  return {};
}

Outcome<std::string> read_whole_file(const fs::path& path) {
  // Opened without waiting (a FIFO would block until a writer came), and
  // read only when it is a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failure{std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    return Failure{std::strerror(code)};
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failure{S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file"};
  }
  std::string bytes;
  // The size is only a hint for the allocation; the loop reads until end of file, so a file that
  // grows meanwhile is still read correctly.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      const int code = errno;
      ::close(fd);
      return Failure{std::strerror(code)};
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

Outcome<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path) {
  auto text = read_whole_file(path);
  if (!text) return Failure{"Cannot read '" + path.string() + "': " + text.error()};
  return std::vector<std::uint8_t>(text.value().begin(), text.value().end());
}

Outcome<void> write_whole_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Failure{std::strerror(errno)};
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out write errors while they can still be returned; the stream's
  // destructor would drop them.
  out.flush();
  if (!out) return Failure{std::strerror(errno)};
  return {};
}

std::string json_error_text(const std::exception& error) {
  std::string text = error.what();
  if (text.rfind("[json.exception.", 0) == 0) {
    const auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// Brackets are counted, not matched; malformed text is left to the parser. With limit 1, "[[1]]"
// returns 1, the offset of the second bracket.
std::optional<std::size_t> json_depth_beyond(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // An escaped quote must not end the string. After a backslash at the very end, i passes the
      // size and the loop simply stops.
      if (c == '\\')
        ++i;  // the escaped character
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // A closer without an opener is ignored below, because the unsigned depth would wrap at
      // zero.
      if (++depth > limit) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

Outcome<Json> parse_json(std::string_view text) {
  // This has to run before the parser. The offset counts from 0 and the message from 1, hence the
  // added one.
  if (const auto at = json_depth_beyond(text, kMaxJsonDepth))
    return Failure{"syntax error at byte " + std::to_string(*at + 1) + ": nested deeper than " +
                   std::to_string(kMaxJsonDepth) + " levels"};
  try {
    return Json::parse(text);
  } catch (const std::exception& error) {
    return Failure{json_error_text(error)};
  }
}

}  // namespace quillmere
