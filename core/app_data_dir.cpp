/*
 * Finds the data folder by trying its sources in order and taking the first usable one. The home
 * folder comes last, and its failure is handed on unchanged.
 */
#include "core/app_data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <string_view>

#include "core/app_identity.hpp"
#include "core/environment.hpp"
#include "core/text.hpp"

namespace quillmere {

Outcome<std::filesystem::path> home_folder() {
  // An empty HOME counts as unset; joined with ".local" it would give a path relative to the
  // working folder.
  if (auto home = env_value("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  // getpwuid returns null when there is no entry, and its result may be overwritten by a later
  // call, so the folder is copied at once.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
    return std::filesystem::path(entry->pw_dir);
  return Failure{"The home folder could not be determined"};
}

Outcome<std::filesystem::path> app_data_dir() {
  if (auto configured = env_value("QUILLMERE_APP_DATA_DIR"); configured && !is_blank(*configured))
    return std::filesystem::path(*configured);

#if defined(__APPLE__)
  auto home = home_folder();
  if (!home) return home;
  return home.value() / "Library" / "Application Support" / std::string(kAppIdentifier);
#else
  // The XDG base-directory rules ignore a relative XDG_DATA_HOME.
  if (auto xdg = env_value("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
    return std::filesystem::path(*xdg) / std::string(kAppIdentifier);
  auto home = home_folder();
  if (!home) return home;
  return home.value() / ".local" / "share" / std::string(kAppIdentifier);
#endif
}

}  // namespace quillmere
