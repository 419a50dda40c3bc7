/*
 * Answers a request for a local image by checking the path text, then the extension, then the file
 * itself; each failed step ends in a 404. The opened file is held by a shared owner that the
 * streaming callback captures, so the descriptor outlives the handler and is closed when the last
 * holder goes. Size and modification time are read from that same descriptor and give both the
 * ETag and the length sent.
 */
#include "shell/bridge/local_image_route.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/fs_paths.hpp"
#include "core/text.hpp"
#include "shell/bridge/frontend_assets.hpp"

namespace quillmere::shell {
namespace {

// Upper bound for one read and its buffer: a file of 600 KiB takes at least three reads, of 256,
// 256 and 88 KiB.
constexpr std::size_t kChunkBytes = 256 * 1024;

struct ImageType {
  std::string_view extension;
  std::string_view content_type;
};

// This table alone decides what is served. The count must follow the list, since too large a count
// would leave entries with an empty extension.
constexpr std::array<ImageType, 5> kImageTypes{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
}};

std::optional<std::string_view> content_type_of(const std::string& path) {
  const auto slash = path.rfind('/');
  // Only the part after the last slash is looked at, so a folder called "a.png" does not lend its
  // extension to the files in it.
  const auto extension = extension_of(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
  if (!extension) return std::nullopt;
  for (const auto& type : kImageTypes)
    if (equals_ignoring_ascii_case(*extension, type.extension)) return type.content_type;
  return std::nullopt;
}

// An open file descriptor, closed with its last owner.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

// The regular file at `path`, opened for reading, with its status; nothing
// for anything else.
std::optional<std::pair<std::shared_ptr<OpenFile>, struct stat>> open_regular_file(const std::string& path) {
  struct stat info {};
  // Checked first so that nothing else is even opened; then opened without
  // waiting (a FIFO put there meanwhile would block until a writer came)
  // and checked again.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto file = std::make_shared<OpenFile>(fd);
  // Overwrites the first status, so size and time belong to the file actually opened, even if the
  // path was replaced in between. On failure the shared owner closes the descriptor.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return std::make_pair(std::move(file), info);
}

std::string etag_of(const struct stat& info) {
  // A file of 13 bytes changed at 5 seconds and 7 nanoseconds gets the tag "13-5000000007", quotes
  // included.
  const auto modified_ns = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
  return "\"" + std::to_string(info.st_size) + "-" + std::to_string(modified_ns) + "\"";
}

// If-None-Match holds `etag` (weak or strong) or "*".
bool none_match_hits(std::string_view header, const std::string& etag) {
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string candidate = trim_white_space(header.substr(0, comma));
    // Without a further comma the rest becomes empty, which ends the loop after this candidate.
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    if (candidate.rfind("W/", 0) == 0) candidate.erase(0, 2);
    if (candidate == "*" || candidate == etag) return true;
  }
  return false;
}

void not_found(httplib::Response& res, const std::string& text) {
  res.status = 404;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

void add_local_image_headers(httplib::Response& res) {
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  res.set_header("X-Content-Type-Options", "nosniff");
}

void answer_local_image(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.get_param_value("path");
  // An absent parameter reads as an empty string, which must be ruled out before front() may be
  // called.
  if (path.empty() || path.front() != '/' || has_control_character(path))
    return not_found(res, "Not found: the path must be absolute");
  const auto content_type = content_type_of(path);
  if (!content_type) return not_found(res, "Not found: only PNG, JPEG, WebP and SVG images are served");
  auto opened = open_regular_file(path);
  if (!opened) return not_found(res, "Not found: no image file at this path");
  const std::shared_ptr<OpenFile> file = opened->first;
  const struct stat info = opened->second;

  const std::string etag = etag_of(info);
  // set_header adds a line instead of replacing one, so an earlier Cache-Control would be sent
  // alongside this one.
  res.headers.erase("Cache-Control");
  res.set_header("Cache-Control", "private, no-cache");
  res.set_header("ETag", etag);
  // Decided after the headers are set, so a 304 carries the ETag too.
  if (none_match_hits(req.get_header_value("If-None-Match"), etag)) {
    res.status = 304;
    return;
  }
  // The size read when opening is what is sent: a file that shrinks
  // meanwhile ends the answer early instead of sending other bytes.
  res.set_content_provider(static_cast<std::size_t>(info.st_size), std::string(*content_type),
                           [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             std::string buffer(std::min(length, kChunkBytes), '\0');
                             ssize_t got;
                             do {
                               // pread takes the position as an argument, so no file position has
                               // to be kept between calls. A read interrupted by a signal is
                               // repeated.
                               got = ::pread(file->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
                             } while (got < 0 && errno == EINTR);
                             if (got <= 0) return false;
                             // A read may return less than asked for; just those bytes are passed
                             // on, and the next call comes with a later offset.
                             return sink.write(buffer.data(), static_cast<std::size_t>(got));
                           });
}

}  // namespace quillmere::shell
