#pragma once
// The application object: the desktop services, the main window, and the console's reading.

#include <QApplication>
#include <memory>
#include <string>
#include <utility>

#include "comm.h"
#include "line_options.h"
#include "qt_desktop.h"

namespace marlix {

class TMarlixWindow;

/**
 * The application "Marlix". Its desktop services are installed from its construction on, so
 * that even the messages of the main window's construction are shown. IdleAction, the console
 * reader, runs whenever the serial line has bytes to read: the program sleeps otherwise.
 */
class TMarlixApp : public QApplication {
  Q_OBJECT

 public:
  TMarlixApp(const QString& name, int& argc, char** argv);
  ~TMarlixApp() override;

  /** Makes the main window ("Marlix"), sets it up and shows it; a window made before goes. */
  virtual void InitMainWindow();
  /** The console reader: one read of the line into the main window's console. */
  virtual void IdleAction();
  /** Makes the main window and runs the event loop; returns the application's status. */
  int Run();

  /** The configuration file that the main windows made from now on load, as named on the
      command line (--ini FILE); empty to search for MRLXDEV.INI. */
  void SetIniFile(const std::string& path) { iniFile_ = path; }
  const std::string& IniFile() const { return iniFile_; }
  /** The line's flags of the command line (--port, --baud, ...), which the lines of the main
      windows made from now on are opened with over the configuration's values. */
  void SetLineOptions(const TLineOptions& options) { lineOptions_ = options; }
  const TLineOptions& LineOptions() const { return lineOptions_; }
  /** How the lines of the main windows made from now on connect to tcp: ports (their look-up
      and connect time); tests aim it at a name server of their own. */
  void SetTcpDial(TTcpDial dial) { tcpDial_ = std::move(dial); }

  TMarlixWindow* MainWindow() const { return mainWindow_.get(); }
  TQtDesktop& Desktop() { return desktop_; }

 private:
  TQtDesktop desktop_;
  std::unique_ptr<TMarlixWindow> mainWindow_;
  std::string iniFile_;
  TLineOptions lineOptions_;
  TTcpDial tcpDial_;
};

}  // namespace marlix
