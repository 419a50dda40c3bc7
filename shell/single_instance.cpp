#include "shell/single_instance.hpp"

namespace quillmere::shell {

InstanceRole acquire_single_instance(const std::vector<std::string>&) {
  return InstanceRole::Primary;
}

}  // namespace quillmere::shell
