#include "engine/render/adjustments.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/monotone_curve.hpp"

namespace quillmere::engine {
namespace {

const std::array<double, 101>& contrast_table() {
  static const std::array<double, 101> table = [] {
    const std::vector<double> rows{0, 1, 10, 25, 50, 75, 90, 97, 99, 100};
    const std::vector<double> factors{1, 1.01562542, 1.15689078, 1.40967994, 1.99212598,
                                      3.33789954, 6.79393939, 17, 33, 65};
    std::vector<double> logs;
    for (double f : factors) logs.push_back(std::log(f));
    const MonotoneCurve curve(rows, logs);
    std::array<double, 101> values{};
    for (int c = 0; c <= 100; ++c) values[static_cast<std::size_t>(c)] = std::exp(curve(c));
    for (std::size_t i = 0; i < rows.size(); ++i) values[static_cast<std::size_t>(rows[i])] = factors[i];
    return values;
  }();
  return table;
}

double number_or(const psd::Json& record, const char* key, double fallback) {
  const auto value = psd::descriptor_number(psd::descriptor_field(record, key));
  return value.value_or(fallback);
}

std::uint8_t clamp_round(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// One Levels record applied to t (0..255).
double level(double t, const psd::Json* record) {
  if (!record || !record->is_object()) return t;
  const double lo = number_or(*record, "shadowInput", 0), hi = number_or(*record, "highlightInput", 255);
  const double so = number_or(*record, "shadowOutput", 0), ho = number_or(*record, "highlightOutput", 255);
  const double gamma = number_or(*record, "midtoneInput", 1);
  double m = hi - lo <= 0 ? (t <= lo ? 0 : 1) : std::clamp((t - lo) / (hi - lo), 0.0, 1.0);
  if (gamma != 1 && gamma > 0) m = std::pow(m, 1 / gamma);
  return so + m * (ho - so);
}

}  // namespace

double contrast_factor(double contrast) {
  if (contrast <= 0) return 1 + contrast / 100;
  const double c = std::min(contrast, 100.0);
  const auto low = static_cast<std::size_t>(std::floor(c)), high = static_cast<std::size_t>(std::ceil(c));
  const auto& table = contrast_table();
  return table[low] + (table[high] - table[low]) * (c - static_cast<double>(low));
}

std::optional<LookupTable> adjustment_table(const psd::Json& adjustment) {
  const auto type = adjustment.value("type", std::string());
  LookupTable table{};
  if (type == "levels") {
    const psd::Json* rgb = psd::descriptor_field(adjustment, "rgb");
    const char* channels[3] = {"red", "green", "blue"};
    bool changes = false;
    for (std::size_t k = 0; k < 3; ++k)
      for (int y = 0; y < 256; ++y) {
        const std::uint8_t out = clamp_round(level(level(y, psd::descriptor_field(adjustment, channels[k])), rgb));
        table[k][static_cast<std::size_t>(y)] = out;
        changes = changes || out != y;
      }
    if (!changes) return std::nullopt;
    return table;
  }
  if (type == "brightness/contrast") {
    const psd::Json* legacy = psd::descriptor_field(adjustment, "useLegacy");
    if (!legacy || !legacy->is_boolean() || !legacy->get<bool>()) return std::nullopt;
    const double brightness = number_or(adjustment, "brightness", 0), contrast = number_or(adjustment, "contrast", 0);
    if (brightness == 0 && contrast == 0) return std::nullopt;
    const double factor = contrast_factor(contrast);
    for (int l = 0; l < 256; ++l) {
      const std::uint8_t out = clamp_round((l + brightness - 127.5) * factor + 127.5);
      for (auto& channel : table) channel[static_cast<std::size_t>(l)] = out;
    }
    return table;
  }
  return std::nullopt;
}

}  // namespace quillmere::engine
