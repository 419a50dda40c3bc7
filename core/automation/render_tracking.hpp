#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/batch/render_job.hpp"
#include "core/json_document.hpp"

namespace quillmere::automation {

// Turns a render's progress reports into the per-file lines of an
// automation job. Reports name a PSD by its file name only, and one image
// may finish while the next one renders, so each report is matched to a PSD
// of its job: first a started, unfinished one with that file name, else an
// unstarted one, else one that already ended (the report is late), else the
// name itself. Every PSD gets a running index (1, 2,
// … across the whole automation job) when first reported.
class RenderTracking {
 public:
  RenderTracking(const std::vector<batch::RenderJob>& jobs, std::size_t total);

  // The lines this report calls for, in order: reports of the stages
  // "starting" and "paused" and reports without a file call for none;
  // "rendered", "failed" and "cancelled" end the file once; any other stage
  // starts it once and then reports its percent whenever that grows.
  std::vector<Json> lines_for(const batch::RenderProgress& report);

  // What the job's card shows: the file being worked on and its percent.
  const std::string& current_file() const { return current_file_; }
  int current_percent() const { return current_percent_; }
  std::size_t finished() const { return finished_; }
  std::size_t succeeded() const { return succeeded_; }

 private:
  struct Image {
    std::string path;
    std::string name;
    std::size_t index = 0;  // 0 until first reported
    bool started = false;
    bool finished = false;
    int percent = 0;
  };
  struct Job {
    std::string designId;
    std::string inputPath;
    std::vector<Image> images;
  };
  Image& match(Job& job, const std::string& file);

  std::vector<Job> jobs_;
  std::size_t total_;
  std::size_t next_index_ = 1;
  std::size_t finished_ = 0;
  std::size_t succeeded_ = 0;
  std::string current_file_;
  int current_percent_ = 0;
};

// A file's own percent from its job's report: round(((job percent / 100) ×
// max(1, total files) − completed files) × 100), clamped to 0..100.
int file_percent(const batch::RenderProgress& report);

}  // namespace quillmere::automation
