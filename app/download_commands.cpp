/*
 * Carries three ways of naming an object file to one download routine. Each command works out a
 * name, opens the file through the shared helper and, only when that yields a handle, lends the
 * raw pointer to the routine that runs the transfer. The command's handle keeps ownership until
 * the transfer returns. A refused or cancelled step ends the command before the busy state is
 * touched.
 */
#include "download_commands.h"

#include <QWidget>
#include <algorithm>
#include <utility>

#include "board_line.h"
#include "desktop_services.h"
#include "dev_tools.h"
#include "download_dialog.h"
#include "file_open.h"
#include "ini_table.h"
#include "object_file.h"
#include "qt_desktop.h"

namespace marlix {
namespace {

enum class IfCannotOpen { kTell, kStaySilent };

// Opens the object file of a download command without ever blocking on it. A file that is not
// a regular one is always told, since reading it could never give a download; one that cannot
// be opened at all is told unless the command stays silent about it.
FileHandle OpenForDownload(QWidget* owner, const std::string& name, const char* mode, IfCannotOpen cannotOpen) {
  OpenedObjectFile opened = OpenObjectFile(name, mode);
  if (opened.status == OpenedObjectFile::Status::kOpened) return std::move(opened.file);
  if (opened.status == OpenedObjectFile::Status::kNotRegularFile || cannotOpen == IfCannotOpen::kTell)
    Desktop().MessageBox(HandleOf(owner), UnableToOpenText(name, opened), "File Error", kMbIconExclamation);
  return nullptr;
}

}  // namespace

TDownloadCommands::TDownloadCommands(QWidget& window, TBoardLine& line, const TIniTable& iniTable,
                                     const TDevTools& devTools, TFileChooser& chooser,
                                     std::function<void()> busyChanged)
    : window_(window),
      line_(line),
      iniTable_(iniTable),
      devTools_(devTools),
      chooser_(chooser),
      busyChanged_(std::move(busyChanged)) {}

void TDownloadCommands::RunDownload(std::FILE* file, const std::string& name) {
  // The flag changes before each callback, so a callback that asks Downloading() gets true at the
  // start and false at the end.
  downloading_ = true;
  if (busyChanged_) busyChanged_();
  TDownloadDialog progress(&window_, TextOf(name), line_.Clock());
  line_.DownloadObjectFile(HandleOf(&window_), file, &progress);
  downloading_ = false;
  if (busyChanged_) busyChanged_();
}

void TDownloadCommands::CMDownload() {
  static constexpr char kPattern[] = "*.obj";
  // Copies six bytes, the five characters and the terminating NUL, so an earlier, longer path left
  // in the buffer ends there when read as a string.
  std::copy(std::begin(kPattern), std::end(kPattern), downloadPath_.begin());
  if (!RunFileOpenDialog(&window_, chooser_, downloadPath_)) return;
  const FileHandle file = OpenForDownload(&window_, downloadPath_.data(), "r", IfCannotOpen::kStaySilent);
  if (file) RunDownload(file.get(), downloadPath_.data());
}

void TDownloadCommands::CMApplication(int n) {
  // For n = 3 the key is "App3FILE".
  const std::string key = "App" + std::to_string(n) + "FILE";
  const std::string name = iniTable_.Lookup(key);
  if (name == kBadValue) {
    Desktop().MessageBox(HandleOf(&window_), "Unable to open file: " + iniTable_.NotSetText(key), "File Error",
                         kMbIconExclamation);
    return;
  }
  const FileHandle file = OpenForDownload(&window_, name, "r", IfCannotOpen::kTell);
  if (file) RunDownload(file.get(), name);
}

void TDownloadCommands::CMDownloadProgram() {
  // "prog.asm" gives "prog.obj"; with no program chosen the empty name gives just "obj", and that
  // file is tried.
  const std::string name = ObjectFileName(devTools_.ProgramName.data());
  const FileHandle file = OpenForDownload(&window_, name, "r+", IfCannotOpen::kTell);
  if (file) RunDownload(file.get(), name);
}

}  // namespace marlix
