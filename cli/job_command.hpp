#pragma once

#include "cli/command_line.hpp"

namespace quillmere::cli {

// "render", "import" and "library add": checks the arguments against the
// file system, writes the job file, starts the application with
// "--run-job <job file>", follows the job to its end and reports it. On
// success the job's files are removed (QUILLMERE_KEEP_JOB_FILES=1 keeps
// them); after any failure they stay, since they explain it. Returns the exit
// status.
int run_job_command(const CommandLine& line);

}  // namespace quillmere::cli
