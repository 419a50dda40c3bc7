#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::shell {

enum class InstanceRole {
  Primary,    // this process runs the application
  Forwarded,  // the command line went to the running instance; exit with 0
};

// Where the running instance listens: "<TMPDIR>/app.quillmere.desktop-si.sock"
// when TMPDIR is set and not blank, else
// "/tmp/app.quillmere.desktop-si-<effective user id>.sock", so that two users
// of one machine never meet.
std::filesystem::path single_instance_socket_path();

// Becomes the one running instance for this user, or hands the command line
// (program path first) to the instance listening at `socket`: the message
// is the argument list as a compact JSON array of strings, ended by closing
// the connection. Forwarded only when the whole message was written; when
// nothing listens, a stale socket file is deleted and this process is
// primary. Not called when QUILLMERE_DISABLE_SINGLE_INSTANCE is exactly "1".
InstanceRole acquire_single_instance(const std::filesystem::path& socket, const std::vector<std::string>& args);

}  // namespace quillmere::shell
