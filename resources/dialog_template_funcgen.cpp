// The function generator's dialog template.

#include <array>

#include "dialog_templates.h"

namespace marlix {
namespace {

using K = TControlKind;
// Leaves out kWsGroup, so a row with this style stays in the group already running. 102 to 104
// need exactly that to exclude 101.
constexpr uint32_t kTab = kWsTabStop;
// Starts the waveform group at 101, place 3 in the array. With 102 to 104 behind it, RadioGroups
// gives one list: 3, 4, 5, 6.
constexpr uint32_t kGroupTab = kWsGroup | kWsTabStop;
// Ends the running group without a Tab stop: a radio button added below the Amplitude text would
// not join the waveforms.
constexpr uint32_t kGroup = kWsGroup;

// The two bars take no Tab stop; a click gives them the focus for the keyboard's scroll keys.
constexpr std::array kFuncGenControls = {
    TDialogControl{K::ScrollBar, 106, "Amplitude", 21, 18, 9, 80, kSbsVert},
    TDialogControl{K::ScrollBar, 107, "Frequency", 71, 18, 9, 80, kSbsVert},
    TDialogControl{K::PushButton, 108, "Exit", 167, 111, 24, 14, kTab},
    TDialogControl{K::AutoRadioButton, 101, "Sine wave", 113, 31, 67, 12, kGroupTab},
    TDialogControl{K::AutoRadioButton, 102, "Triangle wave", 113, 47, 69, 12, kTab},
    TDialogControl{K::AutoRadioButton, 103, "Square wave", 113, 63, 68, 12, kTab},
    TDialogControl{K::AutoRadioButton, 104, "Sawtooth wave", 113, 79, 70, 12, kTab},
    TDialogControl{K::GroupBox, 105, "Waveform type", 107, 14, 83, 84, 0},
    TDialogControl{K::LeftText, kNoControlId, "Amplitude", 8, 7, 34, 8, kGroup},
    TDialogControl{K::LeftText, kNoControlId, "Frequency", 57, 7, 36, 8, kGroup},
    TDialogControl{K::CenterText, 109, "Text", 4, 104, 39, 8, kGroup},
    TDialogControl{K::CenterText, 110, "Text", 54, 104, 41, 8, kGroup},
    TDialogControl{K::PushButton, 111, "Help", 129, 111, 24, 14, kTab},
    TDialogControl{K::LeftText, kNoControlId, "Note: Amplitude is poorly", 10, 120, 88, 8, kGroup},
    TDialogControl{K::LeftText, kNoControlId, "calibrated.  See Help.", 17, 128, 73, 8, kGroup},
};

}  // namespace

// The extern is needed because a const at namespace scope is otherwise local to its file, and the
// table of all templates could not link to it. The client area comes to 406 by 278 pixels.
extern const TDialogTemplate kFuncGenDialogTemplate{
    "DIALOG_FUNCGEN", "Function Generator", 13, 29, 203, 139,
    kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame, kFuncGenControls,
};

}  // namespace marlix
