/*
 * Turns doubles into readout and axis texts. EngineeringText rounds first, picks the power of a
 * thousand from the rounded value, and leaves the printing to WithPrefix. PlainDecimal stands
 * apart, printing fixed decimals and then trimming them.
 */
#include "engineering_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace marlix {
namespace {

// The prefixes from 10^-9 to 10^6, by their power of a thousand less kLowestPower.
constexpr std::array<std::string_view, 6> kPrefixes = {"n", "\u00B5", "m", "", "k", "M"};
constexpr int kLowestPower = -3;

int Decade(double magnitude) { return static_cast<int>(std::floor(std::log10(magnitude))); }

std::string WithPrefix(double mantissa, int decimals, int power, std::string_view unit) {
  char number[48];
  std::snprintf(number, sizeof number, "%.*f", std::max(decimals, 0), mantissa);
  std::string text = number;
  text += ' ';
  text += kPrefixes[static_cast<size_t>(power - kLowestPower)];
  text += unit;
  return text;
}

}  // namespace

std::string EngineeringText(double value, std::string_view unit, int significant, double resolution) {
  if (!std::isfinite(value)) return "\u2014";
  significant = std::clamp(significant, 1, 9);
  const int lowest = kLowestPower;
  const int highest = kLowestPower + static_cast<int>(kPrefixes.size()) - 1;
  // Zero has to return before Decade, because its log10 is minus infinity, which no int can hold.
  if (value == 0 || std::fabs(value) < resolution / 2) return "0 " + std::string(unit);
  // Rounding can carry into the next decade (999.96 at four digits is 1000), so the decade is
  // found again from the rounded value.
  int decade = Decade(std::fabs(value));
  const double step = std::pow(10.0, decade - significant + 1);
  const double rounded = std::round(value / step) * step;
  decade = Decade(std::fabs(rounded));
  // Floor keeps negative decades right: 0.0005 has decade -4 and power -2, giving 500 µ. The clamp
  // keeps the kPrefixes index in range.
  const int power = std::clamp(static_cast<int>(std::floor(decade / 3.0)), lowest, highest);
  const double mantissa = rounded / std::pow(1000.0, power);
  // 500 at two digits gives 2 - 1 - 2 = -1 decimals, which WithPrefix raises to 0.
  return WithPrefix(mantissa, significant - 1 - (decade - 3 * power), power, unit);
}

std::string PlainDecimal(double value, int decimals) {
  char number[64];
  std::snprintf(number, sizeof number, "%.*f", std::clamp(decimals, 0, 12), value);
  std::string text = number;
  // Without a point the zeros are significant: 80 would become 8.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace marlix
