#pragma once

#include <string>
#include <vector>

namespace quillmere::shell {

enum class InstanceRole {
  Primary,    // this process runs the application
  Forwarded,  // the command line went to the running instance; exit with 0
};

// Becomes the one running instance for this user, or hands the command line
// to the instance that already runs. Not called when
// QUILLMERE_DISABLE_SINGLE_INSTANCE is exactly "1".
//
// The single-instance socket plugs in here; until it does every process is
// primary.
InstanceRole acquire_single_instance(const std::vector<std::string>& launch_args);

}  // namespace quillmere::shell
