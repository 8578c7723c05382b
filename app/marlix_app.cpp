#include "marlix_app.h"

#include <QStatusBar>
#include <algorithm>

#include "console_edit.h"
#include "console_reader.h"
#include "marlix_window.h"

namespace marlix {

TMarlixApp::TMarlixApp(const QString& name, int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(name);
  setDesktopFileName(QStringLiteral("marlix"));
  InstallDesktop(&desktop_);
}

TMarlixApp::~TMarlixApp() {
  mainWindow_.reset();
  InstallDesktop(nullptr);
}

void TMarlixApp::InitMainWindow() {
  mainWindow_.reset();
  mainWindow_ = std::make_unique<TMarlixWindow>(nullptr, QStringLiteral("Marlix"), iniFile_, lineOptions_);
  mainWindow_->Line().Devices().SetTcpDial(tcpDial_);
  desktop_.AttachStatusBar(mainWindow_->statusBar());
  mainWindow_->Port().SetPortButton(desktop_.PortButton());
  connect(mainWindow_.get(), &TMarlixWindow::LineReadable, this, &TMarlixApp::IdleAction);
  mainWindow_->SetupWindow();
  mainWindow_->show();
}

void TMarlixApp::IdleAction() {
  if (!mainWindow_ || !mainWindow_->Console()) return;
  TConsoleEdit* console = mainWindow_->Console();
  // What the line brings is shown at the display's rate, however small the pieces it comes in.
  console->HoldView();
  TConsoleCommands& commands = mainWindow_->ConsoleCommands();
  const TLineRead read = ReadLineIntoConsole(mainWindow_->Line(), console->Model(), commands.SessionLog(), commands.AfterExit());
  console->ShowAtDisplayRate();
  // What comes next waits in the line's buffer for the next frame, and is taken by one read.
  // A line faster than its settings is read on at once: one whose read brought more than its
  // rate carries in a pause, or that has more waiting already.
  TBoardLine& line = mainWindow_->Line();
  const auto arrived = static_cast<size_t>(std::max(read.Count, read.Arrived));
  const int pause = read.Count > 0 && line.InQueue() > 0 ? 0 : ReadPauseMs(line.Status().Settings, console->FrameMs(), arrived);
  mainWindow_->LineWatch().Took(read, pause);
}

int TMarlixApp::Run() {
  InitMainWindow();
  return exec();
}

}  // namespace marlix
