#include "core/debug_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/app_data_dir.hpp"
#include "core/environment.hpp"
#include "core/text.hpp"

namespace quillmere {
namespace {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool debug_log_enabled() {
  auto value = env_value("QUILLMERE_DEBUG_LOG");
  return value && (*value == "1" || equals_ignoring_ascii_case(*value, "true"));
}

Outcome<std::filesystem::path> debug_log_path() {
  auto root = app_data_dir();
  if (!root) return Failure{root.error()};
  return root.value() / "logs" / "debug.log";
}

Outcome<void> append_debug_log(std::string_view event, const Json& payload) {
  if (!debug_log_enabled()) return {};
  auto path = debug_log_path();
  if (!path) return Failure{path.error()};

  std::error_code error;
  std::filesystem::create_directories(path.value().parent_path(), error);
  if (error) return Failure{error.message()};

  Json line = Json::object();
  line["event"] = std::string(event);
  line["payload"] = payload;
  line["timestampMs"] = now_ms();
  const std::string text = to_compact_json(line) + "\n";

  const int fd = ::open(path.value().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Failure{std::strerror(errno)};
  const ssize_t written = ::write(fd, text.data(), text.size());
  const int write_errno = errno;
  ::close(fd);
  if (written < 0) return Failure{std::strerror(write_errno)};
  if (static_cast<std::size_t>(written) != text.size()) return Failure{"short write to the debug log"};
  return {};
}

}  // namespace quillmere
