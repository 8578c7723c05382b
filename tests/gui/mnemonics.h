#pragma once
// The mnemonics (Alt+letter) of a dialog's labels and buttons, or of a menu's entries.

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

namespace marlix::test {

/** The character after the first single '&' of a text, in lower case; QChar() for none ("&&"
    is a literal ampersand). */
inline QChar MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

/** The texts that share a mnemonic, as "x: TEXT, TEXT", one a clash; empty when all differ. */
inline std::vector<std::string> MnemonicClashes(const std::vector<QString>& texts) {
  std::map<QChar, std::vector<QString>> by;
  for (const QString& text : texts)
    if (const QChar m = MnemonicOf(text); !m.isNull()) by[m].push_back(text);
  std::vector<std::string> clashes;
  for (const auto& [m, shared] : by) {
    if (shared.size() < 2) continue;
    std::string line = QString(m).toStdString() + ":";
    for (const QString& text : shared) line += " \"" + text.toStdString() + "\"";
    clashes.push_back(line);
  }
  return clashes;
}

/** The texts of every label and button in a widget, the ones in its children included. */
inline std::vector<QString> ControlTexts(const QWidget* widget) {
  std::vector<QString> texts;
  for (const QLabel* label : widget->findChildren<QLabel*>()) texts.push_back(label->text());
  for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>()) texts.push_back(button->text());
  return texts;
}

/** The texts of a menu's entries. */
inline std::vector<QString> EntryTexts(const QMenu* menu) {
  std::vector<QString> texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) texts.push_back(action->text());
  return texts;
}

}  // namespace marlix::test
