#pragma once
// Support of the GUI tests: acting on a modal window from inside its own loop once it is up,
// and pressing a template control by its id.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <string>

namespace marlix::test {

/** Whether the window is the modal one on top, shown and active: what a user can type into. */
inline bool ModalIsUp(const QWidget* window) {
  return window && window == QApplication::activeModalWidget() && window->isVisible() && window->isActiveWindow();
}

/** Ends a modal window that an answer left open, as a failure that names it, so that the
    command that opened it returns. */
inline void CloseLeftOpen(QWidget* modal) {
  if (!modal || !modal->isVisible()) return;
  ADD_FAILURE() << "the modal window \"" << modal->windowTitle().toStdString() << "\" was left open";
  if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  else modal->close();
}

/**
 * Calls Up for each modal window that comes up while this lives, once it is shown and active.
 * The window system tells a window it is active only after it has been shown, and Up is called
 * on the event loop's next turn after that: inside the window's own loop, where ending the
 * window returns from the call that opened it. A window that is active again later (after a
 * window over it has gone) is told again.
 */
class ModalWatch : public QObject {
 public:
  ModalWatch() {
    ++Armed();
    qApp->installEventFilter(this);
  }
  ~ModalWatch() override {
    qApp->removeEventFilter(this);
    --Armed();
  }

  /** How many watches are alive: while none is, a modal window is a stray (StrayModalGuard). */
  static int& Armed() {
    static int armed = 0;
    return armed;
  }

 protected:
  virtual void Up(QWidget* modal) = 0;

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::WindowActivate || !receiver->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(receiver);
    if (!window->isWindow()) return false;
    QMetaObject::invokeMethod(
        this,
        [this, window = QPointer<QWidget>(window)] {
          if (ModalIsUp(window)) Up(window);
        },
        Qt::QueuedConnection);
    return false;
  }
};

/** Calls the action once, on the first modal window that comes up while this lives. The
    action is to end the window; one that it leaves open (a failed assertion) fails the test
    with the window's title and is closed, so that the command that opened it returns. */
class OnModal : public ModalWatch {
 public:
  explicit OnModal(std::function<void(QWidget*)> action) : action_(std::move(action)) {}

 private:
  void Up(QWidget* modal) override {
    if (done_) return;
    done_ = true;
    const QPointer<QWidget> guard(modal);
    action_(modal);
    CloseLeftOpen(guard);
  }

  std::function<void(QWidget*)> action_;
  bool done_ = false;
};

/**
 * Fails the running test at once when a window that asks the user something (a message box,
 * a file dialog, an input dialog) comes up modal with no watch there to answer it, naming its
 * title, and ends that window so that the command that opened it returns: the test goes on
 * to its end instead of hanging until the run's timeout. A dialog of the program's own that it
 * opens unasked (the Port dialog of a start without a configuration file) says it is a question
 * by its property "marlixQuestion". Windows that end by themselves (the download's progress)
 * and the program's own dialogs that a test opens on purpose are not questions, and are left to
 * the test. Installed once by the GUI tests' main.
 */
class StrayModalGuard : public QObject {
 public:
  StrayModalGuard() { qApp->installEventFilter(this); }

  static bool IsQuestion(QWidget* window) {
    return qobject_cast<QMessageBox*>(window) || qobject_cast<QFileDialog*>(window) ||
           qobject_cast<QInputDialog*>(window) || window->property("marlixQuestion").toBool();
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::WindowActivate || !receiver->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(receiver);
    if (!window->isWindow() || !window->isModal() || !IsQuestion(window)) return false;
    QMetaObject::invokeMethod(
        this,
        [window = QPointer<QWidget>(window)] {
          if (ModalWatch::Armed() > 0 || !window || !window->isVisible()) return;
          ADD_FAILURE() << "the modal window \"" << window->windowTitle().toStdString()
                        << "\" came up with nothing in the test to answer it";
          if (auto* dialog = qobject_cast<QDialog*>(window.data())) dialog->reject();
          else window->close();
        },
        Qt::QueuedConnection);
    return false;
  }
};

/** Clicks the button of a template id ("Control<id>") in the dialog. */
inline void Click(QWidget* dialog, int id) {
  auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("Control%1").arg(id));
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

}  // namespace marlix::test
