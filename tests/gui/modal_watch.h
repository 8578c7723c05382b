#pragma once
// Support of the instrument GUI tests: acting on a modal dialog from inside its own loop, and
// pressing a template control by its id.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace marlix::test {

/** Calls the action once on the first modal window that comes up while this lives. The action
    is to end the window; one that it leaves open (a failed assertion) is closed, so that the
    command that opened it returns. */
class OnModal {
 public:
  explicit OnModal(std::function<void(QWidget*)> action) : timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this, action = std::move(action)] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        timer_->stop();
        const QPointer<QWidget> guard(modal);
        action(modal);
        if (guard && guard->isVisible()) {
          ADD_FAILURE() << "the modal window was left open";
          guard->close();
        }
      }
    });
    timer_->start(10);
  }

 private:
  std::unique_ptr<QTimer> timer_;
};

/** Clicks the button of a template id ("Control<id>") in the dialog. */
inline void Click(QWidget* dialog, int id) {
  auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("Control%1").arg(id));
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

}  // namespace marlix::test
