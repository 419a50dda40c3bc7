#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one check of an output file's format for the engine tool's commands:
// the lower-cased extension without its dot ("png", "jpg", "jpeg", "webp"),
// or nothing when the format cannot be written.
std::optional<std::string> output_extension(std::string_view extension);

// "Unsupported output format '.gif' (use .png, .jpg or .webp)".
std::string unsupported_output_text(std::string_view extension);
