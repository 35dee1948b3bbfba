/*
 * Checks the histogram dialog through its chart and check boxes, without a user. Pixel counts are
 * first compared with a hand-made 2 x 2 bitmap, then with shapes that the fixture provides. The
 * auto levels tests click the box and follow the result through the effects of the shape, the undo
 * list and the redrawn chart. The last tests cover series visibility and the layout of the axis
 * numbers at several chart sizes.
 */
#include "dialogtestkit.h"
#include "effecttestkit.h"

#include "effects/coloreffects.h"
#include "effects/histogramdialog.h"

#include <QApplication>
#include <QCheckBox>

namespace {

class HistogramTest : public BoxEffectTest {
protected:
  void SetUp() override {
    DialogApp();
    BoxEffectTest::SetUp();
  }
  // Counts by dynamic_cast, so effects of other classes on Shape do not disturb the number.
  int BrightContrCount() const {
    int n = 0;
    for (int i = 0; i < Shape->EffectCount(); ++i)
      if (dynamic_cast<TdtpBrightContrEffect *>(Shape->Effects(i))) ++n;
    return n;
  }
  TFakeDialogHost Host;
};

TEST_F(HistogramTest, CountsEveryPixelOfABitmap) {
  TfmHistogram dialog(&Host);
  TBitmap32 b(2, 2);
  b.Pixel(0, 0) = TColor32(0xFF102030u);
  b.Pixel(1, 0) = TColor32(0xFF102030u);
  b.Pixel(0, 1) = TColor32(0x00FF0000u); // transparent pixels count too
  // Half transparent black lands in bin 0 of each channel with full weight, because alpha does not
  // scale the count.
  b.Pixel(1, 1) = TColor32(0x80000000u);
  dialog.FillHistogram(&b);
  const auto &chart = *dialog.Chart1;
  EXPECT_EQ(chart.Counts(THistogramChart::srRed)[0x10], 2u);
  EXPECT_EQ(chart.Counts(THistogramChart::srRed)[0xFF], 1u);
  EXPECT_EQ(chart.Counts(THistogramChart::srRed)[0], 1u);
  EXPECT_EQ(chart.Counts(THistogramChart::srGreen)[0x20], 2u);
  EXPECT_EQ(chart.Counts(THistogramChart::srGreen)[0], 2u);
  EXPECT_EQ(chart.Counts(THistogramChart::srBlue)[0x30], 2u);
  EXPECT_EQ(chart.Counts(THistogramChart::srBlue)[0], 2u);
  // Grey: red 61, green 174, blue 21 out of 256 per channel count.
  EXPECT_EQ(chart.Counts(THistogramChart::srGray)[0x10], 2u * 61 / 256);
  // Integer division truncates: 348 / 256 gives 1 here, while bin 0x10 gets 122 / 256 = 0. Bin 0
  // sums its three weighted counts before dividing, 451 / 256 = 1.
  EXPECT_EQ(chart.Counts(THistogramChart::srGray)[0x20], 2u * 174 / 256);
  EXPECT_EQ(chart.Counts(THistogramChart::srGray)[0], (61u + 2 * 174 + 2 * 21) / 256);
  EXPECT_EQ(chart.Counts(THistogramChart::srGray)[0xFF], 61u / 256);
  // A null bitmap empties the chart. The reference taken above still points at the same chart and
  // sees the new state.
  dialog.FillHistogram(nullptr);
  EXPECT_FALSE(chart.HasBars(THistogramChart::srRed));
}

TEST_F(HistogramTest, NarrowShapeGivesAnEmptyChart) {
  Shape->SetBounds(5, 5, 0.4f, 10);
  TfmHistogram dialog(&Host);
  dialog.SetShape(Shape);
  for (int s = 0; s < THistogramChart::SeriesCount; ++s)
    EXPECT_FALSE(dialog.Chart1->HasBars(THistogramChart::TSeries(s)));
  // The box depends on the kind of shape, not on whether there were pixels to count.
  EXPECT_TRUE(dialog.chbAutoLevels->isEnabled());
}

TEST_F(HistogramTest, AutoLevelsOnOffOnLeavesOneEffectFromTheUncorrectedTable) {
  Shape->Fill = TColor32(0xFF606060u);
  TfmHistogram dialog(&Host);
  dialog.SetShape(Shape);
  EXPECT_EQ(Host.Sections, QStringList{QStringLiteral("fmhistogram")});
  // Held by value, since the table of the dialog changes once the effect is applied.
  const auto uncorrected = dialog.GrayCounts();
  EXPECT_EQ(dialog.Chart1->Counts(THistogramChart::srRed)[0x60], 10u * 10u);
  float brightness = 0, contrast = 1;
  ComputeAutoLevels(uncorrected, brightness, contrast);

  // Ending with a second "on" matters: levels computed from the already corrected picture would
  // differ from those computed above.
  for (bool on : {true, false, true}) {
    const size_t undos = Doc.Undos.size();
    dialog.chbAutoLevels->click();
    EXPECT_EQ(dialog.chbAutoLevels->isChecked(), on);
    EXPECT_EQ(Doc.Undos.size(), undos + 1) << "one undo step per toggle";
    EXPECT_EQ(BrightContrCount(), on ? 1 : 0);
  }
  ASSERT_NE(dialog.AddedEffect(), nullptr);
  EXPECT_EQ(dialog.AddedEffect()->Brightness(), brightness);
  EXPECT_EQ(dialog.AddedEffect()->Contrast(), contrast);
  // The chart shows the corrected rendering now.
  EXPECT_NE(dialog.GrayCounts(), uncorrected);
}

TEST_F(HistogramTest, PlainShapeHasNoAutoLevels) {
  TfmHistogram dialog(&Host);
  dialog.SetShape(&Root);
  EXPECT_FALSE(dialog.chbAutoLevels->isEnabled());
  EXPECT_TRUE(dialog.Chart1->HasBars(THistogramChart::srGray));
  // Called directly because a disabled box does not react to a click.
  dialog.SetAutoLevels(true);
  EXPECT_EQ(BrightContrCount(), 0);
}

TEST_F(HistogramTest, BoxesHideTheirSeries) {
  TfmHistogram dialog(&Host);
  const std::pair<QCheckBox *, THistogramChart::TSeries> boxes[] = {{dialog.chbGrayScale, THistogramChart::srGray},
                                                                    {dialog.chbRed, THistogramChart::srRed},
                                                                    {dialog.chbGreen, THistogramChart::srGreen},
                                                                    {dialog.chbBlue, THistogramChart::srBlue}};
  for (auto [box, series] : boxes) {
    EXPECT_TRUE(dialog.Chart1->SeriesVisible(series));
    box->click();
    EXPECT_FALSE(dialog.Chart1->SeriesVisible(series)) << box->objectName().toStdString();
    // The second click restores the series, so each pair starts from the visible state.
    box->click();
    EXPECT_TRUE(dialog.Chart1->SeriesVisible(series));
  }
}

// Each number of the bottom axis shows whole inside the chart, the end ones too, beside the next.
TEST_F(HistogramTest, AxisNumbersShowWhole) {
  TfmHistogram dialog(&Host);
  dialog.show();
  QApplication::processEvents();
  // The size after showing comes first, then a small and a large one.
  for (const QSize size : {dialog.Chart1->size(), QSize(200, 120), QSize(900, 500)}) {
    dialog.Chart1->resize(size);
    QRect before;
    for (int v : THistogramChart::AxisValues) {
      const QRect r = dialog.Chart1->AxisLabelRect(v);
      const QString text = QString::number(v);
      EXPECT_GE(r.width(), dialog.Chart1->fontMetrics().horizontalAdvance(text)) << v;
      EXPECT_TRUE(dialog.Chart1->rect().contains(r)) << v << " at " << r.left() << ".." << r.right() << " in "
                                                     << dialog.Chart1->width() << " x " << dialog.Chart1->height();
      // The numbers stay below the plot area, clear of the bars.
      EXPECT_GT(r.top(), dialog.Chart1->Wall().bottom()) << v;
      // The first number has no left neighbour, and a null rectangle marks that case.
      if (!before.isNull()) {
        EXPECT_LT(before.right(), r.left()) << v;
      }
      before = r;
    }
  }
}

} // namespace
