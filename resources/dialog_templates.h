#pragma once
// The dialogs of the program as data: each template gives the dialog's caption, size and style
// and its controls in template order (which is also the tab order), every position and size in
// dialog units. Toolkit-free: the Qt side builds widgets from it at kPixelsPerDialogUnit, and
// nothing else restates a control's place or text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace marlix {

/** Pixels per dialog unit, across and down, so that plot areas land on exact client pixels. */
constexpr int kPixelsPerDialogUnit = 2;

enum class TControlKind : uint8_t {
  PushButton,
  DefPushButton,    // the push button that Enter presses
  GroupBox,         // a titled frame; draws only, takes no input
  AutoRadioButton,  // checks itself and unchecks the others of its group
  AutoCheckBox,
  LeftText,         // static text, left-aligned
  CenterText,       // static text, centred
  RightText,        // static text, right-aligned
  BlackFrame,       // a black outline; draws only, takes no input
  ScrollBar,        // horizontal, or vertical with kSbsVert
  Icon,             // the icon resource named by the text
};

// Window styles, with the values of the classic desktop.
constexpr uint32_t kWsPopup = 0x80000000;
constexpr uint32_t kWsChild = 0x40000000;
constexpr uint32_t kWsVisible = 0x10000000;
constexpr uint32_t kWsCaption = 0x00C00000;  // a title bar
constexpr uint32_t kWsSysMenu = 0x00080000;  // the system menu with its Close command
constexpr uint32_t kWsGroup = 0x00020000;    // the first control of a group
constexpr uint32_t kWsTabStop = 0x00010000;  // Tab stops at the control
constexpr uint32_t kDsModalFrame = 0x00000080;
constexpr uint32_t kSbsVert = 0x0001;  // a vertical scroll bar

/** The id of controls that no code refers to (static texts, frames). */
constexpr int16_t kNoControlId = -1;

struct TDialogControl {
  TControlKind Kind;
  int16_t Id;
  std::string_view Text;
  int16_t X, Y;    // dialog units from the client area's top left corner
  int16_t Cx, Cy;  // dialog units
  uint32_t Style;  // kWsGroup, kWsTabStop, kSbsVert; every control is a visible child
};

struct TDialogTemplate {
  std::string_view Name;  // the resource name, "DIALOG_OSC"
  std::string_view Caption;
  int16_t X, Y;    // dialog units from the owner's top left corner
  int16_t Cx, Cy;  // the client area, dialog units
  uint32_t Style;
  std::span<const TDialogControl> Controls;
};

/** The template of a resource name, or nullptr for a name that no dialog has. */
const TDialogTemplate* FindDialogTemplate(std::string_view name);

/** The auto radio buttons that exclude each other, by their places in the template, one list
    a group in template order: a group begins at each control with kWsGroup and runs to the
    next such control. */
std::vector<std::vector<size_t>> RadioGroups(const TDialogTemplate& dialogTemplate);

/** Every dialog template, for checks that hold for all of them. */
std::span<const TDialogTemplate* const> DialogTemplates();

}  // namespace marlix
