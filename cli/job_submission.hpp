#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/cli_error.hpp"
#include "cli/command_line.hpp"
#include "core/json_document.hpp"

namespace quillmere::cli {

// "cli-<milliseconds>-<process id>": unique per run and within the job id rule.
std::string new_job_id(std::int64_t now_ms, long pid);

// The job file for a render, import or library add, checked against the
// file system first (nothing is written here):
//  - every input must exist: "input-not-found";
//  - a render's inputs must hold at least one design image (searched the way
//    the application does, folders recursively): "no-design-images";
//  - --output must name an existing folder: "output-root-missing".
// Inputs and the output folder are made absolute, since the application may
// run in another working folder; a --set is made absolute only when it names
// an existing folder, else it is sent as the set name given.
// Keys: id, kind, inputs, collection, target, sets, formatId, outputRoot,
// source "cli", createdAt (Unix milliseconds), cliPid.
CliOutcome<Json> build_job_file(const CommandLine& line, const std::string& id, std::int64_t now_ms, long pid);

// Writes "<id>.json" into the job-files folder through a temporary file that
// is renamed into place, so the application never reads half of it. Returns
// the absolute path.
CliOutcome<std::filesystem::path> write_job_file(const std::filesystem::path& data_dir, const Json& job);

}  // namespace quillmere::cli
