// The values and units beside a saved plot, and where an enlarged plot shows each canvas pixel.

#include "plot_axes.h"

#include <gtest/gtest.h>

#include "plot_view.h"

namespace marlix {
namespace {

TEST(PlotAxes, ScopeTimeAcrossAndVoltsAboutTheCentre) {
  const TPlotAxes axes = ScopeAxes(10, 2);
  EXPECT_EQ(axes.X[0], "0 s");
  EXPECT_EQ(axes.X[1], "10.0 ms");
  EXPECT_EQ(axes.X[8], "80.0 ms");
  EXPECT_EQ(axes.Y[0], "800 mV");
  EXPECT_EQ(axes.Y[2], "0 V");
  EXPECT_EQ(axes.Y[4], "-800 mV");
  EXPECT_EQ(axes.XPerDivision, "10.0 ms/div");
  EXPECT_EQ(axes.YPerDivision, "400 mV/div");
  const TPlotAxes slow = ScopeAxes(10000, 1);
  EXPECT_EQ(slow.X[8], "80.0 s");
  EXPECT_EQ(slow.Y[0], "1.60 V");
  EXPECT_EQ(ScopeSettingsText(1, 8, -1000, false, false, 6),
            "sweep 1.00 ms/div  vertical 100 mV/div  trigger -6.12 mV falling  input Loop T1");
}

TEST(PlotAxes, SpectrumHertzAcrossAndShareOrDecibelsUp) {
  const TPlotAxes linear = SpectrumAxes(10, 2, false);
  EXPECT_EQ(linear.X[1], "390 Hz");
  EXPECT_EQ(linear.X[8], "3.12 kHz");
  EXPECT_EQ(linear.Y[0], "100 %");
  EXPECT_EQ(linear.Y[4], "0 %");
  EXPECT_EQ(linear.XPerDivision, "390 Hz/div");
  const TPlotAxes log = SpectrumAxes(200, 2, true);
  EXPECT_EQ(log.X[1], "19.5 Hz");
  // The top row is 32700 display units, 11.4 dB above a magnitude of 32767 on this scale, which
  // is drawn no higher than 0 dB.
  EXPECT_EQ(log.Y[0], "0.0 dBFS");
  EXPECT_EQ(log.Y[2], "-29.4 dBFS");
  EXPECT_EQ(log.Y[4], "-70.3 dBFS");
  EXPECT_EQ(SpectrumSettingsText(10, 2, true, Persistence::MaxHold, 5),
            "span 390 Hz/div  vertical 800 mV/div  log  persistence max hold  input Recv 1");
}

TEST(PlotView, AtTheTemplatesSizeEveryPixelIsItselfAndEnlargedItStretches) {
  const PlotView one;
  EXPECT_TRUE(one.OneToOne());
  for (const PlotPoint p : {PlotPoint{64, 10}, PlotPoint{575, 310}, PlotPoint{300, 160}}) {
    EXPECT_EQ(one.ToCanvas(p), p);
    EXPECT_EQ(one.ToClient(p), p);
  }
  EXPECT_FALSE(one.ToCanvas({63, 100}));
  EXPECT_FALSE(one.ToCanvas({576, 100}));
  EXPECT_FALSE(one.ToCanvas({100, 311}));

  const PlotView twice{512, 301};
  EXPECT_EQ(twice.ToCanvas({64 + 2 * 32, 10 + 2 * 75}), (PlotPoint{96, 85}));
  EXPECT_EQ(twice.ToCanvas({64 + 2 * 32 + 1, 10 + 2 * 75 + 1}), (PlotPoint{96, 85}));
  EXPECT_EQ(twice.ToCanvas({64 + 1023, 10 + 601}), (PlotPoint{575, 310}));
  EXPECT_FALSE(twice.ToCanvas({64 + 1024, 100}));
  EXPECT_EQ(twice.ToClient({96, 85}), (PlotPoint{128, 160}));
  // An odd stretch: every canvas pixel is shown by at least one client pixel, in order.
  const PlotView odd{100, 37};
  int last = 63;
  for (int x = 64; x < 64 + odd.ShownWidth(); ++x) {
    const int canvas = odd.ToCanvas({x, 10})->X;
    EXPECT_TRUE(canvas == last || canvas == last + 1) << x;
    last = canvas;
  }
  EXPECT_EQ(last, 575);
  for (int x = 64; x < 576; ++x) EXPECT_EQ(odd.ToCanvas(odd.ToClient({x, 10}))->X, x);
}

}  // namespace
}  // namespace marlix
