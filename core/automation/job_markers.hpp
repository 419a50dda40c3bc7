#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/outcome.hpp"

namespace quillmere::automation {

// The files the application writes for a running job, all in the job-files
// folder of `data_dir` and named by the job id. Every call first applies the
// job id rule to `id` and fails with its text, so an id never reaches a path
// it could escape from.

// Appends one progress line. Line feeds and carriage returns at the end of
// `line` are dropped and one line feed is written after it; a line break left
// in the middle is refused with "Automation progress lines must not contain
// line breaks". The line is not parsed; an empty line is written as such.
// The folder is created when missing ("Failed to create automation jobs
// directory '<folder>': <reason>"); the file is opened for appending and
// created rw for user, group and others before the file-creation mask
// ("Failed to open automation progress file '<path>': <reason>"); a short or
// failed write gives "Failed to write automation progress file '<path>':
// <reason>". Appends to one job's file must not run concurrently.
Outcome<void> append_progress_line(const std::filesystem::path& data_dir, const std::string& id,
                                   const std::string& line);

// Removes the cancel marker (a missing one is fine; otherwise "Failed to
// remove cancel marker '<path>': <reason>") and writes the finished marker
// {"finishedAt":<now_ms>,"ok":<ok>} as compact JSON, with the label
// "automation job finished marker".
Outcome<void> finish_job(const std::filesystem::path& data_dir, const std::string& id, bool ok, std::int64_t now_ms);

// Creates the progress file when missing and sets its modification time to
// now: a job waiting in the queue tells the tool the application holds it.
Outcome<void> touch_progress_file(const std::filesystem::path& data_dir, const std::string& id);

// True exactly when the job's cancel marker exists.
Outcome<bool> is_job_cancelled(const std::filesystem::path& data_dir, const std::string& id);

}  // namespace quillmere::automation
