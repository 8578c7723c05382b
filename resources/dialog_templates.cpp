/*
 * Holds the oscilloscope, spectrum analyzer and About dialogs as constant tables and lists them
 * together with the function generator's. A template is a record with a span over its control
 * array; kTemplates points at the records, FindDialogTemplate searches them by name and
 * DialogTemplates hands out the whole list. RadioGroups takes a template and works out which radio
 * buttons exclude each other from the order of the rows and their kWsGroup bits alone. Moving a
 * row can therefore change a radio group as well as the Tab order.
 */
#include "dialog_templates.h"

#include <array>

namespace marlix {

// The function generator's template, in a file of its own.
extern const TDialogTemplate kFuncGenDialogTemplate;

namespace {

using K = TControlKind;
// For the second and later radio buttons of a set: without kWsGroup, 105 stays in the group that
// 104 began.
constexpr uint32_t kTab = kWsTabStop;
// For the first radio button of a set. In kSpaControls only a group box without kWsGroup stands
// between 105 and 109, so if 109 lacked this bit, the amplitude and sweep choices would exclude
// each other.
constexpr uint32_t kGroupTab = kWsGroup | kWsTabStop;
// For static texts: Tab passes them by, yet they still end the group before them.
constexpr uint32_t kGroup = kWsGroup;

// The oscilloscope. The plot area (client pixels 64,10 to 576,310) lies above the controls.
constexpr std::array kOscControls = {
    TDialogControl{K::PushButton, 101, "Exit", 278, 199, 25, 10, kTab},
    TDialogControl{K::PushButton, 102, "Start", 278, 211, 25, 10, kTab},
    TDialogControl{K::GroupBox, 103, "Trigger", 139, 186, 135, 35, 0},
    TDialogControl{K::AutoRadioButton, 104, "Positive Slope", 209, 200, 60, 10, kGroupTab},
    TDialogControl{K::AutoRadioButton, 105, "Negative Slope", 209, 209, 60, 10, kTab},
    TDialogControl{K::PushButton, 106, "^", 144, 202, 15, 5, kTab},
    TDialogControl{K::PushButton, 107, "v", 144, 211, 15, 5, kTab},
    TDialogControl{K::LeftText, kNoControlId, "Raise Level", 164, 200, 40, 8, kGroup},
    TDialogControl{K::LeftText, kNoControlId, "Lower Level", 164, 210, 40, 8, kGroup},
    TDialogControl{K::GroupBox, 108, "Sweep", 79, 186, 55, 35, 0},
    TDialogControl{K::AutoRadioButton, 109, "Single", 84, 209, 37, 10, kGroupTab},
    TDialogControl{K::AutoRadioButton, 110, "Recurrent", 84, 200, 45, 10, kTab},
    TDialogControl{K::BlackFrame, kNoControlId, "", 6, 156, 303, 68, 0},
    TDialogControl{K::GroupBox, 111, "Persistence", 13, 186, 61, 35, 0},
    TDialogControl{K::AutoRadioButton, 112, "Off", 19, 200, 45, 10, kGroupTab},
    TDialogControl{K::AutoRadioButton, 113, "Infinite", 19, 209, 45, 10, kTab},
    TDialogControl{K::PushButton, 114, "^", 144, 169, 15, 5, kTab},
    TDialogControl{K::PushButton, 115, "v", 144, 177, 15, 5, kTab},
    TDialogControl{K::LeftText, kNoControlId, "Vertical :", 165, 172, 31, 8, kGroup},
    TDialogControl{K::PushButton, 116, "^", 18, 169, 15, 5, kTab},
    TDialogControl{K::PushButton, 117, "v", 18, 177, 15, 5, kTab},
    TDialogControl{K::LeftText, kNoControlId, "Sweep :", 37, 172, 28, 8, kGroup},
    TDialogControl{K::BlackFrame, kNoControlId, "", 13, 167, 121, 19, 0},
    TDialogControl{K::BlackFrame, kNoControlId, "", 139, 167, 135, 19, 0},
    TDialogControl{K::LeftText, 119, "", 67, 172, 63, 8, kGroup},
    TDialogControl{K::LeftText, 118, "", 197, 172, 63, 8, kGroup},
    TDialogControl{K::PushButton, 120, "Help", 278, 161, 25, 10, kTab},
    TDialogControl{K::AutoCheckBox, 121, "Auto Trigger On", 209, 191, 62, 10, kTab},
    TDialogControl{K::LeftText, kNoControlId, "Note: calibration is only approximate.  See Help.", 66, 158, 160, 8,
                   kGroup},
    TDialogControl{K::PushButton, 122, "Port", 278, 175, 25, 10, kTab},
    TDialogControl{K::CenterText, 123, "Text", 276, 186, 31, 8, kGroup},
};

// The client area is 630 by 450 pixels. The outer black frame starts at unit 156, pixel 312, just
// below the plot's last row at 310, so a control placed higher than that would run into the plot.
constexpr TDialogTemplate kOsc{
    "DIALOG_OSC", "Oscilloscope", 0, 0, 315, 225, kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame,
    kOscControls,
};

// The spectrum analyzer: the oscilloscope's layout, with the amplitude scale where the trigger
// was and three persistence modes. The plot area lies above the controls.
constexpr std::array kSpaControls = {
    TDialogControl{K::PushButton, 101, "Exit", 278, 199, 25, 10, kTab},
    TDialogControl{K::PushButton, 102, "Start", 278, 211, 25, 10, kTab},
    TDialogControl{K::GroupBox, 103, "Amplitude Display", 139, 186, 135, 36, 0},
    TDialogControl{K::AutoRadioButton, 104, "Linear Amplitude", 143, 200, 66, 10, kGroupTab},
    TDialogControl{K::AutoRadioButton, 105, "Log Amplitude - display uncalibrated", 143, 209, 128, 10, kTab},
    TDialogControl{K::GroupBox, 108, "Sweep", 79, 186, 55, 36, 0},
    TDialogControl{K::AutoRadioButton, 109, "Single", 84, 209, 37, 10, kGroupTab},
    TDialogControl{K::AutoRadioButton, 110, "Recurrent", 84, 200, 45, 10, kTab},
    TDialogControl{K::BlackFrame, kNoControlId, "", 6, 156, 303, 68, 0},
    TDialogControl{K::GroupBox, 111, "Persistence", 13, 186, 61, 36, 0},
    TDialogControl{K::AutoRadioButton, 121, "Off", 19, 196, 45, 8, kGroupTab},
    TDialogControl{K::AutoRadioButton, 123, "Integrate", 19, 212, 45, 9, kTab},
    TDialogControl{K::AutoRadioButton, 122, "Max Hold", 19, 204, 45, 8, kTab},
    TDialogControl{K::PushButton, 114, "^", 144, 169, 15, 5, kTab},
    TDialogControl{K::PushButton, 115, "v", 144, 177, 15, 5, kTab},
    TDialogControl{K::LeftText, kNoControlId, "Vertical :", 165, 172, 31, 8, kGroup},
    TDialogControl{K::PushButton, 116, "^", 18, 169, 15, 5, kTab},
    TDialogControl{K::PushButton, 117, "v", 18, 177, 15, 5, kTab},
    TDialogControl{K::LeftText, kNoControlId, "Sweep :", 37, 172, 28, 8, kGroup},
    TDialogControl{K::BlackFrame, kNoControlId, "", 13, 167, 121, 19, 0},
    TDialogControl{K::BlackFrame, kNoControlId, "", 139, 167, 135, 19, 0},
    TDialogControl{K::LeftText, 119, "", 67, 172, 63, 8, kGroup},
    TDialogControl{K::LeftText, 118, "", 197, 172, 63, 8, kGroup},
    TDialogControl{K::PushButton, 120, "Help", 278, 161, 25, 10, kTab},
    TDialogControl{K::LeftText, kNoControlId, "Note: calibration is only approximate.  See Help.", 66, 158, 160, 8,
                   kGroup},
    TDialogControl{K::PushButton, 124, "Port", 278, 175, 25, 10, kTab},
    TDialogControl{K::CenterText, 125, "Text", 276, 186, 31, 8, kGroup},
};

// Ids hold within one template only: Port is 124 here but 122 in the oscilloscope, and 122 here is
// Max Hold. Code shared by the two dialogs must not assume equal ids.
constexpr TDialogTemplate kSpa{
    "DIALOG_SPA", "Spectrum Analyzer", 0, 0, 315, 225, kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame,
    kSpaControls,
};

// The About box: a pop-up with a dialog frame and no caption.
constexpr std::array kAboutControls = {
    TDialogControl{K::CenterText, kNoControlId, "Marlix Development Environment", 27, 25, 120, 8, 0},
    TDialogControl{K::CenterText, kNoControlId, "Version 1.1", 62, 40, 51, 8, 0},
    TDialogControl{K::CenterText, 102, "Text", 10, 55, 155, 10, 0},
    TDialogControl{K::Icon, kNoControlId, "DSPICON", 5, 5, 0, 0, 0},
    TDialogControl{K::PushButton, 101, "OK", 76, 120, 25, 15, kTab},
};

// Without kWsCaption and kWsSysMenu there is no title bar to show a text, hence the empty caption.
// The client area is 350 by 288 pixels.
constexpr TDialogTemplate kAbout{
    "DIALOG_ABOUT", "", 40, 17, 175, 144, kWsPopup | kDsModalFrame, kAboutControls,
};

// Keep the count equal to the entries: one too small does not compile, and one too large leaves
// null pointers at the end, which FindDialogTemplate would dereference. Only the address of the
// function generator's template is needed here, so its declaration is enough for a constexpr
// table.
constexpr std::array<const TDialogTemplate*, 4> kTemplates = {&kOsc, &kSpa, &kAbout, &kFuncGenDialogTemplate};

}  // namespace

// The match is exact, including case. The result points to static data, so it stays valid for the
// whole run and the caller must not delete it.
const TDialogTemplate* FindDialogTemplate(std::string_view name) {
  for (const TDialogTemplate* t : kTemplates)
    if (t->Name == name) return t;
  return nullptr;
}

// The span views kTemplates itself, in its order, and copies nothing.
std::span<const TDialogTemplate* const> DialogTemplates() { return kTemplates; }

// Makes one pass over the controls, starting a list at the first radio button of a group. For the
// oscilloscope it gives three lists: 3 and 4, 10 and 11, 14 and 15.
std::vector<std::vector<size_t>> RadioGroups(const TDialogTemplate& dialogTemplate) {
  std::vector<std::vector<size_t>> groups;
  bool open = false;  // the last list belongs to the group now running
  for (size_t i = 0; i < dialogTemplate.Controls.size(); ++i) {
    const TDialogControl& c = dialogTemplate.Controls[i];
    // Comes before the test of the kind, because a control of any kind can begin a group; after
    // it, a static text with kWsGroup would fail to end the radio buttons' run.
    if (c.Style & kWsGroup) open = false;
    // Other controls leave the flag as it is, so radio buttons parted only by, say, a group box
    // without kWsGroup still share a list.
    if (c.Kind != TControlKind::AutoRadioButton) continue;
    // A list is made only once a radio button turns up, so groups of texts or push buttons leave
    // no empty lists. A radio button ahead of the first kWsGroup gets a list too, as the flag
    // starts false.
    if (!open) groups.emplace_back();
    open = true;
    // Stores the place in Controls, not the control's id.
    groups.back().push_back(i);
  }
  // Empty for a template without radio buttons, such as kAbout.
  return groups;
}

}  // namespace marlix
