#include "dev_tools.h"

namespace marlix {

std::array<char, 80> ProgramName{};

std::string ObjectFileName(const std::string& programName) {
  if (programName.size() < 3) return programName + "obj";
  return programName.substr(0, programName.size() - 3) + "obj";
}

}  // namespace marlix
