/*
 * Turns path bytes into text that can be shown, and reads size and time from the file system. One
 * UTF-8 scanner serves both the lossy conversion and the validity check, so the two agree on what
 * counts as invalid. The text functions look only at the characters of a path; file_status is the
 * one that touches the disk.
 */
#include "core/path_text.hpp"

#include <sys/stat.h>

#include <vector>

#include "core/text.hpp"

namespace quillmere {
namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or the negated
// length of the maximal invalid prefix to replace (at least 1).
int utf8_sequence_length(std::string_view bytes, std::size_t i) {
  // Where char is signed, bytes from 0x80 up are negative and would fail the range checks below,
  // hence the cast.
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  int need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the
  // single-byte failure, as do stray continuation bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // The narrowed second byte rules out overlong forms here and for 0xF0; the upper bound for
    // 0xF4 stops at U+10FFFF.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // k counts the bytes accepted so far, lead included. For E2 82 at the end of the text, k = 1
    // passes and k = 2 returns -2. A byte that does not fit is not counted, so the caller examines
    // it again as a possible lead.
    if (i + k >= bytes.size()) return -k;
    const unsigned char c = at(i + k);
    const bool in_range = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
    if (!in_range) return -k;
  }
  return need + 1;
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// The scanner never returns 0, so each round advances. The result can outgrow the reserved size,
// since one bad byte becomes three.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const int length = utf8_sequence_length(bytes, i);
    if (length > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const int length = utf8_sequence_length(bytes, i);
    if (length < 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// For "\\?\UNC\server\share" the four-character prefix goes first, then "UNC\", and "\\" is put
// before "server\share". The view into text is copied into a new string before text goes out of
// scope.
std::string path_text(const std::filesystem::path& path) {
  std::string text = utf8_lossy(path.native());
  constexpr std::string_view kVerbatim = "\\\\?\\";
  if (!std::string_view(text).starts_with(kVerbatim)) return text;
  std::string_view rest = std::string_view(text).substr(kVerbatim.size());
  if (starts_with_ignoring_ascii_case(rest, "UNC\\")) return "\\\\" + std::string(rest.substr(4));
  if (rest.size() >= 3 && is_ascii_letter(rest[0]) && rest[1] == ':' && rest[2] == '\\') return std::string(rest);
  return text;
}

std::string file_name(const std::filesystem::path& path) {
  // Components split on "/", with empty and "." components skipped; the name
  // is the last one unless that is "..".
  const std::string_view text = path.native();
  std::string_view last;
  bool has_component = false;
  std::size_t start = 0;
  // The bound is inclusive so that an empty path or a trailing slash ends in one empty part, which
  // is skipped: "/a/b/" yields "", "a", "b", "" and keeps "b".
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") {
      last = part;
      has_component = true;
    }
    start = end + 1;
  }
  // Only the last component is checked, so invalid bytes in a parent folder do not matter.
  if (!has_component || last == ".." || !is_valid_utf8(last)) return "Untitled";
  return std::string(last);
}

// stat follows symbolic links, so the figures are those of the target. Nanoseconds are cut to
// whole milliseconds: 5 s and 1999999 ns give 5001.
FileStatus file_status(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  FileStatus status;
  status.sizeBytes = static_cast<std::uint64_t>(info.st_size);
#if defined(__APPLE__)
  const auto& mtime = info.st_mtimespec;
#else
  const auto& mtime = info.st_mtim;
#endif
  // A time before the epoch counts as unavailable.
  if (mtime.tv_sec >= 0) status.modifiedMs = static_cast<std::int64_t>(mtime.tv_sec) * 1000 + mtime.tv_nsec / 1000000;
  return status;
}

}  // namespace quillmere
