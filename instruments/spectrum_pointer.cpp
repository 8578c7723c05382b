/*
 * Turns a pointer column or a click into a drawn bin and words what it finds. PickBin is the
 * common path: the pointer's text uses its result at once, while Place keeps only the bin number.
 * SpectrumCursorText looks the stored bins up again in the points it is given, so the cursors'
 * levels follow the frame while their bins stay put. The lookups are binary searches and need the
 * points in ascending order of Index.
 */
#include "spectrum_pointer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engineering_text.h"
#include "spectrum_readout.h"

namespace marlix {
namespace {

/** The drawn point of a bin; null when that bin was not drawn. */
const SpectrumPoint* PointOf(std::span<const SpectrumPoint> points, int bin) {
  // The points are in the order of their bins, a garbled bin left out.
  const auto at = std::lower_bound(points.begin(), points.end(), bin,
                                   [](const SpectrumPoint& p, int k) { return p.Index < k; });
  return at != points.end() && at->Index == bin ? &*at : nullptr;
}

/** A bin above its drawn neighbours; or a top two bins wide, level with one neighbour and above
    the other and above the bin beyond the level one. */
bool IsPeak(std::span<const SpectrumPoint> points, const SpectrumPoint& p) {
  const SpectrumPoint* left = PointOf(points, p.Index - 1);
  const SpectrumPoint* right = PointOf(points, p.Index + 1);
  // A single missing neighbour, at the frame's end or beside a gap, does not count against the
  // bin, but with both missing there is nothing to stand above.
  if (!left && !right) return false;
  if ((left && left->Value > p.Value) || (right && right->Value > p.Value)) return false;
  const bool leftLevel = left && left->Value == p.Value;
  const bool rightLevel = right && right->Value == p.Value;
  if (leftLevel && rightLevel) return false;
  if (!leftLevel && !rightLevel) return true;
  // One neighbour is level, so the top must be exactly two bins wide: in 5, 9, 9, 4 both nines are
  // peaks, in 5, 9, 9, 9, 4 none is. The bin beyond must be drawn, since without it the top's
  // width is unknown.
  const SpectrumPoint* beyond = PointOf(points, leftLevel ? p.Index - 2 : p.Index + 2);
  const SpectrumPoint* other = leftLevel ? right : left;
  return beyond && beyond->Value < p.Value && (!other || other->Value < p.Value);
}

/** "-6.0 dBFS", "≤-70.3 dBFS" or "—"; *known says whether it is a level to subtract. */
std::string DbText(int value, bool logAmp, std::optional<double>* known) {
  bool atMost = false;
  const std::optional<double> db = LevelDbfs(value, logAmp, &atMost);
  *known = atMost ? std::nullopt : db;
  if (!db) return "\u2014";
  char text[32];
  // Adding 0.0 turns a negative zero into a plain one, which prints without a minus sign.
  std::snprintf(text, sizeof text, "%s%.1f dBFS", atMost ? "\u2264" : "", *db + 0.0);
  return text;
}

std::string LevelText(int value, bool logAmp) {
  std::optional<double> known;
  const std::string db = DbText(value, logAmp, &known);
  return std::to_string(value) + " (" + (db == "\u2014" ? std::string("-\u221E dBFS") : db) + ")";
}

}  // namespace

std::optional<int> BinAtColumn(int x) {
  if (x < kPlotRect.Left || x >= kPlotRect.Right) return std::nullopt;
  // The division truncates, so columns 66 and 67 both give bin 1.
  return std::min((x - kPlotRect.Left) / 2, kSpectrumBins - 1);
}

std::optional<TBinPick> PickBin(std::span<const SpectrumPoint> points, int x) {
  const std::optional<int> bin = BinAtColumn(x);
  if (!bin || points.empty()) return std::nullopt;
  const SpectrumPoint* peak = nullptr;
  const SpectrumPoint* nearest = nullptr;
  const auto distance = [x](const SpectrumPoint* p) { return std::abs(BinX(p->Index) - x); };
  for (const SpectrumPoint& p : points) {
    if (distance(&p) > kPeakSnapPixels) continue;
    if (!nearest || distance(&p) < distance(nearest)) nearest = &p;
    if (!IsPeak(points, p)) continue;
    // At equal distance the higher peak wins; at equal height too, the strict comparisons keep the
    // one met first, which is the lower bin. For x = 100, peaks at bins 16 and 20 are both 4
    // pixels away.
    if (!peak || distance(&p) < distance(peak) || (distance(&p) == distance(peak) && p.Value > peak->Value)) peak = &p;
  }
  if (peak) return TBinPick{*peak, true};
  if (const SpectrumPoint* under = PointOf(points, *bin)) return TBinPick{*under, false};
  if (nearest) return TBinPick{*nearest, false};
  return std::nullopt;
}

std::string PointerBinText(const std::optional<PlotPoint>& pointer, std::span<const SpectrumPoint> points,
                           int spanStep, bool logAmp) {
  if (!pointer) return {};
  if (points.empty()) return PointerLevelText(pointer, spanStep, logAmp);
  const std::optional<TBinPick> pick = PickBin(points, pointer->X);
  if (!pick) return {};
  return std::string(pick->OnPeak ? "pointer on peak " : "pointer ") +
         EngineeringText(BinFrequencyHz(pick->Point.Index, spanStep), "Hz", 4) + "  " +
         LevelText(pick->Point.Value, logAmp);
}

bool SpectrumCursors::Place(std::span<const SpectrumPoint> points, int x) {
  const std::optional<TBinPick> pick = PickBin(points, x);
  if (!pick) return false;
  // With no cursor or with both placed, the click starts a new pair; B must be cleared, or the old
  // B would be measured against the new A.
  if (!A || B) {
    A = pick->Point.Index;
    B.reset();
  } else {
    B = pick->Point.Index;
  }
  return true;
}

void SpectrumCursors::Clear() {
  A.reset();
  B.reset();
}

std::string SpectrumCursorText(const SpectrumCursors& cursors, std::span<const SpectrumPoint> points, int spanStep,
                               bool logAmp) {
  if (!cursors.A) return {};
  const auto level = [&](int bin, std::optional<double>* known) {
    const SpectrumPoint* p = PointOf(points, bin);
    if (!p) {
      known->reset();
      return std::string("\u2014");
    }
    return DbText(p->Value, logAmp, known);
  };
  const auto frequency = [&](int bin) { return EngineeringText(BinFrequencyHz(bin, spanStep), "Hz", 4); };
  std::optional<double> a;
  const std::string aLevel = level(*cursors.A, &a);
  if (!cursors.B) return "A " + frequency(*cursors.A) + " " + aLevel;
  std::optional<double> b;
  // Called only to fill b; the text with both cursors shows no single levels.
  level(*cursors.B, &b);
  const double df = BinFrequencyHz(*cursors.B, spanStep) - BinFrequencyHz(*cursors.A, spanStep);
  std::string ddb = "\u2014";
  // An "at most" level leaves its optional empty just as a missing bin does, so no difference is
  // computed from a mere bound.
  if (a && b) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", *b - *a + 0.0);
    ddb = text;
  }
  return "A " + frequency(*cursors.A) + "  B " + frequency(*cursors.B) + "  \u0394f " +
         EngineeringText(df, "Hz", 4) + "  \u0394 " + ddb;
}

}  // namespace marlix
