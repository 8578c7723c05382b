/*
 * Settles the limit by elimination: a missing key, then text that is not all digits, then size
 * against both bounds; every path returns a usable Characters, whatever Message says.
 */
#include "console_limit.h"

#include <algorithm>
#include <string_view>

#include "console_model.h"
#include "ini_table.h"

namespace marlix {

TConsoleLimit ConsoleLimitOf(const TIniTable& table) {
  const std::string_view value = table.Lookup("ConsoleLimit");
  TConsoleLimit limit{TConsoleModel::kDefaultLimit, {}};
  // The table answers kBadValue for a key it does not hold.
  if (value == kBadValue) return limit;
  const std::string written = "ConsoleLimit=" + std::string(value);
  // A sign, a space or a decimal point fails here too, so "-5" keeps the default.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
    limit.Message = written + " is not a number of characters: the console keeps " +
                    std::to_string(limit.Characters) + " characters";
    return limit;
  }
  // Digits only; anything with more digits than the largest limit is past it.
  const std::string_view digits = value.substr(std::min(value.find_first_not_of('0'), value.size()));
  const size_t most = TConsoleModel::kMaxTextLimit;
  // For "000" no digits are left, so n stays 0 and the minimum of 4000 is taken.
  size_t n = 0;
  // The bound 16777216 has 8 digits: a ninth settles it unread, so n cannot overflow.
  bool over = digits.size() > std::to_string(most).size();
  for (const char c : digits) {
    if (over) break;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  // Equal length still needs comparing: 20000000 is over.
  over = over || n > most;
  if (over) {
    limit.Characters = most;
    limit.Message = written + " is more than the console can hold: it keeps " + std::to_string(most) + " characters";
  } else if (n < TConsoleModel::kMinTextLimit) {
    limit.Characters = TConsoleModel::kMinTextLimit;
    limit.Message = written + " is less than one read of the line: the console keeps " +
                    std::to_string(limit.Characters) + " characters";
  } else {
    limit.Characters = n;
  }
  return limit;
}

}  // namespace marlix
