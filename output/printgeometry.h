#pragma once
// TPrintGeometry: where pages lie on the sheet, for the print preview and the print run. It
// takes the printer's geometry in device pixels (dpi, the sheet PW x PH, the printable area
// HR x VR at the printing offset), the margins in millimetres, the fit choice and the page
// size, and gives the preview's divisor and bitmap, the page's rectangle on it, the texts of
// the dimension bars and of the settings label, and each page's rectangle on the printer.

#include "platform/gfx/types.h"

#include <QLocale>
#include <QString>

struct TPrintGeometryInput {
  int Dpi = 300;
  double PW = 0, PH = 0;     // sheet
  double HR = 0, VR = 0;     // printable area
  double OffX = 0, OffY = 0; // printing offset
  double MarginX = 0, MarginY = 0;
  bool Fit = false;
  float PageWidth = 210, PageHeight = 297; // the previewed page, mm
};

class TPrintGeometry {
public:
  explicit TPrintGeometry(const TPrintGeometryInput &Input);

  const TPrintGeometryInput &Input() const { return FIn; }
  // round(dpi / 150), at least 1.
  int Divisor() const { return FDivisor; }
  // The preview bitmap: the whole sheet at dpi / divisor.
  int BitmapWidth() const { return FBitmapWidth; }
  int BitmapHeight() const { return FBitmapHeight; }
  // The rectangle the page is drawn into on the preview bitmap.
  TRect Target() const { return FTarget; }
  // The page's box on the preview bitmap (the target, or the page fitted into it) and its
  // size in millimetres as the page bars show it.
  TRect PageBox(float DocPageWidth, float DocPageHeight) const;
  double PageBarWidthMm(float DocPageWidth, float DocPageHeight) const;
  double PageBarHeightMm(float DocPageWidth, float DocPageHeight) const;
  // The sheet bars: round(PW / dpi x 25.4) and round(PH / dpi x 25.4) mm.
  int SheetWidthMm() const;
  int SheetHeightMm() const;

  // A page of W x H mm on the printer, in device pixels from the printable area's corner:
  // fitted, the printable area moved by the margins; at true size, centred on the sheet and
  // moved by the margins.
  TRect PrintRect(float PageWidth, float PageHeight) const;

  // The settings label: dpi, " DPI  ", the sheet's width, "x", its height, in the ruler unit
  // (0 cm, 1 mm, 2 inch).
  QString SettingsLabel(int RulerUnits, const QLocale &Locale) const;
  // A length in mm as the dimension bars show it: divided by Factor, rounded to Decimals,
  // then a blank and the unit suffix.
  static QString BarText(double Millimetres, float Factor, int Decimals, const QString &Suffix, const QLocale &Locale);
  // Delphi's "#.#" and "#.##" formats: at most Decimals decimals, no trailing zeros, no
  // leading zero.
  static QString FormatHashes(double Value, int Decimals, const QLocale &Locale);

private:
  TPrintGeometryInput FIn;
  int FDivisor = 1;
  int FBitmapWidth = 0, FBitmapHeight = 0;
  TRect FTarget;
  double PageScale(float DocPageWidth, float DocPageHeight) const;
};
