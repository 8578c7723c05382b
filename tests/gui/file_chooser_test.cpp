// The file chooser of the Qt program: the real file dialog, driven once it is up, gives back
// the file typed and the filter it was chosen under, asks before replacing a file only where
// that was asked for, and gives nothing after Cancel.

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "file_chooser.h"
#include "gui_support.h"
#include "modal_watch.h"
#include "named_case.h"

namespace marlix::test {
namespace {

struct DialogCase : NamedCase {
  bool save;             // else open
  bool confirmReplace;
  int filter;            // the filter picked in the dialog
  const char* typed;     // into the name field, then Open or Save; nullptr for Cancel
  bool asksToReplace;    // a box asks before the file is replaced
};

const DialogCase kDialogCases[] = {
    {"OpenAnExistingFile", false, true, 0, "old.txt", false},
    {"OpenUnderTheSecondFilter", false, true, 1, "old.txt", false},
    {"SaveANewFileUnderTheSecondFilter", true, true, 1, "new.raw", false},
    {"SaveOnAFileThatIsAddedTo", true, false, 0, "old.txt", false},
    {"SaveOverAFileThatIsReplaced", true, true, 0, "old.txt", true},
    {"Cancelled", false, true, 0, nullptr, false},
};

class TheFileDialog : public ::testing::TestWithParam<DialogCase> {
 protected:
  ScratchDir dir;
};

TEST_P(TheFileDialog, GivesTheFileAndTheFilterChosen) {
  const DialogCase& c = GetParam();
  dir.Write("old.txt", "kept\n");
  QWidget owner;
  owner.show();
  const TFileQuestion question{QStringLiteral("Pick a file"), QDir::currentPath(),
                               {QStringLiteral("Text (*.txt)"), QStringLiteral("Everything (*)")},
                               QStringLiteral("PickDialog"), c.confirmReplace};
  bool asked = false;
  bool replaceAsked = false;
  OnModal answer([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    asked = true;
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_EQ(dialog->objectName(), "PickDialog");
    EXPECT_EQ(dialog->windowTitle(), "Pick a file");
    EXPECT_EQ(dialog->nameFilters(), question.Filters);
    EXPECT_EQ(dialog->selectedNameFilter(), question.Filters[0]) << "the first filter to begin with";
    if (!c.typed) {
      dialog->reject();
      return;
    }
    dialog->selectNameFilter(question.Filters[c.filter]);
    // Typed into the name field, as the user would.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromLatin1(c.typed));
    OnModal replace([&](QWidget* box) {
      replaceAsked = true;
      auto* question = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(question, nullptr);
      EXPECT_TRUE(question->text().contains(QStringLiteral("already exists"))) << question->text().toStdString();
      question->button(QMessageBox::Yes)->click();
    });
    static_cast<QDialog*>(dialog)->accept();  // as the Open or Save button does
  });
  TQtFileChooser chooser;
  const std::optional<TChosenFile> chosen =
      c.save ? chooser.ChooseSave(&owner, question) : chooser.ChooseOpen(&owner, question);

  EXPECT_TRUE(asked);
  EXPECT_EQ(replaceAsked, c.asksToReplace);
  if (!c.typed) {
    EXPECT_FALSE(chosen) << chosen->Path.toStdString();
    return;
  }
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->Path.toStdString(), (std::filesystem::current_path() / c.typed).string());
  EXPECT_EQ(chosen->Filter, c.filter);
  std::ifstream old("old.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "kept\n") << "choosing writes nothing";
}

INSTANTIATE_TEST_SUITE_P(FileChooser, TheFileDialog, ::testing::ValuesIn(kDialogCases), CaseName());

}  // namespace
}  // namespace marlix::test
