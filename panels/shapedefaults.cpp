/*
 * Holds the default values of the run in one static object, gives out references to its parts and
 * copies them onto new shapes through the shapes' setters. Each applier finds its kind of shape
 * with dynamic_cast, so another kind or a null pointer is left alone. Grid calendars also work the
 * other way: a calendar shown in the panel is captured back into the defaults, and a flag shared
 * by applying and capturing makes the capture after an apply pass without copying.
 */
#include "panels/shapedefaults.h"

#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/textbaseshape.h"

// Runs after the member initialisers of the base, so these values replace the ones common to all
// calendars. PointsToMm(16) is 16 * 25.4 / 72, about 5.64 mm, and the event height of 8/3 points
// is about 0.94 mm.
TCalendarGridDefaults::TCalendarGridDefaults() {
  FontHeightPts = 16;
  FontMonthHeight = PointsToMm(16);
  FontDaysHeight = PointsToMm(6);
  FontWeeksHeight = PointsToMm(16);
  FontEventHeight = PointsToMm(8.0f / 3);
}

namespace {

struct TRunDefaults {
  TTextShapeDefaults Text;
  TPolygonShapeDefaults Polygon;
  TCalendarListDefaults List;
  TCalendarGridDefaults Grid;
  // Starts set, so the first grid calendar shown does not replace the starting values.
  bool SkipGridCapture = true;
};

// The object is built at the first call, so callers do not depend on the order in which static
// objects of other source files are initialised.
TRunDefaults &Run() {
  static TRunDefaults Values;
  return Values;
}

// Fonts, colours and options in the order the calendar setters take them; the event font
// is left to the caller, whose order differs.
void ApplyCalendarFonts(TdtpTextNewBaseShape &C, const TCalendarFontDefaults &D) {
  C.SetFontName(D.FontName);
  C.SetFontHeightPts(D.FontHeightPts);
  C.SetFontMonthName(D.FontMonthName);
  C.SetFontMonthHeight(D.FontMonthHeight);
  C.SetFontDaysName(D.FontDaysName);
  C.SetFontDaysHeight(D.FontDaysHeight);
  C.SetFontWeeksName(D.FontWeeksName);
  C.SetFontWeeksHeight(D.FontWeeksHeight);
  C.SetFontColor(D.FontColor);
  C.SetFontMonthColor(D.FontMonthColor);
  C.SetFontDaysColor(D.FontDaysColor);
  C.SetFontWeeksColor(D.FontWeeksColor);
  C.SetFontSunColor(D.FontSunColor);
  C.SetFontSatColor(D.FontSatColor);
  C.SetFontOthColor(D.FontOthColor);
  C.SetFontHolColor(D.FontHolColor);
  C.SetShowOptions(D.ShowOptions);
  // Only the name of the event font is set here. The callers set its height afterwards, since the
  // list calendar chooses between two heights.
  C.SetFontEventName(D.FontEventName);
}

void ApplyTextFont(TdtpShape *Shape) {
  if (auto *T = dynamic_cast<TdtpTextBaseShape *>(Shape)) {
    T->SetFontName(Run().Text.LastTextFontName);
    T->SetFontSize(Run().Text.LastTextFontSizePt);
  }
}

} // namespace

TTextShapeDefaults &TextShapeDefaults() { return Run().Text; }
TPolygonShapeDefaults &PolygonShapeDefaults() { return Run().Polygon; }
TCalendarListDefaults &ListCalendarDefaults() { return Run().List; }
TCalendarGridDefaults &GridCalendarDefaults() { return Run().Grid; }
bool &SkipGridCapture() { return Run().SkipGridCapture; }
// Assigns into the same object, so references obtained earlier stay valid and read the starting
// values. The capture flag is set again as well.
void ResetShapeDefaults() { Run() = TRunDefaults(); }

void ApplyTextShapeDefaults(TdtpShape *Shape) { ApplyTextFont(Shape); }
void ApplyMemoShapeDefaults(TdtpShape *Shape) { ApplyTextFont(Shape); }

