#pragma once
// The values last chosen in the text, vector and calendar panels, given to every new shape of
// that kind by the insert commands. They live for the run and are never saved; each starts
// from its fixed value at program start. Colours are Windows colour values.

#include "platform/gfx/types.h"

#include <QString>

#include <cstdint>

class TdtpShape;
class TdtpCalendarShape;

struct TTextShapeDefaults {
  QString LastTextFontName = QStringLiteral("Tahoma");
  float LastTextFontSizePt = 28;
};

struct TPolygonShapeDefaults {
  int LastFillAlpha = 255;
  bool LastUseFill = true;
  bool LastUseOutline = true;
  TColor LastFillColor = TColor(0xFF0000); // blue
  TColor LastOutlineColor = TColor(0);
  float LastOutlineWidth = 0.5f; // mm
  int LastOutlineStyle = 2;      // solid
};

// Points to millimetres.
constexpr float PointsToMm(float Points) { return Points * 25.4f / 72; }

// The fonts, colours and options a calendar starts with; the general font height in points,
// the other heights in millimetres.
struct TCalendarFontDefaults {
  QString FontName = QStringLiteral("Tahoma");
  float FontHeightPts = 8;
  QString FontMonthName = QStringLiteral("Tahoma");
  float FontMonthHeight = PointsToMm(8);
  QString FontDaysName = QStringLiteral("Tahoma");
  float FontDaysHeight = PointsToMm(6);
  QString FontWeeksName = QStringLiteral("Tahoma");
  float FontWeeksHeight = PointsToMm(8);
  QString FontEventName = QStringLiteral("Tahoma");
  float FontEventHeight = PointsToMm(6);
  TColor FontColor = TColor(0);
  TColor FontMonthColor = TColor(0);
  TColor FontDaysColor = TColor(0);
  TColor FontWeeksColor = TColor(0x808080);
  TColor FontSunColor = TColor(0x0000FF); // red
  TColor FontSatColor = TColor(0x808080);
  TColor FontOthColor = TColor(0x808080);
  TColor FontHolColor = TColor(0x0000FF);
  uint16_t ShowOptions = 0x0DB; // holidays, Sundays, title, year, other months' days, name days
};

// The list calendar: a calendar named "Calendar H" takes its own event height.
struct TCalendarListDefaults : TCalendarFontDefaults {
  float FontEventHeightH = PointsToMm(2);
};

struct TCalendarGridDefaults : TCalendarFontDefaults {
  TCalendarGridDefaults();
  float DocWidth = 75, DocHeight = 75;
  float CellWidth = 9, CellHeight = 9;
  float FrameOutlineWidth = 0.5f;
  TColor FrameOutlineColor = TColor(0);
  bool FrameUseOutline = false;
  int32_t FrameStyle = 2;
};

// The run's values; the panels change them, the appliers read them.
TTextShapeDefaults &TextShapeDefaults();
TPolygonShapeDefaults &PolygonShapeDefaults();
TCalendarListDefaults &ListCalendarDefaults();
TCalendarGridDefaults &GridCalendarDefaults();
// True at start and after every ApplyCalendarGridDefaults: the next grid calendar shown in
// the grid panel is not captured.
bool &SkipGridCapture();
// Back to the values of program start (tests).
void ResetShapeDefaults();

// The appliers do nothing for a shape of another kind.
// Font name, then size, of a new plain, outline, curved, wavy or projective text.
void ApplyTextShapeDefaults(TdtpShape *Shape);
// The same on a new memo shape.
void ApplyMemoShapeDefaults(TdtpShape *Shape);
// Fill alpha, fill and outline on, fill and outline colours, outline width and style of a new
// polygon-family shape; the insert commands do not call it for lines.
void ApplyPolygonShapeDefaults(TdtpShape *Shape);
void ApplyCalendarListDefaults(TdtpShape *Shape);
// Size, cells, fonts, colours, options and frame; then SkipGridCapture.
void ApplyCalendarGridDefaults(TdtpShape *Shape);
// The grid panel's refill of a grid calendar: unless SkipGridCapture is set, the grid defaults
// become the shape's values; SkipGridCapture is cleared either way.
void CaptureGridCalendarDefaults(const TdtpCalendarShape &Shape);
