#pragma once
// The Download menu: an object file chosen, the current program's, and the Applications of
// the configuration, each loaded into the board under the progress window.

#include <array>
#include <cstdio>
#include <functional>
#include <string>

class QWidget;

namespace marlix {

class TBoardLine;
struct TDevTools;
class TFileChooser;
class TIniTable;

/**
 * The download commands on the board's line. Made by the main window with the line, the
 * configuration table and the development menu's program (devTools), which must outlive them;
 * files are asked for through chooser. busyChanged is called when a download begins
 * and when it has ended, so that the port is not changed under it.
 */
class TDownloadCommands {
 public:
  TDownloadCommands(QWidget& window, TBoardLine& line, const TIniTable& iniTable, const TDevTools& devTools,
                    TFileChooser& chooser, std::function<void()> busyChanged);

  /** Download: a file to open on "*.obj"; a file that has vanished since it was chosen is not
      reported. */
  void CMDownload();
  /** Entry n (1 to 10) of Applications: the configuration's AppnFILE; an entry the
      configuration does not set is told as not set. */
  void CMApplication(int n);
  /** The object file of the current program (devTools' ProgramName with ".obj"), opened for reading and
      writing as the command always has: a write-protected object file is refused. */
  void CMDownloadProgram();

  /** True while a download runs. */
  bool Downloading() const { return downloading_; }
  /** The file name of the Download command: its pattern, then the file chosen. */
  const std::array<char, 80>& DownloadPath() const { return downloadPath_; }

 private:
  /** Downloads an open object file under the progress window. */
  void RunDownload(std::FILE* file, const std::string& name);

  QWidget& window_;
  TBoardLine& line_;
  const TIniTable& iniTable_;
  const TDevTools& devTools_;
  TFileChooser& chooser_;
  std::function<void()> busyChanged_;
  std::array<char, 80> downloadPath_{};
  bool downloading_ = false;
};

}  // namespace marlix
