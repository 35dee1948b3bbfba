#pragma once
// TdtpTextNewBaseShape: the common base of the month grid and the day list. It holds what
// both calendars share (five font sets, the colours of special days, the option flags, the
// first weekday, the cell size, the shown date, frame lines, alignment and spacing, the layout
// size in cells), records every change for undo under the property's name, files the values,
// sizes itself to its layout, scales fonts and cells on resize, and draws texts for the
// subclasses. It paints nothing itself.

#include "calendar/holidays.h"
#include "engine/pixels/polygon32ex.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapevalues.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>

class TdtpBitmapShape;
class TdtpFont;
class TdtpFontRenderer;

// The calendar option flags (ShowOptions).
enum TCalendarShowOption : uint16_t {
  coHolidays = 0x0001,
  coSundays = 0x0002,
  coSaturdays = 0x0004,
  coTitle = 0x0008,
  coYear = 0x0010,
  coWeekNumbers = 0x0020,
  coTrailing = 0x0040,
  coDaysImie = 0x0080,
  coLongName = 0x0100,
  coVertical = 0x0200,
  coHorizontal = 0x0400,
};

// The five font sets: day numbers, the month title, weekday names, week numbers, event texts.
enum TCalendarFontSet : uint8_t { cfGeneral, cfMonth, cfDays, cfWeeks, cfEvent };
constexpr int CalendarFontSetCount = 5;

// The four colours of special days.
enum TCalendarDayColor : uint8_t { cdSunday, cdSaturday, cdOther, cdHoliday };

// The option flags whose names occur in the text (exact case), as undo records write them.
uint16_t ParseShowOptions(const QString &Text);

// One text a calendar drew: its font set, the text, the left end of its baseline in shape
// millimetres and its colour.
struct TCalendarText {
  TCalendarFontSet Set;
  QString Text;
  double X, Y;
  TColor Color;
};

// The picture children of a date are named by the digits of day, month and year run together
// ("252021" for 2 May 2021).
QString CalendarPictureName(int Year, int Month, int Day);

class TdtpTextNewBaseShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TdtpTextNewBaseShape)
public:
  TdtpTextNewBaseShape();

  // Recomputes the size from the layout (with AutoSize), then caches and Changed.
  virtual void Relayout();

  // The font sets. Name, height and style changes relayout; colour changes repaint.
  virtual QString GetFontSetName(TCalendarFontSet Set) const { return FFonts[Set].Name; }
  virtual void SetFontSetName(TCalendarFontSet Set, const QString &Value);
  virtual float GetFontSetHeight(TCalendarFontSet Set) const { return FFonts[Set].Height; }
  virtual void SetFontSetHeight(TCalendarFontSet Set, float Value);
  virtual TFontStyles GetFontSetStyle(TCalendarFontSet Set) const { return FFonts[Set].Style; }
  virtual void SetFontSetStyle(TCalendarFontSet Set, TFontStyles Value);
  virtual TColor GetFontSetColor(TCalendarFontSet Set) const { return FFonts[Set].Color; }
  virtual void SetFontSetColor(TCalendarFontSet Set, TColor Value);
  virtual TColor GetDayColor(TCalendarDayColor Kind) const { return FDayColors[Kind]; }
  virtual void SetDayColor(TCalendarDayColor Kind, TColor Value);

  QString GetFontName() const { return GetFontSetName(cfGeneral); }
  void SetFontName(const QString &V) { SetFontSetName(cfGeneral, V); }
  float GetFontHeight() const { return GetFontSetHeight(cfGeneral); }
  void SetFontHeight(float V) { SetFontSetHeight(cfGeneral, V); }
  TFontStyles GetFontStyle() const { return GetFontSetStyle(cfGeneral); }
  void SetFontStyle(TFontStyles V) { SetFontSetStyle(cfGeneral, V); }
  TColor GetFontColor() const { return GetFontSetColor(cfGeneral); }
  void SetFontColor(TColor V) { SetFontSetColor(cfGeneral, V); }
  QString GetFontMonthName() const { return GetFontSetName(cfMonth); }
  void SetFontMonthName(const QString &V) { SetFontSetName(cfMonth, V); }
  float GetFontMonthHeight() const { return GetFontSetHeight(cfMonth); }
  void SetFontMonthHeight(float V) { SetFontSetHeight(cfMonth, V); }
  TFontStyles GetFontMonthStyle() const { return GetFontSetStyle(cfMonth); }
  void SetFontMonthStyle(TFontStyles V) { SetFontSetStyle(cfMonth, V); }
  TColor GetFontMonthColor() const { return GetFontSetColor(cfMonth); }
  void SetFontMonthColor(TColor V) { SetFontSetColor(cfMonth, V); }
  QString GetFontDaysName() const { return GetFontSetName(cfDays); }
  void SetFontDaysName(const QString &V) { SetFontSetName(cfDays, V); }
  float GetFontDaysHeight() const { return GetFontSetHeight(cfDays); }
  void SetFontDaysHeight(float V) { SetFontSetHeight(cfDays, V); }
  TFontStyles GetFontDaysStyle() const { return GetFontSetStyle(cfDays); }
  void SetFontDaysStyle(TFontStyles V) { SetFontSetStyle(cfDays, V); }
  TColor GetFontDaysColor() const { return GetFontSetColor(cfDays); }
  void SetFontDaysColor(TColor V) { SetFontSetColor(cfDays, V); }
  QString GetFontWeeksName() const { return GetFontSetName(cfWeeks); }
  void SetFontWeeksName(const QString &V) { SetFontSetName(cfWeeks, V); }
  float GetFontWeeksHeight() const { return GetFontSetHeight(cfWeeks); }
  void SetFontWeeksHeight(float V) { SetFontSetHeight(cfWeeks, V); }
  TFontStyles GetFontWeeksStyle() const { return GetFontSetStyle(cfWeeks); }
  void SetFontWeeksStyle(TFontStyles V) { SetFontSetStyle(cfWeeks, V); }
  TColor GetFontWeeksColor() const { return GetFontSetColor(cfWeeks); }
  void SetFontWeeksColor(TColor V) { SetFontSetColor(cfWeeks, V); }
  QString GetFontEventName() const { return GetFontSetName(cfEvent); }
  void SetFontEventName(const QString &V) { SetFontSetName(cfEvent, V); }
  float GetFontEventHeight() const { return GetFontSetHeight(cfEvent); }
  void SetFontEventHeight(float V) { SetFontSetHeight(cfEvent, V); }
  TFontStyles GetFontEventStyle() const { return GetFontSetStyle(cfEvent); }
  void SetFontEventStyle(TFontStyles V) { SetFontSetStyle(cfEvent, V); }
  TColor GetFontEventColor() const { return GetFontSetColor(cfEvent); }
  void SetFontEventColor(TColor V) { SetFontSetColor(cfEvent, V); }
  TColor GetFontSunColor() const { return GetDayColor(cdSunday); }
  void SetFontSunColor(TColor V) { SetDayColor(cdSunday, V); }
  TColor GetFontSatColor() const { return GetDayColor(cdSaturday); }
  void SetFontSatColor(TColor V) { SetDayColor(cdSaturday, V); }
  TColor GetFontOthColor() const { return GetDayColor(cdOther); }
  void SetFontOthColor(TColor V) { SetDayColor(cdOther, V); }
  TColor GetFontHolColor() const { return GetDayColor(cdHoliday); }
  void SetFontHolColor(TColor V) { SetDayColor(cdHoliday, V); }

  // The general font's height in points, as the panels show it.
  float GetFontHeightPts() const { return GetFontHeight() * 72 / 25.4f; }
  void SetFontHeightPts(float Points) { SetFontHeight(Points * 25.4f / 72); }

  virtual uint16_t GetShowOptions() const { return FShowOptions; }
  virtual void SetShowOptions(uint16_t Value);
  bool HasOption(TCalendarShowOption Option) const { return FShowOptions & Option; }
  virtual uint8_t GetFirstDayOfWeekByte() const { return FFirstDayOfWeekByte; }
  virtual void SetFirstDayOfWeekByte(uint8_t Value);
  virtual float GetCellWidth() const { return FCellWidth; }
  virtual void SetCellWidth(float Value);
  virtual float GetCellHeight() const { return FCellHeight; }
  virtual void SetCellHeight(float Value);
  virtual uint16_t GetDay() const { return FDay; }
  virtual void SetDay(uint16_t Value);
  // A new month or year deletes every child (holiday pictures, grid lines) first.
  virtual uint16_t GetMonth() const { return FMonth; }
  virtual void SetMonth(uint16_t Value);
  virtual uint16_t GetYear() const { return FYear; }
  virtual void SetYear(uint16_t Value);

  bool FrameUseOutline() const { return FFrameUseOutline; }
  void SetFrameUseOutline(bool Value);
  TColor FrameOutlineColor() const { return FFrameOutlineColor; }
  void SetFrameOutlineColor(TColor Value);
  float FrameOutlineWidth() const { return FFrameOutlineWidth; }
  void SetFrameOutlineWidth(float Value);
  // 2 solid; any other value dashed with that dash size.
  int32_t FrameStyle() const { return FFrameStyle; }
  void SetFrameStyle(int32_t Value);
  // 0 left, 1 right, 2 centre: the edge that stays when auto size changes the width.
  uint8_t Alignment() const { return FAlignment; }
  void SetAlignment(uint8_t Value);
  // 0 top, 1 centre, 2 bottom.
  uint8_t VertAlign() const { return FVertAlign; }
  void SetVertAlign(uint8_t Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool ModifiedHoliday() const { return FModifiedHoliday; }
  void SetModifiedHoliday(bool Value);
  float CharacterSpacing() const { return FCharacterSpacing; }
  void SetCharacterSpacing(float Value);
  float WordSpacing() const { return FWordSpacing; }
  void SetWordSpacing(float Value);
  bool UseKerning() const { return FUseKerning; }
  void SetUseKerning(bool Value);
  // Layout size in cells; set by the calendars, not recorded for undo.
  float ListWidth() const { return FListWidth; }
  void SetListWidth(float Value);
  int32_t NumRows() const { return FNumRows; }
  void SetNumRows(int32_t Value);
  int32_t NumCols() const { return FNumCols; }
  void SetNumCols(int32_t Value);
  const TFloatRect &HoverCell() const { return FHoverCell; }
  // The cell under the screen point while the shape is edited in place; all 0 otherwise or
  // outside every cell.
  TFloatRect HitCell(int X, int Y) const;
  // Stores the cell to highlight; a new one repaints the shape and reports the change.
  void SetHoverCell(const TFloatRect &Value);

  // The calendar data: holidays, name days and the names of the calendar's language. The
  // calendars read them only while they lay out and paint; after filling them, Invalidate or
  // set a property that relayouts.
  TCalendarData &CalendarData() { return FData; }
  const TCalendarData &CalendarData() const { return FData; }
  THolidays &Holidays() { return FData.Holidays; }
  THolidays &Imiona() { return FData.Imiona; }
  QStringList &MonthName() { return FData.MonthName; }
  QStringList &MonthShortName() { return FData.MonthShortName; }
  QStringList &DayName() { return FData.DayName; }
  QStringList &DayShortName() { return FData.DayShortName; }
  THoliday *FindHoliday(const QDate &Date) const { return FData.FindHoliday(Date); }
  THoliday *FindNameDay(const QDate &Date) const { return FData.FindNameDay(Date); }

  // The first weekday as a weekday value. A new value sets FirstDayOfWeekByte (recorded,
  // relayout), then Refresh (the month grid also Changed). Setting FirstDayOfWeekByte leaves
  // it alone.
  TDayOfWeek FirstDayOfWeek() const { return FFirstDayOfWeek; }
  virtual void SetFirstDayOfWeek(TDayOfWeek Value);
  // 1..7 cells before the 1st of the shown month in a week from the first weekday.
  int LeadingDays() const;
  // The lead of the last layout.
  int LeadCount() const { return FLeadCount; }

  // Receives every text the calendar draws, in drawing order; unset by default.
  std::function<void(const TCalendarText &)> TextRecorder;

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void SetDocSize(float Width, float Height) override;
  // A hit on the calendar or any of its children reports the calendar.
  bool FindShapeAt(TPoint P, TdtpShape *&Shape) override;
  // Both end with a relayout.
  void SetDocument(TdtpShapeDocument *Value) override;
  void Loaded() override;
  void Removing() override;
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;
  // Brings the derived children (grid lines, holiday pictures) up to date, then renders.
  void Render(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device) override;
  // While edited in place, the hovered cell instead of the handles.
  void PaintHandles(QPainter &Canvas) override;
  // While edited in place: the cell under the pointer becomes the hovered cell.
  void MouseMove(const TdtpMouseData &Mouse) override;
  void DblClick(const TdtpMouseData &Mouse) override { (void)Mouse; }
  void MouseDown(const TdtpMouseData &Mouse) override { (void)Mouse; }

protected:
  // The calendars create, update and hide their children here, never while painting. It runs
  // with undo recording suspended and with the calendar's own records dropped, so derived
  // children never reach the undo list.
  virtual void UpdateDerivedChildren() {}
  // Drops the calendar's own records while its derived children are brought up to date.
  void RecordUndoText(uint8_t Kind, const QString &Name, const QString &OldValue) override;

  // The general font becomes the current font (only with a document), as a relayout begins.
  void AcquireGeneralFont() { AcquireSetFont(cfGeneral); }
  // The ascent of the set's font at its height, mm; 0 without a document's font.
  double FontAscent(TCalendarFontSet Set);
  // The title (month name, and the year with the option Year) in the month font set.
  void PaintTitle(TBitmap32 &Bitmap, const TCalendarData &Data);
  // The colour of a day: FontColor; FontOthColor for a day of another month; else Sundays,
  // Saturdays and holidays, each later rule overriding the earlier.
  TColor DayColorOf(const TCalendarData &Data, int Year, int Month, int Day) const;
  // The text the list holds at Index; empty when it is shorter.
  static QString NameAt(const QStringList &Names, int Index);
  // Picture children of a name.
  int PictureCount(const QString &Name) const;
  // Every child of that name, from the last to the first, is hidden and its picture emptied.
  void HidePictures(const QString &Name);
  // The pictures of a holiday's date (children named Name), in index order: each is hidden
  // and emptied when the entry names no file, shown (loading the file when it holds another)
  // when the file exists, and placed in Box, which then moves StepX to the right. Without
  // one, a new picture of the existing file is added in Box when MayCreate.
  void UpdateHolidayPictures(const QString &Name, const THoliday &Holiday, TFloatRect Box, float StepX,
                             bool MayCreate);
  // A box whose edges are what a file keeps of them (six digits), so that a derived child
  // read back from a file is where the layout puts it.
  static TFloatRect AsFiled(const TFloatRect &Box);
  // Places a derived child in Box (AsFiled) unless it is there already.
  static void PlaceDerivedChild(TdtpShape &Child, const TFloatRect &Box);
  // Equal but for what a file keeps of a value.
  static bool NearlyEqual(float A, float B) { return std::fabs(A - B) <= 1e-5f * std::max(1.0f, std::fabs(B)); }

  // The text step of the calendars: the width of Text in the set's font (mm), and Text drawn
  // with the left end of its baseline at (X, Y) in shape millimetres, filled opaque in Color.
  // Nothing (width 0) without a document's font.
  double MeasureText(TCalendarFontSet Set, const QString &Text);
  void DrawText(TBitmap32 &Bitmap, TCalendarFontSet Set, const QString &Text, double X, double Y, TColor Color);

  struct TFontSetValues {
    QString Name = QStringLiteral("Arial");
    float Height = 12;
    TFontStyles Style = 0;
    TColor Color = TColor(0);
  };
  TFontSetValues FFonts[CalendarFontSetCount];
  TColor FDayColors[4] = {TColor(0), TColor(0), TColor(0), TColor(0)};
  bool FAutoSize = true;
  bool FModifiedHoliday = false;
  bool FRelayouting = false;
  TColor FFrameOutlineColor = TColor(0);
  float FFrameOutlineWidth = 0.5f;
  int32_t FFrameStyle = 2;
  uint16_t FYear = 0, FMonth = 0, FDay = 0;
  uint16_t FShowOptions = coHolidays | coSundays | coTitle | coYear | coWeekNumbers | coTrailing;
  uint8_t FFirstDayOfWeekByte = 0;
  uint8_t FAlignment = 0, FVertAlign = 0;
  bool FUseKerning = false;
  bool FFrameUseOutline = false;
  float FWordSpacing = 0, FCharacterSpacing = 0;
  float FCellWidth = 9, FCellHeight = 9;
  TFloatRect FHoverCell{0, 0, 0, 0};
  TCalendarData FData;
  TDayOfWeek FFirstDayOfWeek = dwMonday;
  uint16_t FLeadCount = 0;
  int32_t FNumCols = 0, FNumRows = 0;
  float FListWidth = 0;

private:
  bool Change(float &Field, float Value, const QString &Name);
  bool Change(bool &Field, bool Value, const QString &Name);
  bool Change(TColor &Field, TColor Value, const QString &Name);
  template <class T> bool ChangeInteger(T &Field, T Value, const QString &Name);
  // Month in 1..12, first weekday in 1..7, year in 1..9999 with 0 meaning this year.
  static uint16_t ValidMonth(int Value);
  static uint8_t ValidFirstDayOfWeek(int Value);
  static uint16_t ValidYear(int Value);
  void SetupRenderer(TdtpFontRenderer &Renderer, TCalendarFontSet Set) const;
  void AutoSizeLayout();
  void UpdateRenderBackground();
  void DeleteChildren();
  // The set's font from the document's font manager, as the one current font.
  TdtpFont *AcquireSetFont(TCalendarFontSet Set);
  void ReleaseFont();

  TdtpFont *FFont = nullptr; // acquired from the document's font manager
  int FDerivedDepth = 0;     // > 0 while the derived children are brought up to date
  TPolygon32Ex FGlyphPolygon;
};

void RegisterTextNewBaseShapeClasses();
