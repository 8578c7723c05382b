#pragma once
// The console's text limit as the configuration sets it (the ConsoleLimit key).

#include <cstddef>
#include <string>

namespace marlix {

class TIniTable;

/** The limit to give the console, and what to tell the user about the value when it was not
    taken as written (empty when it was, or when the key is not there). */
struct TConsoleLimit {
  size_t Characters = 0;
  std::string Message;
};

/**
 * Reads ConsoleLimit, a number of characters. Without the key the console keeps
 * TConsoleModel::kDefaultLimit. A value below TConsoleModel::kMinTextLimit or above
 * kMaxTextLimit is taken as that bound; a value that is not a number keeps the default. Either
 * is said in Message, naming the value and the limit the console has instead.
 */
TConsoleLimit ConsoleLimitOf(const TIniTable& table);

}  // namespace marlix
