// The View menu of the main window: the console's find bar, its time stamps, its charset, the
// size of its text and its scrollback.

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

#include "console_edit.h"
#include "console_model.h"
#include "find_bar.h"
#include "ini_location.h"
#include "ini_table.h"
#include "line_defaults.h"
#include "line_ends.h"
#include "marlix_window.h"
#include "qt_desktop.h"

namespace marlix {
namespace {

// The local time of day, in milliseconds.
uint32_t LocalMsOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  // The remainder takes the sign of the clock's count, so a time before 1970 gives a negative one;
  // the return below lifts it by 1000 into 0 to 999. 01:02:03.004 comes out as 3723 * 1000 + 4 =
  // 3723004.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + (ms < 0 ? ms + 1000 : ms));
}

// The match is exact, so "On" or "TRUE" counts as neither on nor off. Nor is IsOff the opposite of
// IsOn: a value that neither knows leaves the view as it stood, which is why each setting is
// tested against the state it does not start in.
bool IsOn(std::string_view value) { return value == "1" || value == "on" || value == "yes" || value == "true"; }
bool IsOff(std::string_view value) { return value == "0" || value == "off" || value == "no" || value == "false"; }

// The sizes of text in points that the configuration may ask for.
constexpr int kFewestPoints = 4;
constexpr int kMostPoints = 40;

}  // namespace

