#include "core/automation/cli_docs.hpp"

namespace quillmere::automation {
namespace {

constexpr std::string_view DOCS = R"md(# quillmere: the command-line tool

`quillmere` hands renders and imports to the Quillmere desktop application. It
does no rendering itself: it writes a job file, starts the application (or
reaches the running one) with `--run-job <job file>`, and follows the job
through the files the application writes.

## Commands

| Command | What it does |
|---|---|
| `quillmere render <inputs...>` | Render design images into mockups. Options: `--collection <id or name>`, `--set <name or folder>` (repeatable), `--format <id or name>`, `--output <folder>`, `--json` (print the result as JSON), `--progress-json` (print each progress line unchanged) |
| `quillmere import <inputs...>` | Import files into the library |
| `quillmere library add <inputs...> --to <target>` | Add files to one library section; `<target>` is `mockup-psds`, `mockup-images` or `design-images` |
| `quillmere library list` | List the library |
| `quillmere collections list` | List the collections |
| `quillmere formats list` | List the export formats |
| `quillmere settings list` | Show the automation settings |
| `quillmere settings get <key>` | Show one setting |
| `quillmere settings set <key> <value>` | Change one setting |
| `quillmere settings unset <key>` | Remove one setting |
| `quillmere settings reset` | Put every setting back to its default |
| `quillmere docs` | Print this documentation |
| `quillmere --help` | Short help |
| `quillmere --version` | The tool's version |

## Exit codes

| Code | Meaning |
|---|---|
| 0 | Success |
| 1 | One or more files failed |
| 2 | Invalid arguments |
| 3 | Not found: collection, set, format, output folder, library root or input |
| 5 | The application was not found, failed to start or did not answer in time |
| 130 | Cancelled with Ctrl+C |

## Error codes

`invalid-args`, `collection-not-found`, `collection-empty`, `set-not-found`,
`format-not-found`, `output-root-missing`, `library-root-missing`,
`input-not-found`, `no-design-images`, `app-not-found`, `app-launch-failed`,
`app-timeout`, `no-inputs`, `render-failed`, `job-unreadable`,
`collections-unreadable`, `cancelled`, `interrupted`.

## Environment

| Variable | Meaning |
|---|---|
| `QUILLMERE_APP_DATA_DIR` | The data folder, shared with the application |
| `QUILLMERE_APP_EXE` | The application executable to start (default: `quillmere-desktop` beside the tool) |
| `QUILLMERE_APP_WAIT_MS` | How long to wait for the first progress line (default 30000, allowed 500 to 600000) |
| `QUILLMERE_APP_IDLE_MS` | How long to wait between two progress lines (default 600000) |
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

Job ids are 1 to 64 characters: letters, digits, `-` and `_`.

A job file is a JSON object with `id`, `kind` (`render` or `import`),
`inputs`, and optionally `collection`, `target` (imports: `mockup-psds`,
`mockup-images` or `design-images`), `sets`, `formatId`, `outputRoot`,
`source` (`cli` or `explorer`, default `cli`), `createdAt` and `cliPid`.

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
)md";

}  // namespace

std::string_view cli_docs_text() {
  return DOCS;
}

}  // namespace quillmere::automation
