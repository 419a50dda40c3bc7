#include "shell/commands/creator_commands.hpp"

#include <memory>

#include "core/creator/displaced_meshes.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"

namespace quillmere::shell {

using namespace results;

void register_creator_commands(CommandRegistry& registry, ShellServices& services) {
  auto photos = std::make_shared<creator::CreatorPhotos>(services.engine);
  auto meshes = std::make_shared<creator::DisplacedMeshes>(*photos);
  registry.add({"creator_displaced_mesh",
                {{"request", ArgType::Object}},
                RunOn::Background,
                [photos, meshes](const CommandArgs& args) -> Result {
                  auto request = creator::displacement_request_from_json(args.value("request"));
                  if (!request) return Failure{request.error()};
                  auto answer = meshes->displace(request.value());
                  if (!answer) return Failure{answer.error()};
                  return json(std::move(answer.value()));
                }});
}

}  // namespace quillmere::shell
