/*
 * Follows the images of a render through its progress reports and turns each report into zero, one
 * or two JSON lines. lines_for finds the job by design id and the image through match, then moves
 * that image from unstarted to started to finished. The counters and the current file and percent
 * change along the way, so reports have to be passed in the order they arrive.
 */
#include "core/automation/render_tracking.hpp"

#include <algorithm>
#include <cmath>

#include "core/automation/progress_lines.hpp"
#include "core/batch/naming.hpp"

namespace quillmere::automation {

// With 2 files, 1 completed and the job at 75 percent, the share is 0.75 × 2 − 1 = 0.5, so the
// file is at 50. A report with no files counts as one, and a share below zero, as when the
// completed count runs ahead, becomes 0.
int file_percent(const batch::RenderProgress& report) {
  const double files = static_cast<double>(std::max<std::size_t>(1, report.totalFiles));
  const double share = (report.percent / 100.0) * files - static_cast<double>(report.completedFiles);
  return std::clamp(static_cast<int>(std::lround(share * 100.0)), 0, 100);
}

RenderTracking::RenderTracking(const std::vector<batch::RenderJob>& jobs, std::size_t total) : total_(total) {
  for (const batch::RenderJob& render : jobs) {
    Job job{render.designId, render.primaryDesignPath, {}};
    for (const std::string& path : render.templatePaths) job.images.push_back({path, batch::file_name_of(path)});
    jobs_.push_back(std::move(job));
  }
}

// The order of the passes matters when one job holds two PSDs of the same file name: the running
// one gets the report before the waiting one.
RenderTracking::Image& RenderTracking::match(Job& job, const std::string& file) {
  for (Image& image : job.images)
    if (image.started && !image.finished && image.name == file) return image;
  for (Image& image : job.images)
    if (!image.started && !image.finished && image.name == file) return image;
  // A late report of a PSD that already ended changes nothing.
  for (Image& image : job.images)
    if (image.name == file) return image;
  // An unknown name becomes an image of its own, with the name standing in for the path. Adding it
  // can move the vector's elements, so references taken earlier into job.images do not survive
  // this call.
  job.images.push_back({file, file});
  return job.images.back();
}

std::vector<Json> RenderTracking::lines_for(const batch::RenderProgress& report) {
  if (report.stage == "starting" || report.stage == "paused" || report.stage == "deleted" || report.currentFile.empty())
    return {};
  const auto job =
      std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.designId == report.designId; });
  if (job == jobs_.end()) return {};
  Image& image = match(*job, report.currentFile);
  // Numbers follow the order of first reports, not the order of the job's PSDs.
  if (image.index == 0) image.index = next_index_++;
  const FileLine file{image.index, total_, job->inputPath, image.path, std::nullopt};

  std::vector<Json> lines;
  const bool ends = report.stage == "rendered" || report.stage == "failed" || report.stage == "cancelled";
  if (ends) {
    // A repeated end must not count the file twice.
    if (image.finished) return lines;
    image.finished = true;
    ++finished_;
    const bool ok = report.stage == "rendered";
    if (ok) ++succeeded_;
    std::optional<std::string> message;
    if (!ok) message = report.stage == "cancelled" ? "cancelled" : "Render failed.";
    lines.push_back(finish_file_line(file, ok, message));
    current_file_ = image.name;
    current_percent_ = ok ? 100 : current_percent_;
    return lines;
  }
  if (image.finished) return lines;
  if (!image.started) {
    image.started = true;
    lines.push_back(start_file_line(file));
  }
  const int percent = file_percent(report);
  // Reports of a finishing image and of the next one interleave: the
  // file's percent only grows.
  if (percent > image.percent) {
    image.percent = percent;
    lines.push_back(file_progress_line(file, percent));
  }
  current_file_ = image.name;
  current_percent_ = image.percent;
  return lines;
}

}  // namespace quillmere::automation
