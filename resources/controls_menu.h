#pragma once
// The menus of the program as data: each menu is a flat list of template items, a popup's
// items following it up to its end mark, in the order they appear. Toolkit-free, so that the
// window builds its menu bar from it and nothing else restates it.

#include <cstdint>
#include <span>
#include <string_view>

namespace marlix {

enum class TMenuKind : uint8_t {
  Popup,      // opens a popup; the items up to its End belong to it
  HelpPopup,  // a popup that stands at the right end of the menu bar
  End,        // closes the popup opened last
  Item,       // a command; on the bar itself when outside any popup
  Separator,  // a line between items
};

struct TMenuTemplateItem {
  TMenuKind Kind;
  std::string_view Text;  // "\t" separates the text from the name of the key that does it
  uint16_t Command;       // the command number of an Item, else 0
};

// Command numbers of the main window.
constexpr uint16_t kCmMemoryTest = 201;
constexpr uint16_t kCmDownloadProgram = 202;
constexpr uint16_t kCmFilters = 204;
constexpr uint16_t kCmFuncGen = 205;
constexpr uint16_t kCmSpectrum = 206;
constexpr uint16_t kCmScope = 207;
constexpr uint16_t kCmAssemble = 208;
constexpr uint16_t kCmEditProgram = 209;
constexpr uint16_t kCmExamples = 210;
constexpr uint16_t kCmSimulator = 211;
constexpr uint16_t kCmHelp = 212;
constexpr uint16_t kCmAbout = 213;
constexpr uint16_t kCmExit = 214;
constexpr uint16_t kCmLink = 215;
constexpr uint16_t kCmSetProgramName = 216;
constexpr uint16_t kCmAsmParams = 217;
constexpr uint16_t kCmShowListing = 218;
constexpr uint16_t kCmDownload = 219;
constexpr uint16_t kCmOpenExampleSession = 250;
constexpr uint16_t kCmApplicationBase = 220;  // entry n of the Applications popup is 220 + n
constexpr int kApplicationCount = 10;
constexpr uint16_t kCmEditCut = 24320;
constexpr uint16_t kCmEditCopy = 24321;
constexpr uint16_t kCmEditPaste = 24322;
constexpr uint16_t kCmEditDelete = 24323;
constexpr uint16_t kCmEditClear = 24324;
constexpr uint16_t kCmEditFind = 24326;
constexpr uint16_t kCmEditReplace = 24327;
constexpr uint16_t kCmEditFindNext = 24328;

/** The position on the menu bar of the popup that the Applications entries are added to. */
constexpr int kApplicationsPopup = 2;

/** The menu template of a resource name ("CONTROLS"), or an empty list for an unknown name. */
std::span<const TMenuTemplateItem> FindMenuTemplate(std::string_view name);

}  // namespace marlix
