#pragma once
// The file to open of the Download and Set program Name commands.

#include <array>

class QWidget;

namespace marlix {

class TFileChooser;

/**
 * Asks chooser for a file to open ("File Open", modal over owner) on a name buffer that holds its
 * pattern ("*.obj"); true when a file was chosen, its full path then in the buffer. A path longer
 * than the buffer holds is told in a message box and not taken.
 */
bool RunFileOpenDialog(QWidget* owner, TFileChooser& chooser, std::array<char, 80>& buffer);

}  // namespace marlix
