#include "console_edit.h"

#include <QCoreApplication>

namespace marlix {

TConsoleEdit::TConsoleEdit(QWidget* parent) : TConsoleView(parent) {
  setObjectName(QStringLiteral("Console"));
  setProperty("controlId", kControlId);
  connect(this, &TConsoleView::PrimaryPasteRequested, this, &TConsoleEdit::PasteText);
}

void TConsoleEdit::WMChar(uint8_t code, int key) {
  emit Typing();
  Model().TypeChar(code);
  // Posted, not sent: the byte goes out once this key has been dealt with.
  if (QWidget* window = parentWidget()) QCoreApplication::postEvent(window, new TTypedCharEvent(code, key));
}

void TConsoleEdit::HoldTyping(bool on) {
  typingHeld_ = on;
  if (on) return;
  std::string codes;
  std::vector<int> keys;
  codes.swap(heldTyping_);
  keys.swap(heldKeys_);
  for (size_t i = 0; i < codes.size(); ++i) WMChar(static_cast<uint8_t>(codes[i]), keys[i]);
}

}  // namespace marlix