// Needs console_ to exist already, because checking the wrap item below runs its slot at once.
// SetupConsoleView comes later, as it checks and unchecks the actions that are made here.
void TMarlixWindow::BuildViewMenu() {
  QMenu* view = menuBar()->addMenu(tr("Vie&w"));
  view->setObjectName(QStringLiteral("ViewMenu"));
  // The keys are the window's own (as the Port dialog's), so that the menu's items carry none
  // and the console's typing keeps every key but these.
  const auto add = [&](const QString& text, const QKeySequence& key, auto slot, bool checkable = false) {
    // Qt shows what follows a tab in the menu's shortcut column without making it a shortcut, so
    // the key is displayed here and works through the QShortcut below.
    QAction* action = view->addAction(key.isEmpty() ? text : text + QLatin1Char('\t') + key.toString());
    action->setCheckable(checkable);
    // toggled also fires when setChecked changes the state, so a setting read at start takes the
    // same path as a click; triggered would miss it. The slot of a checkable item therefore takes
    // the new state as a bool.
    if (checkable) connect(action, &QAction::toggled, this, slot);
    else connect(action, &QAction::triggered, this, slot);
    if (!key.isEmpty()) {
      auto* shortcut = new QShortcut(key, this);
      shortcut->setContext(Qt::WindowShortcut);
      // The key goes through the action instead of calling the slot, so a checkable item flips its
      // check mark as well.
      connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
    }
    return action;
  };
  add(tr("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { OpenFindBar(); });
  add(tr("Find &next"), QKeySequence(Qt::Key_F3), [this] { FindShown(true); });
  add(tr("Find &previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindShown(false); });
  view->addSeparator();
  timeStampsAction_ = add(tr("&Time stamps"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
                          [this](bool on) {
                            console_->SetTimeStamps(on);
                            SaveViewSetting("ConsoleTimeStamps", on ? "1" : "0");
                          }, true);
  hexAction_ = add(tr("&Hex: the bytes both ways"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
                   [this](bool on) {
                     console_->SetHex(on);
                     SaveViewSetting("ConsoleHex", on ? "1" : "0");
                   }, true);
  wrapAction_ = add(tr("&Wrap long lines"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
                    [this](bool on) {
                      console_->SetWrap(on);
                      SaveViewSetting("ConsoleWrap", on ? "1" : "0");
                    }, true);
  // Long lines wrap, as in a terminal, unless the configuration says otherwise.
  wrapAction_->setChecked(true);
  // The empty key leaves this item without a shortcut and without a key in its text.
  latin1Action_ = add(tr("&Latin-1: every byte as it came"), {},
                      [this](bool on) {
                        console_->Model().SetCharset(on ? TCharset::Latin1 : TCharset::Utf8);
                        SaveViewSetting("ConsoleCharset", on ? "Latin-1" : "UTF-8");
                      }, true);
  view->addSeparator();
  add(tr("&Larger text"), QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { Zoom(1); });
  // Ctrl+= is where Ctrl++ is on most keyboards, without Shift.
  auto* equal = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this);
  connect(equal, &QShortcut::activated, this, [this] { Zoom(1); });
  add(tr("&Smaller text"), QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { Zoom(-1); });
  add(tr("&Normal size"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { Zoom(0); });
  view->addSeparator();
  add(tr("Scroll&back..."), {}, [this] { ChooseScrollback(); });
}

void TMarlixWindow::ShowTerminalChoice() {
  // The index is read as a TLineEnd, so the actions must stand in the order of the enumerators.
  // The state comes from consoleCommands_, which makes this right after a choice and after start
  // alike.
  for (size_t i = 0; i < lineEndActions_.size(); ++i)
    lineEndActions_[i]->setChecked(static_cast<TLineEnd>(i) == consoleCommands_.LineEnd());
  localEchoAction_->setChecked(consoleCommands_.LocalEcho());
}

// The choice is in force before anything is written, so a failed save costs only its return at the
// next start; the status line tells which of the two happened.
void TMarlixWindow::ChooseTerminal(TLineEnd lineEnd, bool localEcho) {
  consoleCommands_.SetTerminal(lineEnd, localEcho);
  ShowTerminalChoice();
  const std::string value = std::string(LineEndValue(lineEnd));
  const std::string said = "Enter sends " + (lineEnd == TLineEnd::Cr ? std::string("CR") : lineEnd == TLineEnd::CrLf ? "CR LF" : "LF") +
                           (localEcho ? ", local echo on" : ", the board echoes");
  if (!iniTable_->OpenError().empty()) {
    Desktop().ShowStatus(said + " (for this run: no configuration file was loaded)", 8000);
    return;
  }
  const std::array<TIniValue, 2> values = {TIniValue{"LineEnd", value}, TIniValue{"LocalEcho", localEcho ? "on" : "off"}};
  std::string detail;
  if (SaveIniValues(IniPath(), values, &detail)) Desktop().ShowStatus(said + " (saved in " + IniPath() + ")", 8000);
  else Desktop().ShowStatus(said + " for this run only: " + detail, 0);
}

// Applies the configuration by switching the menu's own actions, so the check marks and the
// console cannot disagree. Those slots also try to save, which viewLoaded_ prevents until the last
// line.
void TMarlixWindow::SetupConsoleView() {
  console_->Model().SetClock(LocalMsOfDay);
  findBar_ = new TFindBar(this);
  findToolBar_ = new QToolBar(tr("Find"), this);
  findToolBar_->setObjectName(QStringLiteral("FindToolBar"));
  findToolBar_->setMovable(false);
  findToolBar_->setFloatable(false);
  findToolBar_->addWidget(findBar_);
  addToolBar(Qt::BottomToolBarArea, findToolBar_);
  findToolBar_->hide();
  connect(findBar_, &TFindBar::FindRequested, this, [this](bool down) { FindShown(down); });
  connect(findBar_, &TFindBar::Changed, this, [this] {
    console_->SetHighlight(findBar_->What(), findBar_->How());
    // What is typed is looked for from where the last match started, so that typing more of
    // it stays on the same match while it still matches.
    TConsoleModel& model = console_->Model();
    // With an emptied pattern the highlight is already gone and the selection stays; going on
    // would make FindShown open the bar again.
    if (findBar_->What().empty()) return;
    // Only the text search is moved back by collapsing the selection. The hex search gets the same
    // effect from the second argument of FindShown, which is passed on to FindHex alone.
    if (!console_->ShowsHex()) model.SetSelection(model.SelStart(), model.SelStart());
    FindShown(true, true);
  });
  connect(findBar_, &TFindBar::CloseRequested, this, [this] {
    findToolBar_->hide();
    console_->SetHighlight({}, {});
    console_->setFocus();
  });
  // The views the configuration asks for at start.
  if (IsOn(iniTable_->Lookup("ConsoleTimeStamps"))) timeStampsAction_->setChecked(true);
  const std::string_view charset = iniTable_->Lookup("ConsoleCharset");
  // Both spellings are read, though the menu writes only "Latin-1". Another value leaves the item
  // unchecked.
  if (charset == "Latin-1" || charset == "Latin1") latin1Action_->setChecked(true);
  const TTerminalKeys keys = TerminalKeysOf(*iniTable_);
  // Set directly and not through ChooseTerminal, which would write the values back and report them
  // as a new choice.
  consoleCommands_.SetTerminal(keys.LineEnd, keys.LocalEcho);
  ShowTerminalChoice();
  if (!keys.Message.empty()) Desktop().MessageBox(HandleOf(this), keys.Message, "Configuration", kMbIconExclamation);
  if (IsOn(iniTable_->Lookup("ConsoleHex"))) hexAction_->setChecked(true);
  // Wrapping was switched on in BuildViewMenu, so only a clear "off" value changes it.
  if (IsOff(iniTable_->Lookup("ConsoleWrap"))) wrapAction_->setChecked(false);
  const std::string_view points = iniTable_->Lookup("ConsoleFontSize");
  if (points != kBadValue) {
    int n = 0;
    // Digits only and at most three of them, so std::stoi can neither throw nor overflow. "12" is
    // taken; "12pt", "+12" and an empty value are refused here, and "3" or "41" by the range test
    // below.
    const bool number = !points.empty() && points.size() <= 3 && points.find_first_not_of("0123456789") == std::string_view::npos;
    if (number) n = std::stoi(std::string(points));
    if (number && n >= kFewestPoints && n <= kMostPoints)
      console_->SetFontPoints(n);
    else
      Desktop().ShowStatus("ConsoleFontSize=" + std::string(points) + " is not a size from " + std::to_string(kFewestPoints) +
                               " to " + std::to_string(kMostPoints) + " points: the console keeps its font's own size",
                           8000);
  }
  // Must stay last: from here on a switched action is the user's choice and is saved. Set earlier,
  // starting the program would write the configuration's own values back to it.
  viewLoaded_ = true;
}

// The callers change the view first and save afterwards, so a failure here leaves the new view in
// place and is only reported.
void TMarlixWindow::SaveViewSetting(const std::string& key, const std::string& value) {
  // Only a configuration that was read is written: without one the choice holds for this run.
  if (!viewLoaded_ || iniLocation_.Source == TIniSource::None || !iniTable_->OpenError().empty()) return;
  const TIniValue values[] = {{key, value}};
  std::string detail;
  if (!SaveIniValues(iniLocation_.Path, values, &detail))
    Desktop().ShowStatus("Cannot save " + key + "=" + value + " in " + iniLocation_.Path + ": " + detail, 8000);
}

// A step of 0 asks for the normal size. The sizes before and after are compared so that a zoom
// that changes nothing does not touch the file; what is saved is the resulting size, not the step.
void TMarlixWindow::Zoom(int steps) {
  const int before = console_->FontPoints();
  console_->Zoom(steps);
  if (console_->FontPoints() != before) SaveViewSetting("ConsoleFontSize", std::to_string(console_->FontPoints()));
}

void TMarlixWindow::OpenFindBar() {
  // A short selection on one line is what the user most likely looks for.
  const QString selected = console_->SelectedText();
  findToolBar_->show();
  // At most 79 characters without a line break are offered; otherwise the bar is given an empty
  // string. The highlight then follows whatever the bar holds after opening.
  findBar_->Open(selected.size() < 80 && !selected.contains(QLatin1Char('\n')) ? selected : QString());
  console_->SetHighlight(findBar_->What(), findBar_->How());
}

void TMarlixWindow::FindShown(bool down, bool fromMatch) {
  const std::u32string what = findBar_->What();
  // Find next and Find previous work with the bar hidden too; with nothing to look for they open
  // it instead.
  if (what.empty()) {
    OpenFindBar();
    return;
  }
  // Set on each search because closing the bar cleared it, and F3 can search again while the bar
  // stays hidden.
  console_->SetHighlight(what, findBar_->How());
  const TConsoleModel::TFound found = console_->ShowsHex() ? console_->FindHex(what, findBar_->How(), down, fromMatch)
                                                           : console_->Model().FindShown(what, findBar_->How(), down);
  switch (found) {
    case TConsoleModel::TFound::Found: break;
    case TConsoleModel::TFound::Wrapped:
      Desktop().ShowStatus(down ? "Passed the end, continued from the top" : "Passed the top, continued from the end",
                           5000);
      break;
    case TConsoleModel::TFound::None:
      Desktop().ShowStatus("Cannot find \"" + QString::fromUcs4(what.data(), static_cast<qsizetype>(what.size())).toStdString() +
                               "\"",
                           5000);
      break;
  }
}

void TMarlixWindow::ChooseScrollback() {
  TConsoleModel& model = console_->Model();
  bool ok = false;
  // The dialog works in int and keeps the number between the two limits, so the casts back to
  // size_t below never see a negative one. ok stays false after Cancel.
  const int limit = QInputDialog::getInt(this, tr("Scrollback"), tr("Characters the console keeps:"),
                                         static_cast<int>(model.TextLimit()), static_cast<int>(TConsoleModel::kMinTextLimit),
                                         static_cast<int>(TConsoleModel::kMaxTextLimit), 100000, &ok);
  // Kept when the user chose another limit; the same one again leaves the configuration as it is
  // (without the key, or with ConsoleLimit=8191, it means what it meant).
  if (!ok || static_cast<size_t>(limit) == model.TextLimit()) return;
  model.SetTextLimit(static_cast<size_t>(limit));
  SaveViewSetting("ConsoleLimit", std::to_string(limit));
}

}  // namespace marlix
