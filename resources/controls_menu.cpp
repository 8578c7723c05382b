/*
 * Holds the main window's menu bar as one flat constant table and hands out a read-only view of it
 * by name. Nesting is expressed by order alone: a popup entry opens a level, the entries after it
 * belong to that level, and an end entry closes it, so a reader must walk the table from front to
 * back. An item that stands between popups lands on the bar itself and takes up a position there.
 * File is thus 0, Download 1 and Applications 2, which has to agree with kApplicationsPopup;
 * moving or adding a bar entry ahead of Applications means changing that constant too.
 */
#include "controls_menu.h"

#include <array>

namespace marlix {
namespace {

using K = TMenuKind;

// The main window's menu bar.
constexpr std::array kControls = {
    TMenuTemplateItem{K::Popup, "&File", 0},
    TMenuTemplateItem{K::Item, "Clear", kCmEditClear},
    TMenuTemplateItem{K::Item, "Copy\tCtrl+Ins", kCmEditCopy},
    TMenuTemplateItem{K::Item, "Cut\tShift+Del", kCmEditCut},
    TMenuTemplateItem{K::Item, "Delete\tDel", kCmEditDelete},
    TMenuTemplateItem{K::Item, "Paste\tShift+Ins", kCmEditPaste},
    TMenuTemplateItem{K::Separator, "", 0},
    TMenuTemplateItem{K::Item, "&Find", kCmEditFind},
    TMenuTemplateItem{K::Item, "Find&Next", kCmEditFindNext},
    TMenuTemplateItem{K::Item, "&Replace", kCmEditReplace},
    TMenuTemplateItem{K::Separator, "", 0},
    TMenuTemplateItem{K::Item, "E&xit", kCmExit},
    TMenuTemplateItem{K::End, "", 0},

    TMenuTemplateItem{K::Item, "&Download", kCmDownload},

    TMenuTemplateItem{K::Popup, "&Applications", 0},
    TMenuTemplateItem{K::Separator, "", 0},
    TMenuTemplateItem{K::End, "", 0},

    TMenuTemplateItem{K::Popup, "&Instruments", 0},
    TMenuTemplateItem{K::Item, "&Filters", kCmFilters},
    TMenuTemplateItem{K::Item, "Function-&Gen", kCmFuncGen},
    TMenuTemplateItem{K::Item, "&Spectrum-Analyzer", kCmSpectrum},
    TMenuTemplateItem{K::Item, "&Oscilloscope", kCmScope},
    TMenuTemplateItem{K::End, "", 0},

    TMenuTemplateItem{K::Popup, "De&velopment", 0},
    TMenuTemplateItem{K::Item, "Set program &Name", kCmSetProgramName},
    TMenuTemplateItem{K::Item, "Asm &Parameters...", kCmAsmParams},
    TMenuTemplateItem{K::Separator, "", 0},
    TMenuTemplateItem{K::Item, "&Download program to Marlix", kCmDownloadProgram},
    TMenuTemplateItem{K::Item, "&Assemble program", kCmAssemble},
    TMenuTemplateItem{K::Item, "&Edit program", kCmEditProgram},
    TMenuTemplateItem{K::Item, "S&how ASM Listing", kCmShowListing},
    TMenuTemplateItem{K::Item, "&Link program", kCmLink},
    TMenuTemplateItem{K::Separator, "", 0},
    TMenuTemplateItem{K::Item, "E&xamples", kCmExamples},
    TMenuTemplateItem{K::Item, "&Simulator", kCmSimulator},
    TMenuTemplateItem{K::Separator, "", 0},
    TMenuTemplateItem{K::Item, "&Memory Test", kCmMemoryTest},
    TMenuTemplateItem{K::End, "", 0},

    TMenuTemplateItem{K::HelpPopup, "&Help", 0},
    TMenuTemplateItem{K::Item, "&Help", kCmHelp},
    TMenuTemplateItem{K::Item, "&About", kCmAbout},
    TMenuTemplateItem{K::Item, "Open &Example Session...", kCmOpenExampleSession},
    TMenuTemplateItem{K::End, "", 0},
};

}  // namespace

// The match is exact and case-sensitive. The span points into a constant with static storage, so
// it stays valid for the whole run and the caller frees nothing.
std::span<const TMenuTemplateItem> FindMenuTemplate(std::string_view name) {
  if (name == "CONTROLS") return kControls;
  // The table above is not empty, so an empty span can only mean an unknown name.
  return {};
}

}  // namespace marlix
