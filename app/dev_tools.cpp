#include "dev_tools.h"

namespace marlix {

std::array<char, 80> ProgramName{};

namespace {

constexpr std::array<char, 40> DefaultAsmParams() {
  std::array<char, 40> text{};
  SetText(text, kDefaultAsmParams);
  return text;
}

/** A line that must fit a buffer of the given bytes, or its refusal naming the tool. */
TToolLine Fitted(std::string line, std::size_t bufferBytes, std::string_view tool) {
  const std::size_t most = bufferBytes - 1;
  if (line.size() <= most) return {std::move(line), {}};
  return {{},
          "The " + std::string(tool) + " command line would be " + std::to_string(line.size()) +
              " characters long; at most " + std::to_string(most) + " fit.\nNothing was started."};
}

}  // namespace

constinit std::array<char, 40> AsmParams = DefaultAsmParams();

std::string ObjectFileName(const std::string& programName) {
  if (programName.size() < 3) return programName + "obj";
  return programName.substr(0, programName.size() - 3) + "obj";
}

std::string AsmParamsOffer() {
  const std::string current = AsmParams.data();
  return current.empty() ? std::string(kDefaultAsmParams) : current;
}

bool TakeAsmParams(std::string_view entry) { return SetText(AsmParams, entry); }

TToolLine AssembleLine(std::string_view assembler, std::string_view asmParams, std::string_view programName) {
  std::string line(assembler);
  line += ' ';
  line += asmParams;
  line += ' ';
  line += programName;
  return Fitted(std::move(line), kToolLineBytes, "assembler");
}

TToolLine EditProgramLine(std::string_view editor, std::string_view programName) {
  std::string line(editor);
  line += ' ';
  line += programName;
  return Fitted(std::move(line), kToolLineBytes, "editor");
}

TToolLine ListingLine(std::string_view editor, std::string_view programName) {
  std::string line(editor);
  line += ' ';
  line += programName;
  // Checked before the cut: the buffer holds the whole line first.
  TToolLine fitted = Fitted(std::move(line), kListingLineBytes, "editor");
  if (!fitted.Fits()) return fitted;
  fitted.Line.resize(fitted.Line.size() >= 3 ? fitted.Line.size() - 3 : 0);
  fitted.Line += "lst";
  return fitted;
}

std::string TwoDigitDayDate(std::string_view compilerDate) {
  std::string date(compilerDate);
  if (date.size() == 11 && date[3] == ' ' && date[4] == ' ' && date[6] == ' ') date[4] = '0';
  return date;
}

std::string CompiledLine(std::string_view compilerDate, std::string_view compilerTime) {
  return "Compiled:  " + TwoDigitDayDate(compilerDate) + "  at  " + std::string(compilerTime);
}

}  // namespace marlix
