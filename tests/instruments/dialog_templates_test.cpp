// The dialog templates as data: what holds for every template, and the oscilloscope's groups.

#include "dialog_templates.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace marlix {
namespace {

// Looks up dialog templates by name and checks the data itself, without building a window. One
// test walks the whole list for rules that each template must keep; the others fix the
// oscilloscope's values and the way RadioGroups splits a control list into groups. Those groups
// hold positions in the control list, not control ids.
TEST(DialogTemplates, FoundByTheirNamesOnly) {
  const TDialogTemplate* osc = FindDialogTemplate("DIALOG_OSC");
  ASSERT_NE(osc, nullptr);
  EXPECT_EQ(osc->Caption, "Oscilloscope");
  EXPECT_EQ(osc->Style, 0x80C80080u);
  EXPECT_EQ(osc->Cx * kPixelsPerDialogUnit, 630);
  EXPECT_EQ(osc->Cy * kPixelsPerDialogUnit, 450);
  // The lookup is case-sensitive, and an unknown name gives null.
  EXPECT_EQ(FindDialogTemplate("dialog_osc"), nullptr);
  EXPECT_EQ(FindDialogTemplate(""), nullptr);
}

TEST(DialogTemplates, EveryControlLiesInsideItsDialogWithAUniqueId) {
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(DialogTemplates().empty());
  for (const TDialogTemplate* t : DialogTemplates()) {
    SCOPED_TRACE(std::string(t->Name));
    // Getting the same pointer back also shows that no other template hides this one behind an
    // equal name.
    EXPECT_EQ(FindDialogTemplate(t->Name), t);
    // Fresh for each template: ids must be unique within a dialog but may recur in another.
    std::set<int16_t> ids;
    for (const TDialogControl& c : t->Controls) {
      const std::string what = std::string(c.Text) + " (" + std::to_string(c.Id) + ")";
      EXPECT_GE(c.X, 0) << what;
      EXPECT_GE(c.Y, 0) << what;
      // A control may touch the right or bottom edge, but not cross it.
      EXPECT_LE(c.X + c.Cx, t->Cx) << what;
      EXPECT_LE(c.Y + c.Cy, t->Cy) << what;
      // Controls without an id share this one value, so they are left out of the uniqueness check.
      if (c.Id != kNoControlId) {
        EXPECT_TRUE(ids.insert(c.Id).second) << "id used twice: " << what;
      }
      const bool input = c.Kind == TControlKind::PushButton || c.Kind == TControlKind::DefPushButton ||
                         c.Kind == TControlKind::AutoRadioButton || c.Kind == TControlKind::AutoCheckBox;
      if (input) {
        EXPECT_NE(c.Id, kNoControlId) << "no code could act on " << what;
      }
    }
  }
}

TEST(DialogTemplates, OscilloscopeRadioButtonsFormTheirThreeGroups) {
  const TDialogTemplate& osc = *FindDialogTemplate("DIALOG_OSC");
  std::vector<std::vector<int16_t>> ids;
  for (const std::vector<size_t>& group : RadioGroups(osc)) {
    ids.emplace_back();
    // Turns positions into ids, which stay readable when controls are moved in the template.
    for (const size_t place : group) ids.back().push_back(osc.Controls[place].Id);
  }
  const std::vector<std::vector<int16_t>> expected{{104, 105}, {109, 110}, {112, 113}};
  EXPECT_EQ(ids, expected);
}

TEST(DialogTemplates, AGroupRunsToTheNextGroupStart) {
  using K = TControlKind;
  const TDialogControl controls[] = {
      {K::AutoRadioButton, 1, "a", 0, 0, 1, 1, kWsGroup},
      {K::AutoRadioButton, 2, "b", 0, 0, 1, 1, 0},
      {K::PushButton, 3, "x", 0, 0, 1, 1, 0},  // no group start: the group goes on
      {K::AutoRadioButton, 4, "c", 0, 0, 1, 1, 0},
      {K::LeftText, kNoControlId, "t", 0, 0, 1, 1, kWsGroup},
      {K::AutoRadioButton, 5, "d", 0, 0, 1, 1, 0},
  };
  const TDialogTemplate t{"T", "", 0, 0, 10, 10, 0, controls};
  // The push button at 2 is skipped without ending the group, so 3 still belongs to the first. The
  // text at 4 starts a new group though it is no radio button, which leaves 5 alone.
  const std::vector<std::vector<size_t>> expected{{0, 1, 3}, {5}};
  EXPECT_EQ(RadioGroups(t), expected);
}

}  // namespace
}  // namespace marlix
