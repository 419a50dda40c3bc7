/*
 * Holds the command-line tool's whole Markdown manual as one compile-time constant and hands it
 * out through a single accessor. The text is part of the binary, so getting it needs no file, no
 * data folder and no start-up step, and it cannot fail at run time. The constant is private to
 * this source file; other code reaches it only as a read-only view, so no caller can alter what
 * another one reads. Nothing here is computed or filled in: what the manual says about limits,
 * paths, codes and defaults is plain prose that has to be kept in step with the code by hand.
 */
#include "core/automation/cli_docs.hpp"

namespace quillmere::automation {
namespace {

// A raw string literal: quotes, backslashes and line breaks go into the manual exactly as typed,
// so samples such as {"collections": [{"id", "name", "psdCount"}]} need no escapes. Only a closing
// parenthesis followed at once by md and a double quote ends it, which is why ordinary parentheses
// and quotes are harmless inside. The heading starts right after the opening parenthesis so that
// the output has no blank first line, and the last table row is followed by one line break. A C++
// comment or extra indentation placed inside would be printed to the user, and indenting by four
// spaces can turn Markdown prose into a code block.
constexpr std::string_view DOCS = R"md(# quillmere: the command-line tool

`quillmere` hands renders and imports to the Quillmere desktop application. It
does no rendering itself: it writes a job file, starts the application (or
reaches the running one) with `--run-job <job file>`, and follows the job
through the files the application writes. The library, collections, formats
and settings commands read the data folder directly and never start the
application.

## Commands

### `quillmere render <inputs...>`

Renders design images into mockups. Each input is a file or a folder; folders
are searched recursively, and only design images (png, jpg, jpeg, webp, svg)
are taken. Give a collection, one or more template sets, or both.

| Option | Meaning |
|---|---|
| `--collection <id or name>` | the collection whose PSDs to use |
| `--set <name or folder>` | a template set of the library by name, or a folder of PSDs; repeatable |
| `--format <id or name>` | the export format (default: the one chosen in Settings) |
| `--output <folder>` | an existing folder for the rendered files (default: the output folder of Settings) |
| `--json` | print one JSON object with the result at the end, and nothing else on standard output |
| `--progress-json` | print every progress line to standard output as the application writes it |

Example: `quillmere render ~/Designs/summer --collection "T-shirts" --output ~/Renders`

### `quillmere import <inputs...>`

Imports files and folders into the library, each into the section it belongs
to. Options: `--json`, `--progress-json`.

Example: `quillmere import ~/Downloads/new-mockups`

### `quillmere library add <inputs...> --to <section>`

Adds files and folders to one section of the library. `<section>` is
`mockup-psds`, `mockup-images` or `design-images`. Options: `--json`,
`--progress-json`.

Example: `quillmere library add ~/Downloads/poster.psd --to mockup-psds`

### `quillmere library list`

Shows the library folder, its template sets with their PSD counts, its design
sets and its mockup image sets. `--json` prints an object with `libraryRoot`,
`templateSets` (`name`, `path`, `psdCount`), `designSets` and
`mockupImageSets` (`name`, `path`, `imageCount`).

Example: `quillmere library list --json`

### `quillmere collections list`

Shows each collection of the library: id, name and number of PSDs. `--json`
prints `{"collections": [{"id", "name", "psdCount"}]}`.

Example: `quillmere collections list`

### `quillmere collections create <name> <PSDs or sets...>`

Adds a collection to the library. Each further argument is a PSD file or a
set folder inside the library's Mockups folder, or the name of a set there
(a set contributes all its PSDs). Anything outside the library is refused
with `input-not-found`: add it first with `library add --to mockup-psds`. A
name already used (ignoring case) is refused with `invalid-args`. `--json`
prints `{"id", "name", "psds"}`.

Example: `quillmere collections create "T-shirts" Tees "Summer/front.psd"`

### `quillmere formats list`

Shows the export formats (the built-in ones while none are saved), the
default one marked with `*`. `--json` prints `defaultFormatId` and `formats`
(`id`, `name`, `extension`, `dpi`, `default`).

Example: `quillmere formats list`

### `quillmere settings list`

Shows every automation setting with its value, defaults included. `--json`
prints them as one object.

Example: `quillmere settings list`

### `quillmere settings get <key>`

Prints the value of one setting.

Example: `quillmere settings get explorer.autoClose`

### `quillmere settings set <key> <value>`

Changes one setting: `explorer.autoClose` takes `true` or `false`, `version` a
whole number, `syncedAt` any text. `explorer.enabled` is switched in the
application only.

Example: `quillmere settings set explorer.autoClose false`

The application's own settings (below) are changed the same way, for
machines without a display: `quillmere settings set app.outputRoot ~/Renders`.

### `quillmere settings unset <key>`

Removes one setting from the file, so its default applies again.

Example: `quillmere settings unset explorer.autoClose`

### `quillmere settings reset`

Puts `version`, `explorer.autoClose` and `syncedAt` back to their defaults;
`explorer.enabled` and keys the tool does not know are kept.

Example: `quillmere settings reset`

### `quillmere docs`

Prints this documentation.

Example: `quillmere docs > quillmere-cli.md`

### `quillmere --help`, `quillmere <command> --help`

Short help, or the options of one command with an example.

Example: `quillmere render --help`

### `quillmere --version`

Prints `quillmere <version>`.

Example: `quillmere --version`

## What a run shows

While a job runs, standard error shows its progress: on a terminal one line
redrawn in place (files done of the total, the current file such as
`design.png → mockup.psd`, the time so far and, once a file is done, an
estimate of the time left); elsewhere one line per finished file. A run ends
with a summary on standard output ("Rendered 12 of 12 images", then each
failure with its message). Errors are printed on standard error as
`quillmere: <code>: <message>`.

With `--json`, standard output holds exactly one JSON object: `ok`,
`exitCode`, `code` and `message` (when there is an error), `jobId`, `total`,
`succeeded`, `failed`, `cancelled`, `files`, `failures`, `missing` and
`ignored` (copied from the result line). Commands that run no job print
`ok`, `exitCode`, `code` and `message` on failure.

Ctrl+C asks the application to cancel (the tool creates the cancel marker)
and waits up to 3 seconds for it to confirm; a second Ctrl+C leaves at once.

Job files are removed after a successful run unless `QUILLMERE_KEEP_JOB_FILES`
is `1`; after a failure they stay, since they explain it.

## Exit codes

| Code | Meaning |
|---|---|
| 0 | Success |
| 1 | One or more files failed, or an unexpected error |
| 2 | Invalid arguments |
| 3 | Not found: collection, set, format, output folder, library root or input |
| 5 | The application was not found, failed to start or did not answer in time |
| 130 | Cancelled with Ctrl+C |

## Error codes

| Code | Exit code | When |
|---|---|---|
| `invalid-args` | 2 | an unknown command or option, a missing value, no inputs, a render without `--collection` or `--set`, an unknown `--to` section or setting, a read-only setting, a bad `QUILLMERE_APP_WAIT_MS` or `QUILLMERE_APP_IDLE_MS` |
| `collection-not-found` | 3 | no collection or set was chosen, or the collection does not exist |
| `collection-empty` | 3 | the collection has no PSDs in the library |
| `set-not-found` | 3 | a template set does not exist |
| `format-not-found` | 3 | the export format does not exist, or there is no default one |
| `output-root-missing` | 3 | the output folder does not exist, or none is chosen |
| `library-root-missing` | 3 | no library folder is set, or it does not exist |
| `input-not-found` | 3 | an input file or folder does not exist |
| `no-design-images` | 3 | the inputs of a render hold no design image |
| `no-inputs` | 3 | nothing to import or render |
| `app-not-found` | 5 | the application executable is missing or not executable |
| `app-launch-failed` | 5 | the application could not be started, or ended with an error before the job began |
| `app-timeout` | 5 | no progress line within `QUILLMERE_APP_WAIT_MS`, or none for `QUILLMERE_APP_IDLE_MS` |
| `cancelled` | 130 | the run was cancelled and the application confirmed it |
| `interrupted` | 130 | the run was cancelled and the application did not confirm within 3 seconds |
| `render-failed` | 1 | an unexpected error |
| `job-unreadable` | 1 | the application could not read the job file |
| `collections-unreadable` | 1 | the collections file cannot be read |

Any other code ends the run with exit code 1.

## Environment

| Variable | Meaning |
|---|---|
| `QUILLMERE_APP_DATA_DIR` | The data folder, shared with the application |
| `QUILLMERE_APP_EXE` | The application executable to start (default: `quillmere-desktop` beside the tool) |
| `QUILLMERE_APP_WAIT_MS` | How long to wait for the first progress line (default 30000, allowed 500 to 600000) |
| `QUILLMERE_APP_IDLE_MS` | How long to wait between two progress lines (default 600000, a positive number) |
| `QUILLMERE_KEEP_JOB_FILES` | `1` keeps the job files of successful runs |

## Files

All inside the data folder:

| Path | Written by | Content |
|---|---|---|
| `automation-settings.json` | application and tool | automation settings |
| `quillmere-cli.md` | application | this documentation |
| `automation/jobs/<id>.json` | tool | job file |
| `automation/jobs/<id>.progress.ndjson` | application | progress, one JSON object per line |
| `automation/jobs/<id>.cancel` | tool | cancel marker: its presence asks the application to stop |
| `automation/jobs/<id>.finished.json` | application | finished marker `{"finishedAt": <ms>, "ok": <bool>}` |

Job ids are 1 to 64 characters: letters, digits, `-` and `_`. The tool names
its jobs `cli-<milliseconds>-<process id>`.

A job file is a JSON object with `id`, `kind` (`render` or `import`),
`inputs`, and optionally `collection`, `target` (imports: `mockup-psds`,
`mockup-images` or `design-images`), `sets`, `formatId`, `outputRoot`,
`source` (`cli` or `explorer`, default `cli`), `createdAt` and `cliPid`. The
tool writes absolute paths, and writes the file under a temporary name first
so the application never reads half of it.

## Progress lines

| `type` | Further keys |
|---|---|
| `progress`, `phase` `discovered` | `total` |
| `progress`, `phase` `start-file` | `index`, `total`, `inputPath`, and for renders `templatePath` |
| `progress`, `phase` `file-progress` | `index`, `total`, `inputPath`, `templatePath`, `percent` (0 to 100) |
| `progress`, `phase` `finish-file` | `index`, `total`, `inputPath`, `templatePath` or `outputPath`, `ok`, `errorMessage` on failure |
| `result` | `ok`, `total`, `succeeded`, `failed`, `cancelled` (when true), `files`, `failures`, `missing`, `ignored` |
| `error` | `ok` (false), `code`, `message` |

A `result` or `error` line ends a job; the finished marker confirms that the
application is done with it. To cancel, the tool creates the cancel marker and
waits up to 3 seconds for the application to confirm.

## Automation settings

| Key | Default | Meaning |
|---|---|---|
| `version` | 1 | format version |
| `explorer.enabled` | false | whether the file-manager Quick Actions are installed (read-only for the tool) |
| `explorer.autoClose` | true | close the processing window by itself when a Quick Action run ends without errors |
| `syncedAt` | absent | time of the application's last write |

The file is JSON with two-space indentation; `explorer.enabled` and
`explorer.autoClose` are stored as `enabled` and `autoClose` inside an
`explorer` object.

## Application settings

`settings list`, `get`, `set` and `unset` also reach five of the
application's own settings (stored in `settings.json`, which the application
reads afresh for every job). `settings reset` leaves them alone.

| Key | Default | Meaning |
|---|---|---|
| `app.libraryRoot` | `<data folder>/Library` | the library folder; its `Mockups`, `Designs` and `Mockup images` folders are created when it is set |
| `app.outputRoot` | empty | where renders are written when `--output` is not given; a relative folder is made absolute |
| `app.defaultExportFormatId` | the first format | the format used when `--format` is not given; an id or a name of `quillmere formats list` |
| `app.exportDpi` | 72 | the resolution written into rendered files, 1 to 2400 |
| `app.sampleTemplates` | true | `false`: the first start leaves the default library empty instead of writing the sample templates and designs into its `Samples` sets |
)md";

}  // namespace

// The returned view points at a string literal, which lives as long as the program, so callers may
// keep it without copying and may call this from several threads at once. Its length was fixed at
// compile time and counts bytes, not characters: the arrow in "design.png → mockup.psd" takes
// three bytes in UTF-8. Write exactly size() bytes; the literal's closing zero byte is not
// counted. That length is found by looking for the first zero byte, so one embedded in the text
// would cut the manual short there.
std::string_view cli_docs_text() {
  // Copies just a pointer and a length, however long the manual grows. No values are substituted
  // on the way out, so a changed default must also be changed in the text: with first_line_ms in
  // WaitLimits raised from 30000 to 45000, the Environment table would still tell users 30000. The
  // same holds for the job file names built in automation_paths and for the library targets of a
  // job. Within the text some facts appear twice and must agree, such as app-timeout, listed with
  // exit code 5 in the error table and covered by row 5 of the exit code table.
  return DOCS;
}

}  // namespace quillmere::automation
