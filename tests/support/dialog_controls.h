#pragma once
// The ids of the instrument dialogs' controls that tests press, as the dialog templates give
// them, so that a test says which button it presses.

namespace marlix::test {

// The oscilloscope and the spectrum analyzer have their Exit and Start at the same ids.
constexpr int kPlotDialogExit = 101;
constexpr int kPlotDialogStart = 102;

// The oscilloscope (DIALOG_OSC).
constexpr int kScopeExit = kPlotDialogExit;
constexpr int kScopeStart = kPlotDialogStart;
constexpr int kScopeRaiseLevel = 106;
constexpr int kScopeLowerLevel = 107;
constexpr int kScopeSingleSweep = 109;
constexpr int kScopePersistOff = 112;
constexpr int kScopePersistInf = 113;
constexpr int kScopeVertUp = 114;
constexpr int kScopeVertDown = 115;
constexpr int kScopeSweepUp = 116;
constexpr int kScopeSweepDown = 117;
constexpr int kScopeHelp = 120;
constexpr int kScopePort = 122;

// The spectrum analyzer.
constexpr int kSpectrumExit = kPlotDialogExit;
constexpr int kSpectrumStart = kPlotDialogStart;
constexpr int kSpectrumSingleSweep = 109;
constexpr int kSpectrumVertUp = 114;
constexpr int kSpectrumVertDown = 115;
constexpr int kSpectrumSweepUp = 116;
constexpr int kSpectrumSweepDown = 117;
constexpr int kSpectrumHelp = 120;
constexpr int kSpectrumMaxHold = 122;
constexpr int kSpectrumPort = 124;

// The function generator.
constexpr int kFuncGenSine = 101;
constexpr int kFuncGenTriangle = 102;
constexpr int kFuncGenSquare = 103;
constexpr int kFuncGenSawtooth = 104;
constexpr int kFuncGenExit = 108;
constexpr int kFuncGenHelp = 111;

}  // namespace marlix::test
