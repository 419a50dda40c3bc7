/*
 * Builds the tooltip from the selection's counts and adds a duration worked out from pixels and
 * images. estimate_text gets the image count as decimal text, prints it unchanged and turns it
 * into a double just for the time. duration_text then picks the unit, and number_text writes the
 * digits.
 */
#include "core/batch/estimate.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillmere::batch {
namespace {

// Half up, as the front end's Math.round.
double round_half_up(double value) {
  // Comparing the fraction avoids adding 0.5 first, which would turn 0.49999999999999994 into 1.
  // Negative halves also go up: -2.5 gives -2.
  const double floor = std::floor(value);
  return value - floor >= 0.5 ? floor + 1 : floor;
}

// A number as the front end's Number#toString writes it: the shortest
// round-trip digits, plain up to 21 integer digits, exponent form beyond.
std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";
  if (value < 0) return "-" + number_text(-value);

  char buffer[64];
  // For 1.5 this writes "1.5e+00": digits 15, exponent 0, point 1, so the plain form splits after
  // one digit. For 1e21 point is 22, past the limit, and the result is "1e+21".
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string scientific(buffer, written.ptr);
  const auto e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  // value = 0.<digits> × 10^point
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (count <= point && point <= 21) return digits + std::string(static_cast<std::size_t>(point - count), '0');
  if (0 < point && point <= 21) return digits.substr(0, point) + "." + digits.substr(point);
  if (-6 < point && point <= 0) return "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  std::string text = digits.substr(0, 1);
  if (count > 1) text += "." + digits.substr(1);
  return text + "e" + (exponent >= 0 ? "+" : "-") + std::to_string(std::abs(exponent));
}

std::string counted(const std::string& count, const char* one, const char* many) {
  // Compared as text because the count may be too large for an integer type; zero takes the
  // plural.
  return count + " " + (count == "1" ? one : many);
}

}  // namespace

std::string duration_text(double seconds) {
  // The unit is chosen before rounding, so 59.6 gives "~60 s" and not a minute.
  if (seconds < 60) return "~" + number_text(std::max(1.0, round_half_up(seconds))) + " s";
  const double minutes = seconds / 60;
  if (minutes < 60) return "~" + number_text(round_half_up(minutes)) + " min";
  // Minutes / 6 are tenths of an hour: 8100 s is 135 min or 22.5 tenths, rounded to 23 and shown
  // as 2.3.
  return "~" + number_text(round_half_up(minutes / 6) / 10) + " h";
}

std::string estimate_text(const BatchSelection& selection, const ExportFormatPreset* preset) {
  const auto slot_size_text = [&](std::size_t slot) {
    return std::to_string(slot < selection.slots.size() ? selection.slots[slot].size() : 0);
  };

  std::string text;
  const std::size_t slots = slot_count(selection.mockups);
  if (slots > 1) {
    for (std::size_t slot = 0; slot < slots; ++slot) text += (slot > 0 ? " × " : "") + slot_size_text(slot);
    text += " designs per placement ·";
  } else {
    text = counted(slot_size_text(0), "design", "designs") + " ×";
  }
  text += " " + counted(std::to_string(selection.mockups.size()), "mockup", "mockups");

  const std::string images = planned_image_count(selection);
  text += " " + counted(images, "image", "images");
  if (images == "0") return text;

  const bool custom_size = preset != nullptr && preset->sizeMode == "custom" && preset->customSize.has_value();
  double pixel_sum = 0;
  for (const PlanMockup& mockup : selection.mockups) {
    pixel_sum += custom_size ? double(preset->customSize->width) * double(preset->customSize->height)
                             : double(mockup.width) * double(mockup.height);
  }
  const double average_pixels = pixel_sum / double(selection.mockups.size());
  // Three mockups of 2000 × 3000 with 6 images give 6,000,000 × 6 / 1,000,000 / 1.2 = 30 s.
  const double seconds = average_pixels * std::strtod(images.c_str(), nullptr) / 1'000'000 / 1.2;
  return text + " · " + duration_text(seconds);
}

}  // namespace quillmere::batch
