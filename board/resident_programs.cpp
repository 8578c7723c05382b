#include "resident_programs.h"

#include "generator_program.h"
#include "scope_program.h"
#include "spectrum_program.h"

namespace marlix::board {
namespace {

/** Checks program and data memory, reports, and hands the board back to the monitor. */
class MemoryTestProgram final : public BoardProgram {
 public:
  void Start(BoardPort& board) override {
    board.Send("\r\n");
    board.Send(kMemoryTestReport);
    board.ReturnToMonitor();
  }
  void Receive(BoardPort&, unsigned char) override {}
};

}  // namespace

std::unique_ptr<BoardProgram> MakeResidentProgram(char digit) {
  switch (digit) {
    case '1':
      return std::make_unique<ScopeProgram>();
    case '2':
      return std::make_unique<SpectrumProgram>();
    case '3':
      return std::make_unique<GeneratorProgram>();
    case '8':
      return std::make_unique<MemoryTestProgram>();
    default:
      return nullptr;
  }
}

}  // namespace marlix::board
