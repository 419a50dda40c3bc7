#pragma once

#include <string_view>

namespace quillmere::automation {

// The command-line tool's documentation (Markdown), embedded in the
// application: written to "quillmere-cli.md" and returned by read_cli_docs.
std::string_view cli_docs_text();

}  // namespace quillmere::automation
