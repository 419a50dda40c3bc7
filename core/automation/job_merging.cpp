/*
 * Folds incoming requests into a job list, so that file-manager requests describing the same work
 * end up in one pending job. Each request is first turned into a job, then its key is compared
 * with those of the waiting jobs, with paths normalised so that different spellings compare equal.
 * Keys are computed anew for each comparison and not stored, so they follow the jobs' current
 * fields.
 */
#include "core/automation/job_merging.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quillmere::automation {
namespace {

bool starts_with_drive_letter(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
}

// A job that carries an error neither joins another nor takes in inputs.
bool mergeable(const AutomationJob& job) {
  return job.source == "explorer" && !job.error;
}

}  // namespace

std::string normalise_set_text(std::string_view text) {
  std::string normal = trim_white_space(text);
  // Separators are unified before the trailing ones are cut, so "C:\Mockups\Tees\" loses its last
  // one too and ends as "c:/mockups/tees".
  std::replace(normal.begin(), normal.end(), '\\', '/');
  while (!normal.empty() && normal.back() == '/') normal.pop_back();
  if (starts_with_drive_letter(normal))
    std::transform(normal.begin(), normal.end(), normal.begin(), [](unsigned char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
  return normal;
}

std::string merge_key(const AutomationJob& job) {
  std::string sets;
  // An absent list and an empty one give the same part of the key. Order counts: "a|b" and "b|a"
  // are different keys.
  if (job.request.sets)
    for (const std::string& set : *job.request.sets) {
      if (!sets.empty()) sets += "|";
      sets += normalise_set_text(set);
    }
  return job.kind + ":" + job.collection.value_or("") + ":" + job.libraryTarget.value_or("") + ":" + sets + ":" +
         job.request.formatId.value_or("") + ":" + normalise_set_text(job.request.outputRoot.value_or(""));
}

std::size_t merge_requests(std::vector<AutomationJob>& jobs, const std::vector<AutomationJobRequest>& requests) {
  std::size_t changed = 0;
  for (const AutomationJobRequest& request : requests) {
    if (request.id.empty()) continue;
    // The list includes jobs added earlier in this call, so an id repeated within one batch is not
    // added twice.
    if (std::any_of(jobs.begin(), jobs.end(), [&](const AutomationJob& job) { return job.id == request.id; })) continue;
    AutomationJob incoming = job_from_request(request);
    if (mergeable(incoming)) {
      const std::string key = merge_key(incoming);
      const auto same = std::find_if(jobs.begin(), jobs.end(), [&](const AutomationJob& job) {
        return job.status == JobStatus::Pending && mergeable(job) && merge_key(job) == key;
      });
      if (same != jobs.end()) {
        for (std::string& path : incoming.paths)
          if (std::find(same->paths.begin(), same->paths.end(), path) == same->paths.end())
            same->paths.push_back(std::move(path));
        // Counts the request even when all its paths were already there.
        ++changed;
        continue;
      }
    }
    jobs.push_back(std::move(incoming));
    ++changed;
  }
  return changed;
}

}  // namespace quillmere::automation
