#pragma once
// A file chooser for the GUI tests: it answers from a script instead of opening a dialog.

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "file_chooser.h"

namespace marlix::test {

/**
 * Answers each question with the next answer given (Choose, Cancel, or Then for one that does
 * more), without any window. A question with no answer left fails the test with its title and
 * is cancelled, so the command that asked returns. Keeps every question in asked.
 */
class FileAnswers : public TFileChooser {
 public:
  using Answer = std::function<std::optional<TChosenFile>(const TFileQuestion&)>;

  ~FileAnswers() override { EXPECT_TRUE(answers_.empty()) << answers_.size() << " file answers were never asked for"; }

  struct Asked {
    bool save;  // else to open
    QWidget* owner;
    TFileQuestion question;
    bool folder = false;  // a folder was asked for, not a file
  };

  /** The next question gets the file, chosen under the filter of that index. */
  void Choose(const std::filesystem::path& path, int filter = 0) {
    Then([path, filter](const TFileQuestion&) {
      return std::optional<TChosenFile>(TChosenFile{QString::fromStdString(path.string()), filter});
    });
  }
  /** The next question is cancelled. */
  void Cancel() {
    Then([](const TFileQuestion&) { return std::optional<TChosenFile>(); });
  }
  /** The next question gets what answer returns, which sees the question. */
  void Then(Answer answer) { answers_.push_back(std::move(answer)); }

  std::optional<TChosenFile> ChooseOpen(QWidget* owner, const TFileQuestion& question) override {
    return Answered(false, owner, question);
  }
  std::optional<TChosenFile> ChooseSave(QWidget* owner, const TFileQuestion& question) override {
    return Answered(true, owner, question);
  }
  /** A folder question takes the next answer as a file question does (Choose with the folder). */
  std::optional<TChosenFile> ChooseFolder(QWidget* owner, const TFileQuestion& question) override {
    return Answered(false, owner, question, true);
  }

  std::vector<Asked> asked;

 private:
  std::optional<TChosenFile> Answered(bool save, QWidget* owner, const TFileQuestion& question, bool folder = false) {
    asked.push_back({save, owner, question, folder});
    if (answers_.empty()) {
      ADD_FAILURE() << "no answer for the file question \"" << question.Title.toStdString() << "\"";
      return std::nullopt;
    }
    const Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer(question);
  }

  std::deque<Answer> answers_;
};

}  // namespace marlix::test
