// Print geometry: the preview's divisor and target rectangle, the printed rectangle, the
// settings label and the dimension bar texts.

#include "output/printgeometry.h"

#include <gtest/gtest.h>

namespace {

TPrintGeometryInput A4Sheet(int Dpi) {
  TPrintGeometryInput in;
  in.Dpi = Dpi;
  in.PW = 210 / 25.4 * Dpi, in.PH = 297 / 25.4 * Dpi;
  return in;
}

TEST(PrintGeometryTest, DivisorAndPreviewBitmap) {
  struct TRow {
    int Dpi, Divisor;
  } rows[] = {{600, 4}, {300, 2}, {150, 1}, {72, 1}, {225, 2}, {375, 2}, {1200, 8}};
  for (const TRow &r : rows) {
    TPrintGeometryInput in = A4Sheet(r.Dpi);
    const TPrintGeometry g(in);
    EXPECT_EQ(g.Divisor(), r.Divisor) << r.Dpi;
    EXPECT_EQ(g.BitmapWidth(), qRound(in.PW / r.Divisor)) << r.Dpi;
  }
}

TEST(PrintGeometryTest, TargetRectangles) {
  // Fit with margins 0: the printable area divided by p.
  TPrintGeometryInput in = A4Sheet(600);
  in.PW = 4960, in.PH = 7016, in.HR = 4760, in.VR = 6816, in.OffX = 100, in.OffY = 120, in.Fit = true;
  EXPECT_EQ(TPrintGeometry(in).Target(), (TRect{25, 30, 1215, 1734}));
  EXPECT_EQ(TPrintGeometry(in).PrintRect(210, 297), (TRect{0, 0, 4760, 6816}));
  // True size: an A4 page on an A4 sheet fills the bitmap; 10 mm margins move it by
  // 10 x dpi / 25.4 / p preview pixels (at 300 dpi: 118.1 device pixels, 59 preview pixels).
  TPrintGeometryInput t = A4Sheet(300);
  t.PW = 2480, t.PH = 3508;
  const TPrintGeometry whole(t);
  EXPECT_EQ(whole.Target(), (TRect{0, 0, whole.BitmapWidth(), whole.BitmapHeight()}));
  t.MarginX = t.MarginY = 10;
  const TPrintGeometry moved(t);
  EXPECT_EQ(moved.Target().Left, 59);
  EXPECT_EQ(moved.Target().Top, 59);
  EXPECT_EQ(moved.Target().Width(), whole.Target().Width());
}

TEST(PrintGeometryTest, TrueSizePrintIsCentredOnTheSheetNotOnThePrintableArea) {
  TPrintGeometryInput in = A4Sheet(300);
  in.PW = 2480, in.PH = 3508, in.HR = 2362, in.VR = 3390, in.OffX = 59, in.OffY = 59;
  // An A5 page: 1748 x 2480 device pixels, centred on the sheet, given from the printable
  // area's corner.
  const TRect r = TPrintGeometry(in).PrintRect(148, 210);
  EXPECT_EQ(r, (TRect{366 - 59, 514 - 59, 366 - 59 + 1748, 514 - 59 + 2480}));
  // The same in the preview (p = 2): the page box starts where the printed page does.
  in.PageWidth = 148, in.PageHeight = 210;
  const TPrintGeometry g(in);
  EXPECT_EQ(g.Target().Left, 183);
  EXPECT_EQ(g.Target().Top, 257);
}

TEST(PrintGeometryTest, SettingsLabelAndBars) {
  TPrintGeometryInput in = A4Sheet(600);
  in.PW = 4960, in.PH = 7016;
  const TPrintGeometry g(in);
  const QLocale c = QLocale::c(), german(QLocale::German);
  EXPECT_EQ(g.SettingsLabel(0, c), QStringLiteral("600 DPI  21x29.7"));
  EXPECT_EQ(g.SettingsLabel(1, c), QStringLiteral("600 DPI  210x297"));
  EXPECT_EQ(g.SettingsLabel(2, c), QStringLiteral("600 DPI  8.3x11.7"));
  EXPECT_EQ(g.SettingsLabel(0, german), QStringLiteral("600 DPI  21x29,7"));
  EXPECT_EQ(g.SheetWidthMm(), 210);
  EXPECT_EQ(g.SheetHeightMm(), 297);
  EXPECT_EQ(TPrintGeometry::FormatHashes(0.5, 1, c), QStringLiteral(".5"));
  EXPECT_EQ(TPrintGeometry::FormatHashes(1200, 1, c), QStringLiteral("1200"));
  EXPECT_EQ(TPrintGeometry::BarText(210, 10, 2, QStringLiteral("cm"), c), QStringLiteral("21 cm"));
  EXPECT_EQ(TPrintGeometry::BarText(297, 25.4f, 3, QStringLiteral("inch"), c), QStringLiteral("11.693 inch"));
  // Fitted, the page bars show the page as it is printed.
  TPrintGeometryInput fit = in;
  fit.Fit = true, fit.HR = 4960 / 2, fit.VR = 7016 / 2;
  const TPrintGeometry half(fit);
  EXPECT_EQ(half.PageBarWidthMm(210, 297), 105);
  EXPECT_EQ(half.PageBox(210, 297).Width(), 620);
}

} // namespace
