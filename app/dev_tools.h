#pragma once
// The development menu's state (the current assembly program and the assembler's parameters)
// and what its commands derive from them: the tools' command lines, the object file name, the
// About box's build line. Toolkit-free.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace marlix {

/** What the assembler is given when nobody has said otherwise. */
inline constexpr std::string_view kDefaultAsmParams = "-3225 -lal -g0";

/** Bytes of the command line buffers of Assemble and Edit program, and of Show ASM Listing; a
    line holds one character less (the terminating NUL). */
inline constexpr std::size_t kToolLineBytes = 120;
inline constexpr std::size_t kListingLineBytes = 150;

/** Copies text into a fixed-size text buffer; false, the buffer unchanged, when the text and its
    terminating NUL do not fit. */
template <std::size_t N>
constexpr bool SetText(std::array<char, N>& buffer, std::string_view text) {
  if (text.size() >= N) return false;
  text.copy(buffer.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

/** kDefaultAsmParams in the buffer AsmParams is kept in. */
constexpr std::array<char, 40> DefaultAsmParams() {
  std::array<char, 40> text{};
  SetText(text, kDefaultAsmParams);
  return text;
}

/**
 * What the development menu keeps for the run, neither of it saved: the program that its tool
 * commands and the program download work on, and the assembler's parameters. The main window
 * holds one and hands it to those commands.
 */
struct TDevTools {
  /** The full path of the current assembly program (at most 79 characters), empty at start. */
  std::array<char, 80> ProgramName{};
  /** The assembler's parameters (at most 39 characters), kDefaultAsmParams at start. */
  std::array<char, 40> AsmParams = DefaultAsmParams();

  /** The text Asm Parameters offers for editing: AsmParams, or the default when it is empty. */
  std::string AsmParamsOffer() const;
  /** Takes an entry of Asm Parameters into AsmParams (an empty entry makes it empty); false,
      and AsmParams unchanged, for an entry of more than 39 characters. */
  bool TakeAsmParams(std::string_view entry);
};

/** The object file beside a program: its last three characters replaced by "obj" (a name of
    fewer than three characters gets "obj" appended). No check that they were "asm". */
std::string ObjectFileName(const std::string& programName);

/** A development tool's command line, or, when it would not fit its buffer, the message that
    tells the user so (then Line is empty and nothing is to be started). */
struct TToolLine {
  std::string Line;
  std::string Refusal;
  bool Fits() const { return Refusal.empty(); }
};

// The program's name goes into a line as it is, or between double quotes when it holds a blank
// or a tab, so that it always reaches the tool as one argument; a name with a double quote is
// refused.

/** Assemble: the assembler, a blank, the parameters, a blank, the program (120 bytes). */
TToolLine AssembleLine(std::string_view assembler, std::string_view asmParams, std::string_view programName);

/** Edit program: the editor, a blank, the program (120 bytes). */
TToolLine EditProgramLine(std::string_view editor, std::string_view programName);

/** Show ASM Listing: the editor, a blank and the program, with the line's last three characters
    replaced by "lst" (150 bytes). For a program ending in "asm" that names its listing beside
    it; with no program chosen the editor's own name is cut. */
TToolLine ListingLine(std::string_view editor, std::string_view programName);

/** A compiler date ("Apr  5 1995", the day padded with a blank) in the form "Apr 05 1995". A
    text not of that shape is returned as it is. */
std::string TwoDigitDayDate(std::string_view compilerDate);

/** The About box's build line: "Compiled:  Apr 05 1995  at  06:10:44" for a compiler date
    "Apr  5 1995" and time "06:10:44". */
std::string CompiledLine(std::string_view compilerDate, std::string_view compilerTime);

}  // namespace marlix