void ApplyPolygonShapeDefaults(TdtpShape *Shape) {
  auto *P = dynamic_cast<TdtpPolygonShape *>(Shape);
  if (!P)
    return;
  const TPolygonShapeDefaults &D = Run().Polygon;
  P->SetFillAlpha(D.LastFillAlpha);
  P->SetUseFill(D.LastUseFill);
  P->SetUseOutline(D.LastUseOutline);
  P->SetFillColor(D.LastFillColor);
  P->SetOutlineColor(D.LastOutlineColor);
  P->SetOutlineWidth(D.LastOutlineWidth);
  // The style number itself is handed over as the stipple size: style 2, solid, goes in as 2.0.
  P->SetStippleSize(float(D.LastOutlineStyle));
}

void ApplyCalendarListDefaults(TdtpShape *Shape) {
  auto *C = dynamic_cast<TdtpCalendarListShape *>(Shape);
  if (!C)
    return;
  const TCalendarListDefaults &D = Run().List;
  ApplyCalendarFonts(*C, D);
  // The shape must already have its name when it gets here. At the starting values "Calendar H"
  // gets 2 points, about 0.71 mm, and other names get 6 points, about 2.12 mm.
  C->SetFontEventHeight(C->GetName() == QStringLiteral("Calendar H") ? D.FontEventHeightH : D.FontEventHeight);
}

void ApplyCalendarGridDefaults(TdtpShape *Shape) {
  auto *C = dynamic_cast<TdtpCalendarShape *>(Shape);
  if (!C)
    return;
  const TCalendarGridDefaults &D = Run().Grid;
  C->SetDocWidth(D.DocWidth);
  C->SetDocHeight(D.DocHeight);
  C->SetCellWidth(D.CellWidth);
  C->SetCellHeight(D.CellHeight);
  ApplyCalendarFonts(*C, D);
  C->SetFontEventHeight(D.FontEventHeight);
  C->SetFrameOutlineWidth(D.FrameOutlineWidth);
  C->SetFrameOutlineColor(D.FrameOutlineColor);
  C->SetFrameUseOutline(D.FrameUseOutline);
  C->SetFrameStyle(D.FrameStyle);
  // Reached only for a grid calendar; a shape of another kind returns above and leaves the flag as
  // it was.
  Run().SkipGridCapture = true;
}

void CaptureGridCalendarDefaults(const TdtpCalendarShape &C) {
  // After an apply, the first capture copies nothing and only clears the flag; the second one
  // copies the shape's values.
  if (!Run().SkipGridCapture) {
    TCalendarGridDefaults &D = Run().Grid;
    // These are the same fields that ApplyCalendarGridDefaults sets. A field added to one side has
    // to be added to the other, or new calendars will not take over its last value.
    D.DocWidth = C.DocWidth();
    D.DocHeight = C.DocHeight();
    D.CellWidth = C.GetCellWidth();
    D.CellHeight = C.GetCellHeight();
    D.FontName = C.GetFontName();
    D.FontHeightPts = C.GetFontHeightPts();
    D.FontMonthName = C.GetFontMonthName();
    D.FontMonthHeight = C.GetFontMonthHeight();
    D.FontDaysName = C.GetFontDaysName();
    D.FontDaysHeight = C.GetFontDaysHeight();
    D.FontWeeksName = C.GetFontWeeksName();
    D.FontWeeksHeight = C.GetFontWeeksHeight();
    D.FontEventName = C.GetFontEventName();
    D.FontEventHeight = C.GetFontEventHeight();
    D.FontColor = C.GetFontColor();
    D.FontMonthColor = C.GetFontMonthColor();
    D.FontDaysColor = C.GetFontDaysColor();
    D.FontWeeksColor = C.GetFontWeeksColor();
    D.FontSunColor = C.GetFontSunColor();
    D.FontSatColor = C.GetFontSatColor();
    D.FontOthColor = C.GetFontOthColor();
    D.FontHolColor = C.GetFontHolColor();
    D.ShowOptions = C.GetShowOptions();
    D.FrameOutlineWidth = C.FrameOutlineWidth();
    D.FrameOutlineColor = C.FrameOutlineColor();
    D.FrameUseOutline = C.FrameUseOutline();
    D.FrameStyle = C.FrameStyle();
  }
  Run().SkipGridCapture = false;
}
