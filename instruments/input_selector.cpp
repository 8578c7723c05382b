/*
 * Packs a gain code and an input number into one 16-bit word, and gives the inputs' labels and
 * cyclic order, without keeping any state.
 */
#include "input_selector.h"

#include <array>

namespace marlix {
namespace {

constexpr std::array<std::string_view, kInputCount> kLabels = {
    "Aux 1", "Aux 2", "JP203-14", "JP203-12", "Loop T2", "Recv 1", "Loop T1", "Recv 2",
};

}  // namespace

uint16_t GainCode(int vertStep) {
  switch (vertStep) {
    case 1: return 0x4018;
    case 2: return 0x4020;
    case 4: return 0x4028;
    case 8: return 0x4030;
    default: return 0x4038;
  }
}

// Step 2 with input 5 gives 0x4020 + 5 = 0x4025; an input above 7 would carry into the gain bits.
uint16_t InputWord(int vertStep, int inputPort) {
  return static_cast<uint16_t>(GainCode(vertStep) + inputPort);
}

std::string_view InputLabel(int inputPort) {
  if (inputPort < 0 || inputPort >= kInputCount) return {};
  return kLabels[static_cast<size_t>(inputPort)];
}

int NextInputPort(int inputPort) {
  if (inputPort < 0 || inputPort >= kInputCount - 1) return 0;
  return inputPort + 1;
}

}  // namespace marlix
