#include "dev_tools.h"

namespace marlix {

namespace {

/** A line that must fit a buffer of the given bytes, or its refusal naming the tool. */
TToolLine Fitted(std::string line, std::size_t bufferBytes, std::string_view tool) {
  const std::size_t most = bufferBytes - 1;
  if (line.size() <= most) return {std::move(line), {}};
  return {{},
          "The " + std::string(tool) + " command line would be " + std::to_string(line.size()) +
              " characters long; at most " + std::to_string(most) + " fit.\nNothing was started."};
}

/** The program's name as one argument of a tool's line: as it is when it holds no blank, which
    keeps the line of an ordinary name unchanged, and between double quotes when it does, so that
    the starter never splits it into several arguments (of which one could be taken as an
    option). False for a name with a double quote, which the line cannot carry. */
bool AsArgument(std::string_view programName, std::string& argument) {
  if (programName.find('"') != std::string_view::npos) return false;
  if (programName.find_first_of(" \t") == std::string_view::npos) {
    argument = programName;
  } else {
    argument = "\"" + std::string(programName) + "\"";
  }
  return true;
}

TToolLine Unquotable(std::string_view tool) {
  return {{}, "The program's name holds a double quote (\"), which cannot be passed to the " + std::string(tool) +
                  ".\nNothing was started."};
}

}  // namespace

std::string ObjectFileName(const std::string& programName) {
  if (programName.size() < 3) return programName + "obj";
  return programName.substr(0, programName.size() - 3) + "obj";
}

std::string TDevTools::AsmParamsOffer() const {
  const std::string current = AsmParams.data();
  return current.empty() ? std::string(kDefaultAsmParams) : current;
}

bool TDevTools::TakeAsmParams(std::string_view entry) { return SetText(AsmParams, entry); }

namespace {

/** A tool's line: the command, a blank and the program as one argument, within bufferBytes. */
TToolLine ProgramLine(std::string command, std::string_view programName, std::size_t bufferBytes,
                      std::string_view tool) {
  std::string program;
  if (!AsArgument(programName, program)) return Unquotable(tool);
  command += ' ';
  command += program;
  return Fitted(std::move(command), bufferBytes, tool);
}

}  // namespace

TToolLine AssembleLine(std::string_view assembler, std::string_view asmParams, std::string_view programName) {
  return ProgramLine(std::string(assembler) + ' ' + std::string(asmParams), programName, kToolLineBytes, "assembler");
}

TToolLine EditProgramLine(std::string_view editor, std::string_view programName) {
  return ProgramLine(std::string(editor), programName, kToolLineBytes, "editor");
}

TToolLine ListingLine(std::string_view editor, std::string_view programName) {
  // Checked before the cut: the buffer holds the whole line first.
  TToolLine fitted = ProgramLine(std::string(editor), programName, kListingLineBytes, "editor");
  if (!fitted.Fits()) return fitted;
  // The name's last three characters give way; a quoted name (the only kind that ends in a
  // double quote) keeps its closing quote.
  std::string& text = fitted.Line;
  const bool quoted = !text.empty() && text.back() == '"';
  const std::size_t kept = text.size() - (quoted ? 1 : 0);
  text.resize(kept >= 3 ? kept - 3 : 0);
  text += quoted ? "lst\"" : "lst";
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
