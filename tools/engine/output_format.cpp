/*
 * Reduces an extension, with or without its leading dot, to the lower-case spelling the tool can
 * write, and words the refusal for the rest: ".JPG" becomes "jpg", while "gif" and an empty
 * extension give nothing.
 */
#include "tools/engine/output_format.hpp"

#include <algorithm>
#include <cctype>

std::optional<std::string> output_extension(std::string_view extension) {
  std::string lower(extension.substr(extension.starts_with('.') ? 1 : 0));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "png" || lower == "jpg" || lower == "jpeg" || lower == "webp") return lower;
  return std::nullopt;
}

std::string unsupported_output_text(std::string_view extension) {
  const std::string shown = extension.empty() ? "" : (extension.starts_with('.') ? "" : ".") + std::string(extension);
  return "Unsupported output format '" + shown + "' (use .png, .jpg or .webp)";
}
