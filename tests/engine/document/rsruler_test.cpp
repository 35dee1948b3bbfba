/*
 * Checks the ruler in two layers. The scale functions are plain arithmetic: a unit and a density
 * in pixels per millimetre give a scale, from which labels and ticks are computed for a length and
 * a scroll offset. The widgets are then built, turned and grabbed as an image, which needs the
 * application object first.
 */
#include "engine/document/rsruler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>

namespace {
// Built on the first call and kept until exit. The arguments are static because QApplication holds
// a reference to argc and needs argv for its whole life.
QApplication &App() {
  static int argc = 1;
  static char name[] = "test";
  static char *argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}
} // namespace

TEST(RulerScale, StepsByUnit) {
  struct Row {
    TRulerUnit Unit;
    double Dpm;
    double Step;
    int Ticks, Long;
    double LabelSpacing;
  } rows[] = {
      {ruMilli, 3.5433, 10, 10, 5, 35.433},
      {ruCenti, 3.5433, 1, 10, 5, 35.433},
      {ruInch, 90 / 25.4, 1, 16, 4, 90},
      {ruPixel, 3.5433, 10, 10, 5, 10}, // c = 40 becomes 4 with k = 10: numbers every 50 px
  };
  for (const Row &r : rows) {
    TRulerScale s = ComputeRulerScale(r.Unit, r.Dpm, 1);
    ASSERT_TRUE(s.Valid);
    if (r.Unit == ruPixel) {
      EXPECT_EQ(s.Step, 50);
      EXPECT_EQ(s.LongPeriod, 2);
      continue;
    }
    EXPECT_DOUBLE_EQ(s.Step, r.Step) << r.Unit;
    EXPECT_EQ(s.TicksPerStep, r.Ticks);
    EXPECT_EQ(s.LongPeriod, r.Long);
    EXPECT_NEAR(s.Step * s.PixelsPerUnit, r.LabelSpacing, 1e-6);
  }
  // NaN fails every ordered comparison, so a bare test for values of zero or less would let it
  // through.
  for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) EXPECT_FALSE(ComputeRulerScale(ruMilli, bad, 1).Valid);
  EXPECT_TRUE(RulerLabels(ComputeRulerScale(ruMilli, 0, 1), 200, 0).empty());
}

TEST(RulerScale, LabelsAndTicksAlongTheRuler) {
  TRulerScale s = ComputeRulerScale(ruMilli, 3.5433, 1);
  auto labels = RulerLabels(s, 200, 0);
  ASSERT_GE(labels.size(), 6u);
  EXPECT_EQ(labels[0].Pixel, 16);
  EXPECT_EQ(labels[0].Value, 0);
  // One step is 10 mm at 3.5433 pixels, or 35.433, which lands 35 pixels past the zero mark at 16.
  EXPECT_EQ(labels[1].Pixel, 16 + 35);
  EXPECT_EQ(labels[1].Value, 10);
  auto ticks = RulerTicks(s, 200, 0);
  EXPECT_TRUE(ticks[0].Long);
  EXPECT_FALSE(ticks[1].Long);
  EXPECT_TRUE(ticks[5].Long);
  // Scrolled left of the origin the numbers turn negative.
  auto scrolled = RulerLabels(s, 200, -100);
  EXPECT_LT(scrolled.front().Value, 0);
  EXPECT_EQ(RoundHalfUp(2.5), 3);
  // -2.7 + 0.5 is -2.2, cut toward zero to -2; a floor would give -3.
  EXPECT_EQ(RoundHalfUp(-2.7), -2);
}

TEST(Ruler, PropertiesDirectionAndCorner) {
  App();
  TdtpRsRuler r;
  EXPECT_EQ(r.size(), QSize(200, 33));
  r.SetDirection(rdBottom);
  EXPECT_EQ(r.size(), QSize(200, 33));
  r.SetDirection(rdLeft);
  EXPECT_EQ(r.size(), QSize(33, 200));
  r.SetHairLine(true);
  r.SetHairLinePos(50);
  EXPECT_EQ(r.HairLinePos(), 50);
  r.SetOffset(10); // a repaint of the scale removes the marker
  EXPECT_EQ(r.HairLinePos(), -1);
  r.SetUnits(ruInch);
  EXPECT_NEAR(r.PixelsPerUnit(), 3.5433070866 * 25.4, 1e-9);
  QImage shot = r.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  TdtpRsRulerCorner c;
  EXPECT_EQ(c.size(), QSize(24, 24));
  c.SetUnits(ruMilli);
  EXPECT_EQ(c.UnitText(), QStringLiteral("mm"));
  EXPECT_EQ(c.toolTip(), QStringLiteral("millimeter"));
}
