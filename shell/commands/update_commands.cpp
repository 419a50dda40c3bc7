#include "shell/commands/update_commands.hpp"

#include <chrono>
#include <fstream>

#include "core/app_identity.hpp"
#include "core/automation/own_executable.hpp"
#include "core/debug_log.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/update/minisign.hpp"
#include "core/update/update_install.hpp"
#include "core/update/update_manifest.hpp"
#include "core/update/update_source.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"
#include "shell/update/relaunch.hpp"
#include "shell/update/update_download.hpp"

namespace quillmere::shell {
namespace {

using namespace results;
namespace fs = std::filesystem;

constexpr std::size_t kManifestLimit = 1 << 20;
constexpr std::size_t kDownloadLimit = std::size_t{1} << 30;

// The newer release the configured manifest offers, if any.
Outcome<std::optional<update::UpdateRelease>> newer_release() {
  auto source = update::configured_update_source();
  if (!source) return Failure{source.error()};
  std::string manifest;
  if (auto fetched =
          fetch_address(source.value().endpoint, kManifestLimit, [&](std::string_view chunk) { manifest += chunk; });
      !fetched)
    return Failure{fetched.error()};
  return update::newer_release(manifest, update::current_platform(), kAppVersion);
}

Outcome<void> install_newer_release() {
  auto source = update::configured_update_source();
  if (!source) return Failure{source.error()};
  auto key = update::parse_public_key(source.value().public_key);
  if (!key) return Failure{key.error()};
  auto release = newer_release();
  if (!release) return Failure{release.error()};
  if (!release.value()) return Failure{"No update is available."};
  auto executable = automation::own_executable_path();
  if (!executable) return Failure{"Failed to resolve the Quillmere executable: " + executable.error()};
  const fs::path prefix = executable.value().parent_path().parent_path();

  // The download goes beside the installed tree, checked before anything is unpacked.
  // A fixed name: the manifest's texts never make up a path.
  const fs::path archive = prefix / ".update-download.tar.gz";
  struct Remove {
    fs::path file;
    ~Remove() {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } remove{archive};
  std::ofstream out(archive, std::ios::binary | std::ios::trunc);
  if (!out) return Failure{"Cannot install the update into '" + path_text(prefix) + "': it is not writable"};
  update::DownloadDigest digest;
  if (auto fetched = fetch_address(release.value()->url, kDownloadLimit,
                                   [&](std::string_view chunk) {
                                     digest.add(chunk);
                                     out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                                   });
      !fetched)
    return Failure{fetched.error()};
  out.close();
  if (!out) return Failure{"Cannot install the update into '" + path_text(prefix) + "': the download was not saved"};
  if (auto verified = update::verify_signature(key.value(), release.value()->signature, digest.finish()); !verified)
    return verified;
  return update::install_archive(archive, prefix);
}

}  // namespace

void register_update_commands(CommandRegistry& registry) {
  // An automatic check of a build without an update source answers "nothing
  // newer": automatic checks are silent, and this one could never succeed.
  registry.add(
      {"check_for_update", {{"automatic", ArgType::Boolean}}, RunOn::Background, [](const CommandArgs& args) -> Result {
         if (args.boolean("automatic") && !update::configured_update_source()) return json(Json(nullptr));
         auto release = newer_release();
         if (!release) return Failure{release.error()};
         if (!release.value()) return json(Json(nullptr));
         Json found = Json::object();
         found["version"] = release.value()->version;
         found["date"] = release.value()->date;
         found["notes"] = release.value()->notes;
         return json(found);
       }});
  registry.add({"install_update", {}, RunOn::Background, [](const CommandArgs&) -> Result {
                  auto installed = install_newer_release();
                  (void)append_debug_log(installed ? "updater.install.complete" : "updater.install.failed",
                                         installed ? Json(nullptr) : Json{{"error", installed.error()}});
                  return done_or_failure(installed);
                }});
  registry.add({"restart_application", {}, RunOn::CommandThread, [](const CommandArgs&) -> Result {
                  relaunch_after(std::chrono::milliseconds(300));
                  return json(Json(nullptr));
                }});
}

}  // namespace quillmere::shell
