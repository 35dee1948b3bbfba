// Print and preview geometry.

#include "output/printgeometry.h"

#include "platform/core/numeric.h"

#include <algorithm>
#include <cmath>

// Works out in bitmap pixels, device pixels and millimetres where a page lies on a sheet. The
// constructor shrinks the sheet by a whole divisor and settles the target rectangle on that
// smaller bitmap; the scale, page box and page bars derive from this target, while PrintRect
// starts again from the full-size input. At 600 dpi the divisor is 4, so a sheet of 4960 x 7016
// becomes a bitmap of 1240 x 1754. Nothing changes after construction, so new settings need a new
// object.
TPrintGeometry::TPrintGeometry(const TPrintGeometryInput &Input) : FIn(Input) {
  const double dpi = std::max(1, FIn.Dpi);
  FDivisor = std::max(1, Round(dpi / 150));
  const double p = FDivisor;
  FBitmapWidth = Round(FIn.PW / p);
  FBitmapHeight = Round(FIn.PH / p);
  const double pw = Round(FIn.PageWidth / 25.4 * dpi / p), ph = Round(FIn.PageHeight / 25.4 * dpi / p);
  const double mxp = FIn.MarginX * dpi / 25.4 / p, myp = FIn.MarginY * dpi / 25.4 / p;
  if (FIn.Fit)
    FTarget = TRect{Round(mxp + FIn.OffX / p), Round(myp + FIn.OffY / p), Round(mxp + (FIn.HR + FIn.OffX) / p),
                    Round(myp + (FIn.VR + FIn.OffY) / p)};
  else {
    const double left = mxp + (FBitmapWidth - pw) / 2, top = myp + (FBitmapHeight - ph) / 2;
    FTarget = TRect{Round(left), Round(top), Round(left + pw), Round(top + ph)};
  }
}

// Bitmap pixels per millimetre: the smaller of the two ratios, so that the whole page fits. The
// negated tests also catch NaN, and the result 0 then gives an empty box.
double TPrintGeometry::PageScale(float DocPageWidth, float DocPageHeight) const {
  if (!(DocPageWidth > 0) || !(DocPageHeight > 0)) return 0;
  return std::min(FTarget.Width() / double(DocPageWidth), FTarget.Height() / double(DocPageHeight));
}

TRect TPrintGeometry::PageBox(float DocPageWidth, float DocPageHeight) const {
  if (!FIn.Fit) return FTarget;
  const double s = PageScale(DocPageWidth, DocPageHeight);
  const int w = Round(DocPageWidth * s), h = Round(DocPageHeight * s);
  const int left = FTarget.Left + (FTarget.Width() - w) / 2, top = FTarget.Top + (FTarget.Height() - h) / 2;
  return TRect{left, top, left + w, top + h};
}

double TPrintGeometry::PageBarWidthMm(float DocPageWidth, float DocPageHeight) const {
  if (!FIn.Fit) return DocPageWidth;
  // Bitmap pixels times the divisor are device pixels again: 1200 pixels at divisor 4 and 600 dpi
  // are 4800 / 600 x 25.4 = 203.2, shown as 203.
  return Round(DocPageWidth * PageScale(DocPageWidth, DocPageHeight) * FDivisor / FIn.Dpi * 25.4);
}

double TPrintGeometry::PageBarHeightMm(float DocPageWidth, float DocPageHeight) const {
  if (!FIn.Fit) return DocPageHeight;
  return Round(DocPageHeight * PageScale(DocPageWidth, DocPageHeight) * FDivisor / FIn.Dpi * 25.4);
}

int TPrintGeometry::SheetWidthMm() const { return Round(FIn.PW / std::max(1, FIn.Dpi) * 25.4); }
int TPrintGeometry::SheetHeightMm() const { return Round(FIn.PH / std::max(1, FIn.Dpi) * 25.4); }

TRect TPrintGeometry::PrintRect(float PageWidth, float PageHeight) const {
  const double f = FIn.Dpi / 25.4, a = f * FIn.MarginX, b = f * FIn.MarginY;
  if (FIn.Fit) {
    const int left = Round(a), top = Round(b);
    return TRect{left, top, left + Round(FIn.HR), top + Round(FIn.VR)};
  }
  const double h = Round(FIn.Dpi * PageWidth / 25.4), m = Round(FIn.Dpi * PageHeight / 25.4);
  // Free space, negative for a page larger than the sheet, which then overhangs equally on both
  // sides. At 600 dpi a 148 mm page is 3496 wide; on a sheet of 4960 half the space is 1464 / 2 =
  // 732.
  const double l = Round(FIn.PW) - h, o = Round(FIn.PH) - m;
  // Device coordinates start at the printable area's corner: the offset is taken off, so the
  // page lies centred on the sheet itself, as the preview shows it.
  const double left = a + l / 2 - FIn.OffX, top = b + o / 2 - FIn.OffY;
  return TRect{Round(left), Round(top), Round(left + h), Round(top + m)};
}

namespace {

QLocale Ungrouped(QLocale Locale) {
  Locale.setNumberOptions(Locale.numberOptions() | QLocale::OmitGroupSeparator);
  return Locale;
}

} // namespace

QString TPrintGeometry::FormatHashes(double Value, int Decimals, const QLocale &Locale) {
  QString s = Ungrouped(Locale).toString(Value, 'f', Decimals);
  const QString point = Locale.decimalPoint();
  // Without decimals there is no point, and stripping zeros would turn 300 into 3.
  if (Decimals > 0 && s.contains(point)) {
    while (s.endsWith(Locale.zeroDigit()))
      s.chop(1);
    if (s.endsWith(point)) s.chop(point.size());
  }
  // "#" before the point: no leading zero.
  if (s == Locale.zeroDigit()) return QString();
  if (s.startsWith(Locale.zeroDigit() + point)) s.remove(0, 1);
  if (s.startsWith(Locale.negativeSign() + Locale.zeroDigit() + point)) s.remove(1, 1);
  return s;
}

QString TPrintGeometry::SettingsLabel(int RulerUnits, const QLocale &Locale) const {
  const double dpi = std::max(1, FIn.Dpi);
  double w, h;
  int dpiDecimals = 1, wDecimals = 1;
  switch (RulerUnits) {
  case 2: // inch
    w = FIn.PW / dpi, h = FIn.PH / dpi;
    break;
  case 0: // cm
    w = FIn.PW * 25.4 / (dpi * 10), h = FIn.PH * 25.4 / (dpi * 10);
    dpiDecimals = wDecimals = 2;
    break;
  default: // mm
    w = FIn.PW * 25.4 / dpi, h = FIn.PH * 25.4 / dpi;
    break;
  }
  // 600 dpi and 4960 x 7016 give "600 DPI  210x297" in mm and "600 DPI  21x29.7" in cm.
  return FormatHashes(dpi, dpiDecimals, Locale) + QStringLiteral(" DPI  ") + FormatHashes(w, wDecimals, Locale) +
         QStringLiteral("x") + FormatHashes(h, 1, Locale);
}

QString TPrintGeometry::BarText(double Millimetres, float Factor, int Decimals, const QString &Suffix,
                                const QLocale &Locale) {
  const double scale = std::pow(10.0, Decimals);
  // Rounding first hides the binary error of a float factor such as 25.4; the 'g' form then prints
  // 210 / 10 as 21, without trailing zeros.
  const double v = std::nearbyint(Millimetres / (Factor > 0 ? Factor : 1) * scale) / scale;
  return Ungrouped(Locale).toString(v, 'g', 15) + QStringLiteral(" ") + Suffix;
}
