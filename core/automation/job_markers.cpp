/*
 * Keeps a job's state on disk as small files: a progress log that grows line by line, a cancel
 * marker whose mere existence is the signal, and a finished marker in JSON. Each public function
 * checks the id first and returns that failure before it builds a path. Appending to and touching
 * the progress file take the same steps: create the folder, open for append, act on the
 * descriptor, and let FileDescriptor close it on return. No state stays in memory between calls.
 */
#include "core/automation/job_markers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/automation/automation_paths.hpp"
#include "core/automation/job_id.hpp"
#include "core/automation/json_text_file.hpp"
#include "core/fs_paths.hpp"
#include "core/json_document.hpp"
#include "core/path_text.hpp"

namespace quillmere::automation {
namespace {

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

// Writes all of `bytes`, retrying short writes and interruptions; the
// failure is the system's text.
Outcome<void> write_all(int fd, std::string_view bytes) {
  // A write may take only part of the bytes. The view shrinks from the front by what was taken, so
  // 10 bytes with a first write of 4 leave 6 for the next round.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return Failure{std::strerror(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice. The negative value of a failed open is held but not closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Outcome<void> append_progress_line(const std::filesystem::path& data_dir, const std::string& id,
                                   const std::string& line) {
  if (auto id_ok = check_job_id(id); !id_ok) return id_ok;
  // Trimming a view leaves the caller's string alone: "x\n\r\n\r" shrinks to "x", and "\r\n" to
  // nothing.
  std::string_view text = line;
  while (!text.empty() && is_line_break(text.back())) text.remove_suffix(1);
  if (text.find_first_of("\r\n") != std::string_view::npos)
    return Failure{"Automation progress lines must not contain line breaks"};

  const auto folder = jobs_folder(data_dir);
  if (auto made = create_folders(folder); !made)
    return Failure{"Failed to create automation jobs directory '" + path_text(folder) + "': " + made.error()};

  const auto path = progress_file_path(data_dir, id);
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (file.get() < 0)
    return Failure{"Failed to open automation progress file '" + path_text(path) + "': " + std::strerror(errno)};
  const std::string failed = "Failed to write automation progress file '" + path_text(path) + "': ";
  if (auto written = write_all(file.get(), text); !written) return Failure{failed + written.error()};
  if (auto written = write_all(file.get(), "\n"); !written) return Failure{failed + written.error()};
  return {};
}

Outcome<void> finish_job(const std::filesystem::path& data_dir, const std::string& id, bool ok, std::int64_t now_ms) {
  if (auto id_ok = check_job_id(id); !id_ok) return id_ok;
  const auto cancel = cancel_marker_path(data_dir, id);
  std::error_code error;
  // Comes before the finished marker, so when the removal fails no finished marker is written.
  std::filesystem::remove(cancel, error);  // a missing marker is not an error here
  if (error) return Failure{"Failed to remove cancel marker '" + path_text(cancel) + "': " + error_text(error)};

  Json marker = Json::object();
  marker["finishedAt"] = now_ms;
  marker["ok"] = ok;
  return write_json_text(finished_marker_path(data_dir, id), to_compact_json(marker), "automation job finished marker");
}

Outcome<void> touch_progress_file(const std::filesystem::path& data_dir, const std::string& id) {
  if (auto id_ok = check_job_id(id); !id_ok) return id_ok;
  const auto folder = jobs_folder(data_dir);
  if (auto made = create_folders(folder); !made)
    return Failure{"Failed to create automation jobs directory '" + path_text(folder) + "': " + made.error()};
  const auto path = progress_file_path(data_dir, id);
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  // Null times mean now. The open alone would not change the time of a file that already exists.
  if (file.get() < 0 || ::futimens(file.get(), nullptr) != 0)
    return Failure{"Failed to open automation progress file '" + path_text(path) + "': " + std::strerror(errno)};
  return {};
}

Outcome<bool> is_job_cancelled(const std::filesystem::path& data_dir, const std::string& id) {
  if (auto id_ok = check_job_id(id); !id_ok) return Failure{id_ok.error()};
  return something_exists(cancel_marker_path(data_dir, id));
}

}  // namespace quillmere::automation
