#pragma once
// The file-open dialog of the Download and Set program Name commands.

#include <array>

class QWidget;

namespace marlix {

/**
 * The file-open dialog (owned by owner) on a name buffer that holds its pattern ("*.obj"); true
 * when a file was chosen, its full path then in the buffer. A path longer than the buffer holds
 * is told in a message box and not taken.
 */
bool RunFileOpenDialog(QWidget* owner, std::array<char, 80>& buffer);

}  // namespace marlix
