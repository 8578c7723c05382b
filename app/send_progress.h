#pragma once
// The window that shows a send to the board going out (a file, or a paste that takes more than
// a second), and the question of how a file is to be sent.

#include <QDialog>
#include <cstdint>
#include <optional>

#include "line_sender.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QSpinBox;

namespace marlix {

/**
 * Progress of a send: what goes, a bar of the bytes sent (busy where the total is unknown), the
 * bytes and their rate in words, and Cancel. Not modal and shown without taking the focus, so
 * that the console keeps the keys (Esc there cancels as well).
 */
class TSendProgress : public QDialog {
  Q_OBJECT

 public:
  explicit TSendProgress(QWidget* parent);

  /** Starts showing a send of what (a file's name, "Paste"). */
  void Begin(const QString& what);
  /** sent of total bytes (total unknown when nullopt), at bytesPerSecond (negative: not known
      yet). */
  void Update(uint64_t sent, std::optional<uint64_t> total, double bytesPerSecond);
  /** "12000 of 48000 bytes, 960 bytes/s". */
  static QString ProgressText(uint64_t sent, std::optional<uint64_t> total, double bytesPerSecond);
  QString Text() const;
  int Percent() const;

 signals:
  void CancelRequested();

 protected:
  void reject() override;

 private:
  QLabel* what_;
  QProgressBar* bar_;
  QLabel* text_;
};

/** Asks how a file is to be sent (LF to CR, the delays), starting from options; nothing when the
    user cancels. */
std::optional<TSendOptions> AskSendOptions(QWidget* owner, const TSendOptions& options);

}  // namespace marlix
