/*
 * Keeps a calendar shape's date, fonts, colours, options and cell sizes, and provides layout, text
 * drawing, cell picking and XML filing. A changed property is normally recorded for undo, stored
 * and followed by Relayout when it affects the size, or by Refresh when only the look changes.
 * Relayout derives the box from rows, columns and cells, while a resize from outside arrives in
 * SetDocSize and scales cells and fonts; FRelayouting tells the two apart. Render settles the
 * child shapes made from the date before painting, under a guard that keeps them out of undo and
 * the modified flag.
 */
#include "calendar/textnewbaseshape.h"

#include "calendar/holidays.h"
#include "engine/photos/bitmapshape.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/command.h"
#include "engine/shapes/shapecursors.h"
#include "engine/shapes/shapedocument.h"
#include "engine/text/dtpfont.h"
#include "engine/text/fontrenderer.h"
#include "platform/core/finally.h"
#include "platform/xml/xmlnode.h"
#include "platform/xml/xmlvalues.h"

#include <QDate>
#include <QFileInfo>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

ORV_DEFINE_SHAPE_CLASS(TdtpTextNewBaseShape, TdtpEffectShape)

namespace {

// Undo names of the font sets' values, and the prefixes of their elements inside "Font".
const QString SetPrefix[CalendarFontSetCount] = {QStringLiteral("Font"), QStringLiteral("FontMonth"),
                                                 QStringLiteral("FontDays"), QStringLiteral("FontWeeks"),
                                                 QStringLiteral("FontEvent")};
// The general set has no prefix, so its font is filed as "Name" and the month's as "MonthName".
// Both tables are indexed by TCalendarFontSet and must keep its order.
const QString XmlPrefix[CalendarFontSetCount] = {QString(), QStringLiteral("Month"), QStringLiteral("Days"),
                                                 QStringLiteral("Weeks"), QStringLiteral("Event")};
// Indexed by TCalendarDayColor; these names serve undo and SetPropertyByName, the shorter ones
// below the file.
const QString DayColorName[4] = {QStringLiteral("FontSunColor"), QStringLiteral("FontSatColor"),
                                 QStringLiteral("FontOthColor"), QStringLiteral("FontHolColor")};
const QString DayColorXml[4] = {QStringLiteral("SunColor"), QStringLiteral("SatColor"), QStringLiteral("OthColor"),
                                QStringLiteral("HolColor")};

// The same text is recorded for undo and matched in SetPropertyByName, for instance
// "FontMonthName".
QString NameOf(TCalendarFontSet Set) { return SetPrefix[Set] + QStringLiteral("Name"); }
// Also the element name of the height in the file, so a change here would lose the heights of
// saved calendars.
QString HeightOf(TCalendarFontSet Set) { return SetPrefix[Set] + QStringLiteral("Height"); }
QString StyleOf(TCalendarFontSet Set) { return SetPrefix[Set] + QStringLiteral("Style"); }
QString ColorOf(TCalendarFontSet Set) { return SetPrefix[Set] + QStringLiteral("Color"); }

// The "ShowOpt" children in their filed order.
struct TOptionElement {
  const char *Name;
  TCalendarShowOption Flag;
};
// Saving and loading both walk this table, so an option without an entry here is not kept in the
// file.
constexpr TOptionElement OptionElements[] = {
    {"Holidays", coHolidays}, {"Sundays", coSundays},   {"Saturdays", coSaturdays}, {"Title", coTitle},
    {"Year", coYear},         {"Trailing", coTrailing}, {"DaysImie", coDaysImie},   {"LongName", coLongName},
    {"Vertical", coVertical}, {"Horizontal", coHorizontal}, {"WeekNumbers", coWeekNumbers}};

// Runs in step with StyleXml: the same index means the same style in both.
const TFontStyles StyleBits[4] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
const char *const StyleXml[4] = {"Bold", "Italic", "Underline", "Strikeout"};

// Undo records a colour as a signed number, so one with the top bit set is negative; the cast by
// way of uint32_t gives the same bits back.
TColor ToColor(const QString &Value) { return TColor(uint32_t(TextToInt(Value))); }

} // namespace

uint16_t ParseShowOptions(const QString &Text) { return uint16_t(TextToShowOptions(Text)); }

QString CalendarPictureName(int Year, int Month, int Day) {
  // Day, month and year follow each other without zeros or separators: 5 March 2024 gives
  // "532024".
  return QString::number(Day) + QString::number(Month) + QString::number(Year);
}

// A month missing from a file is read as 0 and becomes January.
uint16_t TdtpTextNewBaseShape::ValidMonth(int Value) { return uint16_t(std::clamp(Value, 1, 12)); }

uint8_t TdtpTextNewBaseShape::ValidFirstDayOfWeek(int Value) { return uint8_t(std::clamp(Value, 1, 7)); }

uint16_t TdtpTextNewBaseShape::ValidYear(int Value) {
  // The date helpers are exact for these years; 0 (a missing value) means this year.
  return uint16_t(Value == 0 ? QDate::currentDate().year() : std::clamp(Value, 1, 9999));
}

TdtpTextNewBaseShape::TdtpTextNewBaseShape() {
  const QDate today = QDate::currentDate();
  FYear = uint16_t(today.year());
  FMonth = uint16_t(today.month());
  FDay = uint16_t(today.day());
  // Seven days and a column of week numbers; AutoSizeLayout sets 7 or 8 again for the plain
  // layout.
  FNumCols = 8;
  SetInsertCursor(int16_t(crDtpCrossText));
  SetBHandleEdgeColor(GetFontColor());
  SetFirstDayOfWeekByte(2);
}

// ---- layout -------------------------------------------------------------------------------

void TdtpTextNewBaseShape::Relayout() {
  // The old area is invalidated before the box can change, and the caches are dropped after it has
  // its final size.
  Invalidate();
  if (FAutoSize) AutoSizeLayout();
  InvalidateCaches();
  Changed();
}

void TdtpTextNewBaseShape::AutoSizeLayout() {
  // While this is set, SetDocSize takes the size as it is; otherwise the SetBounds below would be
  // treated as a resize and scale the cells again. The TFinally puts the flag and undo back even
  // when an exception leaves the method.
  FRelayouting = true;
  // The box follows from values that are recorded themselves, so it needs no undo record of its
  // own.
  SuspendUndo();
  TFinally done([this] {
    ResumeUndo();
    FRelayouting = false;
  });

  const bool names = HasOption(coDaysImie);
  float w, h;
  if (HasOption(coHorizontal)) {
    // The horizontal layout takes its width from FListWidth instead of from the columns.
    w = FListWidth;
    h = names ? FNumRows * FCellHeight : FNumRows * FCellHeight + FCellHeight / 2;
  } else if (HasOption(coVertical)) {
    w = FNumCols * FCellWidth;
    h = names ? FNumRows * FCellHeight + FCellHeight : FNumRows * FCellHeight;
  } else {
    // In the plain layout the options fix the column count, whatever was stored before. With 8
    // rows of height 10 the box is 80 high with coDaysImie and 85 without it.
    FNumCols = HasOption(coWeekNumbers) ? 8 : 7;
    w = FNumCols * FCellWidth;
    h = names ? FNumRows * FCellHeight : FNumRows * FCellHeight + FCellHeight / 2;
  }
  // Alignment 0 holds the left edge, 1 the right edge and 2 the centre: with 1, growing from 70 to
  // 80 wide moves the left edge 10 to the left. FVertAlign counts differently: 1 holds the middle
  // and 2 the bottom.
  float left = DocLeft(), top = DocTop();
  if (FAlignment == 1) left += DocWidth() - w;
  else if (FAlignment == 2) left += (DocWidth() - w) / 2;
  if (FVertAlign == 1) top += (DocHeight() - h) / 2;
  else if (FVertAlign == 2) top += DocHeight() - h;
  SetBounds(left, top, w, h);
}

void TdtpTextNewBaseShape::SetDocSize(float Width, float Height) {
  // Taken unchanged for the shape's own layout, and also while the height is 0, because no ratio
  // can be formed from it.
  if (FRelayouting || DocHeight() == 0) {
    TdtpEffectShape::SetDocSize(Width, Height);
    return;
  }
  if (!FAutoSize) return; // a calendar without auto size keeps its size
  // Font heights and cell height follow the height, the cell width follows the width: from 100 to
  // 150 high, a font of 12 becomes 18 and a cell of 10 becomes 15, whatever the width does.
  const float fh = Height / DocHeight();
  // A shape of zero width has nothing to scale across.
  const float fw = DocWidth() != 0 ? Width / DocWidth() : 1.0f;
  if (std::isfinite(fh) && std::isfinite(fw)) {
    for (auto &f : FFonts)
      f.Height *= fh;
    FCellHeight *= fh;
    FCellWidth *= fw;
  }
  // Relayout computes a box from the scaled cells; the call after it then sets exactly the size
  // asked for.
  Relayout();
  TdtpEffectShape::SetDocSize(Width, Height);
}

void TdtpTextNewBaseShape::UpdateRenderBackground() {
  // Depends on the outline switch, the outline colour and the general font colour, so it has to
  // run again whenever one of them changes.
  SetBHandleEdgeColor(FFrameUseOutline ? FFrameOutlineColor : GetFontColor());
}

void TdtpTextNewBaseShape::DeleteChildren() {
  // The children are derived from the date: the next paint makes them anew, so they are not
  // recorded (an undo would otherwise bring back the children of the old date).
  if (GetShapeCount() == 0) return;
  Invalidate();
  // Goes from last to first, so that a deletion does not shift the indices still to come.
  for (int i = GetShapeCount() - 1; i >= 0; --i)
    DeleteShapeSilent(i);
}

// ---- setters ------------------------------------------------------------------------------

// Each returns false for an unchanged (or, for floats, non-finite) value; otherwise it records
// the old value for undo under Name and stores the new one.
bool TdtpTextNewBaseShape::Change(float &Field, float Value, const QString &Name) {
  if (Value == Field || !std::isfinite(Value)) return false;
  RecordUndoFloat(ckProperty, Name, Field);
  Field = Value;
  return true;
}

bool TdtpTextNewBaseShape::Change(bool &Field, bool Value, const QString &Name) {
  if (Value == Field) return false;
  RecordUndoBoolean(ckProperty, Name, Field);
  Field = Value;
  return true;
}

bool TdtpTextNewBaseShape::Change(TColor &Field, TColor Value, const QString &Name) {
  if (Value == Field) return false;
  // Recorded as a signed number; ToColor turns it back into the same colour.
  RecordUndoInteger(ckProperty, Name, int32_t(Field.Value));
  Field = Value;
  return true;
}

template <class T> bool TdtpTextNewBaseShape::ChangeInteger(T &Field, T Value, const QString &Name) {
  if (Value == Field) return false;
  // The fields passed here are uint8_t, uint16_t or int32_t, so the cast loses nothing.
  RecordUndoInteger(ckProperty, Name, int32_t(Field));
  Field = Value;
  return true;
}

void TdtpTextNewBaseShape::SetFontSetName(TCalendarFontSet Set, const QString &Value) {
  if (Value == FFonts[Set].Name) return;
  RecordUndoText(ckProperty, NameOf(Set), FFonts[Set].Name);
  FFonts[Set].Name = Value;
  // Another font has other widths, so the layout is done again, not just the painting.
  Relayout();
}

void TdtpTextNewBaseShape::SetFontSetHeight(TCalendarFontSet Set, float Value) {
  if (Change(FFonts[Set].Height, Value, HeightOf(Set))) Relayout();
}

void TdtpTextNewBaseShape::SetFontSetStyle(TCalendarFontSet Set, TFontStyles Value) {
  if (Value == FFonts[Set].Style) return;
  RecordUndoFontStyle(ckProperty, StyleOf(Set), FFonts[Set].Style);
  FFonts[Set].Style = Value;
  Relayout();
}

void TdtpTextNewBaseShape::SetFontSetColor(TCalendarFontSet Set, TColor Value) {
  if (!Change(FFonts[Set].Color, Value, ColorOf(Set))) return;
  // The general colour is also the edge colour as long as the frame has no outline colour of its
  // own.
  if (Set == cfGeneral) UpdateRenderBackground();
  Refresh();
  Changed();
}

void TdtpTextNewBaseShape::SetDayColor(TCalendarDayColor Kind, TColor Value) {
  if (!Change(FDayColors[Kind], Value, DayColorName[Kind])) return;
  Refresh();
  Changed();
}

void TdtpTextNewBaseShape::SetShowOptions(uint16_t Value) {
  if (Value == FShowOptions) return;
  RecordUndoShowOptions(ckProperty, QStringLiteral("ShowOptions"), FShowOptions);
  FShowOptions = Value;
  Relayout();
}

void TdtpTextNewBaseShape::SetFirstDayOfWeekByte(uint8_t Value) {
  // Clamped before the comparison, so 9 counts as 7 and records nothing when 7 is already set.
  Value = ValidFirstDayOfWeek(Value);
  if (ChangeInteger(FFirstDayOfWeekByte, Value, QStringLiteral("FirstDayofWeekByte"))) Relayout();
}

void TdtpTextNewBaseShape::SetCellWidth(float Value) {
  if (Change(FCellWidth, Value, QStringLiteral("CellWidth"))) Relayout();
}

void TdtpTextNewBaseShape::SetCellHeight(float Value) {
  if (Change(FCellHeight, Value, QStringLiteral("CellHeight"))) Relayout();
}

void TdtpTextNewBaseShape::SetDay(uint16_t Value) {
  if (ChangeInteger(FDay, Value, QStringLiteral("Day"))) Relayout();
}

void TdtpTextNewBaseShape::SetMonth(uint16_t Value) {
  Value = ValidMonth(Value);
  // The test for an unchanged month stands before DeleteChildren, so setting the same month again
  // keeps the pictures already loaded.
  if (Value == FMonth) return;
  RecordUndoInteger(ckProperty, QStringLiteral("Month"), FMonth);
  DeleteChildren();
  FMonth = Value;
  Relayout();
}

void TdtpTextNewBaseShape::SetYear(uint16_t Value) {
  // A value of 0 stands for this year and is replaced before the comparison. As with the month,
  // the children are dropped only for a real change.
  Value = ValidYear(Value);
  if (Value == FYear) return;
  RecordUndoInteger(ckProperty, QStringLiteral("Year"), FYear);
  DeleteChildren();
  FYear = Value;
  Relayout();
}

void TdtpTextNewBaseShape::SetFrameUseOutline(bool Value) {
  if (!Change(FFrameUseOutline, Value, QStringLiteral("FrameUseOutline"))) return;
  UpdateRenderBackground();
  Refresh();
  Changed();
}

void TdtpTextNewBaseShape::SetFrameOutlineColor(TColor Value) {
  if (!Change(FFrameOutlineColor, Value, QStringLiteral("FrameOutlineColor"))) return;
  UpdateRenderBackground();
  Refresh();
  Changed();
}

void TdtpTextNewBaseShape::SetFrameOutlineWidth(float Value) {
  // Change refuses such values too, but SetCurb below runs before it and must not receive one.
  if (!std::isfinite(Value)) return;
  // The lines are drawn centred on the cell edges: half of them lies outside the box.
  SetCurb(std::max(Value * 0.5f, 0.1f));
  if (!Change(FFrameOutlineWidth, Value, QStringLiteral("FrameOutlineWidth"))) return;
  // Half the width, but at least 0.1: a line of 0.5 gives 0.25 and a line of 0.1 gives 0.1.
  SetCurb(std::max(FFrameOutlineWidth * 0.5f, 0.1f));
  Refresh();
  Changed();
}

void TdtpTextNewBaseShape::SetFrameStyle(int32_t Value) {
  if (!ChangeInteger(FFrameStyle, Value, QStringLiteral("FrameStyle"))) return;
  Refresh();
  Changed();
}

void TdtpTextNewBaseShape::SetAlignment(uint8_t Value) {
  // The box is not moved here; the new alignment counts from the next layout on. That lets
  // TPaperFormatPanel set 0 for a resize and put the old value back without shifting the calendar.
  if (ChangeInteger(FAlignment, Value, QStringLiteral("Alignment"))) InvalidateCaches();
}

void TdtpTextNewBaseShape::SetVertAlign(uint8_t Value) {
  if (!ChangeInteger(FVertAlign, Value, QStringLiteral("VertAlign"))) return;
  InvalidateCaches();
  Changed();
}

void TdtpTextNewBaseShape::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  RecordUndoBoolean(ckProperty, QStringLiteral("AutoSize"), FAutoSize);
  Invalidate();
  FAutoSize = Value;
  // Switching on fits the box to the cells at once; switching off leaves it as it stands.
  if (FAutoSize) Relayout();
}

void TdtpTextNewBaseShape::SetModifiedHoliday(bool Value) {
  Change(FModifiedHoliday, Value, QStringLiteral("ModifiedHoliday"));
}

void TdtpTextNewBaseShape::SetCharacterSpacing(float Value) {
  if (Change(FCharacterSpacing, Value, QStringLiteral("CharacterSpacing"))) Relayout();
}

void TdtpTextNewBaseShape::SetWordSpacing(float Value) {
  if (Change(FWordSpacing, Value, QStringLiteral("WordSpacing"))) Relayout();
}

void TdtpTextNewBaseShape::SetUseKerning(bool Value) {
  if (Change(FUseKerning, Value, QStringLiteral("UseKerning"))) Relayout();
}

// The layout sizes are set by the calendars while they paint: no undo records.
void TdtpTextNewBaseShape::SetListWidth(float Value) {
  // The test for an unchanged value is what ends the cycle: painting sets the size, Relayout asks
  // for another paint, and that one sets the same size and stops here.
  if (Value == FListWidth || !std::isfinite(Value)) return;
  FListWidth = Value;
  Relayout();
}

void TdtpTextNewBaseShape::SetNumRows(int32_t Value) {
  if (Value == FNumRows) return;
  FNumRows = Value;
  Relayout();
}

void TdtpTextNewBaseShape::SetNumCols(int32_t Value) {
  if (Value == FNumCols) return;
  FNumCols = Value;
  Relayout();
}

void TdtpTextNewBaseShape::SetPropertyByName(const QString &Name, const QString &Value) {
  // The base class sees each name first, and a name known here then goes to its setter. It is thus
  // recorded, clamped and laid out like any other change.
  TdtpEffectShape::SetPropertyByName(Name, Value);
  auto is = [&Name](const QString &P) { return SameName(Name, P); };
  if (is(QStringLiteral("FrameStyle"))) SetFrameStyle(TextToInt(Value));
  if (is(QStringLiteral("Alignment"))) SetAlignment(uint8_t(TextToInt(Value)));
  if (is(QStringLiteral("VertAlign"))) SetVertAlign(uint8_t(TextToInt(Value)));
  // The number is clamped as an int before it is narrowed: 258 becomes 7, where a plain cast to
  // uint8_t would make it 2.
  if (is(QStringLiteral("FirstDayOfWeekByte"))) SetFirstDayOfWeekByte(ValidFirstDayOfWeek(TextToInt(Value)));
  if (is(QStringLiteral("Day"))) SetDay(uint16_t(TextToInt(Value)));
  if (is(QStringLiteral("Month"))) SetMonth(ValidMonth(TextToInt(Value)));
  // Clamped before narrowing as well: 70000 becomes 9999 instead of wrapping round to 4464.
  if (is(QStringLiteral("Year"))) SetYear(ValidYear(TextToInt(Value)));
  if (is(QStringLiteral("FrameOutlineColor"))) SetFrameOutlineColor(ToColor(Value));
  // The names are built from the same helpers that the font setters record under, so the two
  // cannot drift apart.
  for (int i = 0; i < CalendarFontSetCount; ++i) {
    const auto set = TCalendarFontSet(i);
    if (is(ColorOf(set))) SetFontSetColor(set, ToColor(Value));
    if (is(HeightOf(set))) SetFontSetHeight(set, float(TextToFloat(Value)));
    if (is(StyleOf(set))) SetFontSetStyle(set, TextToFontStyles(Value));
    if (is(NameOf(set))) SetFontSetName(set, Value);
  }
  for (int i = 0; i < 4; ++i)
    if (is(DayColorName[i])) SetDayColor(TCalendarDayColor(i), ToColor(Value));
  if (is(QStringLiteral("FrameOutlineWidth"))) SetFrameOutlineWidth(float(TextToFloat(Value)));
  if (is(QStringLiteral("WordSpacing"))) SetWordSpacing(float(TextToFloat(Value)));
  if (is(QStringLiteral("CharacterSpacing"))) SetCharacterSpacing(float(TextToFloat(Value)));
  if (is(QStringLiteral("CellWidth"))) SetCellWidth(float(TextToFloat(Value)));
  if (is(QStringLiteral("CellHeight"))) SetCellHeight(float(TextToFloat(Value)));
  if (is(QStringLiteral("FrameUseOutline"))) SetFrameUseOutline(TextToBool(Value));
  if (is(QStringLiteral("AutoSize"))) SetAutoSize(TextToBool(Value));
  if (is(QStringLiteral("ModifiedHoliday"))) SetModifiedHoliday(TextToBool(Value));
  if (is(QStringLiteral("UseKerning"))) SetUseKerning(TextToBool(Value));
  if (is(QStringLiteral("ShowOptions"))) SetShowOptions(ParseShowOptions(Value));
}

bool TdtpTextNewBaseShape::FindShapeAt(TPoint P, TdtpShape *&Shape) {
  if (!TdtpEffectShape::FindShapeAt(P, Shape)) return false;
  Shape = this; // pictures and grid lines are never picked on their own
  return true;
}

// ---- fonts and texts ----------------------------------------------------------------------

TdtpFont *TdtpTextNewBaseShape::AcquireSetFont(TCalendarFontSet Set) {
  TdtpShapeDocument *doc = Document();
  TdtpFontManager *fonts = doc ? doc->GetFontManager() : nullptr;
  // Without a document or a font manager there is no font, and the text methods then measure 0 and
  // draw nothing.
  if (!fonts) return nullptr;
  // The shape holds one font at a time in FFont, and asking for another set passes the former one
  // to the manager. Finish with a returned font before asking for the next.
  FFont = fonts->AcquireFont(FFonts[Set].Name, FFonts[Set].Style, FFont);
  return FFont;
}

void TdtpTextNewBaseShape::ReleaseFont() {
  TdtpShapeDocument *doc = Document();
  // Released under the font's own name and style, because those of the font set may have changed
  // since it was acquired.
  if (TdtpFontManager *fonts = doc ? doc->GetFontManager() : nullptr)
    if (FFont) fonts->ReleaseFont(FFont->FName, FFont->FStyle);
  // A shape put back later acquires its font afresh, so a purged font is never used.
  FFont = nullptr;
}

void TdtpTextNewBaseShape::SetDocument(TdtpShapeDocument *Value) {
  // The font belongs to the manager of the document it came from.
  if (Value != Document() && FFont) ReleaseFont();
  // The release has to come before this call: ReleaseFont finds the manager through Document(),
  // which refers to the former document only until here.
  TdtpEffectShape::SetDocument(Value);
  Relayout();
}

void TdtpTextNewBaseShape::Loaded() {
  TdtpEffectShape::Loaded();
  Relayout();
}

void TdtpTextNewBaseShape::SetFirstDayOfWeek(TDayOfWeek Value) {
  // Both forms are compared because SetFirstDayOfWeekByte and LoadFromXml change only the byte and
  // leave FFirstDayOfWeek behind.
  if (Value == FFirstDayOfWeek && FFirstDayOfWeekByte == DayOfWeekToByte(Value)) return;
  FFirstDayOfWeek = Value;
  SetFirstDayOfWeekByte(DayOfWeekToByte(Value));
  Refresh();
}

int TdtpTextNewBaseShape::LeadingDays() const { return ::LeadingDays(FYear, FMonth, FFirstDayOfWeekByte); }

void TdtpTextNewBaseShape::Removing() {
  TdtpEffectShape::Removing();
  ReleaseFont();
}

void TdtpTextNewBaseShape::SetupRenderer(TdtpFontRenderer &Renderer, TCalendarFontSet Set) const {
  // Measuring, ascent and drawing share these settings, so that a text aligned by its measured
  // width is drawn with that width.
  Renderer.Size = FFonts[Set].Height;
  Renderer.TightEnds = true;
  Renderer.CharacterSpacing = FCharacterSpacing;
  Renderer.WordSpacing = FWordSpacing;
  Renderer.UseKerning = FUseKerning;
}

double TdtpTextNewBaseShape::MeasureText(TCalendarFontSet Set, const QString &Text) {
  TdtpFont *font = AcquireSetFont(Set);
  // A width of 0 can therefore mean that no font was to be had, not only that the text is empty.
  if (!font) return 0;
  TdtpFontRenderer renderer(font);
  SetupRenderer(renderer, Set);
  double w = 0, h = 0;
  renderer.MeasureText(Text, w, h);
  return w;
}

void TdtpTextNewBaseShape::DrawText(TBitmap32 &Bitmap, TCalendarFontSet Set, const QString &Text, double X, double Y,
                                    TColor Color) {
  if (Text.isEmpty()) return;
  TdtpFont *font = AcquireSetFont(Set);
  if (!font) return;
  // The recorder gets the position in the shape's own coordinates, before the transform, and only
  // for texts that have a font.
  if (TextRecorder) TextRecorder(TCalendarText{Set, Text, X, Y, Color});
  TdtpFontRenderer renderer(font);
  SetupRenderer(renderer, Set);
  // The polygon is a member used again for each text, so the former glyphs must go first.
  FGlyphPolygon.Clear();
  // The start point is transformed here, while the glyph outlines get the render matrix in
  // RenderText.
  const TFloatPoint origin = TransformPoint(TFloatPoint{float(X), float(Y)});
  renderer.RenderText(Text, FGlyphPolygon, origin.X, origin.Y, RenderTransform().Matrix.A);
  FGlyphPolygon.SetFillMode(1);
  const TColor32 fill = WinColorToColor32(Color);
  FGlyphPolygon.Draw(Bitmap, fill, fill, 0, false, true, true);
}

double TdtpTextNewBaseShape::FontAscent(TCalendarFontSet Set) {
  TdtpFont *font = AcquireSetFont(Set);
  if (!font) return 0;
  TdtpFontRenderer renderer(font);
  SetupRenderer(renderer, Set);
  return renderer.GetAscent();
}

QString TdtpTextNewBaseShape::NameAt(const QStringList &Names, int Index) {
  // An index outside the list gives an empty text, so a short list of names leaves a gap instead
  // of failing.
  return Index >= 0 && Index < Names.size() ? Names[Index] : QString();
}

void TdtpTextNewBaseShape::PaintTitle(TBitmap32 &Bitmap, const TCalendarData &Data) {
  // Months count from 1, the list from 0.
  QString text = NameAt(Data.MonthName, FMonth - 1);
  if (HasOption(coYear)) text += QLatin1Char(' ') + QString::number(FYear);
  const double w = MeasureText(cfMonth, text);
  double x = 0;
  // Follows the same numbers as the box in AutoSizeLayout: 1 puts the title at the right edge, 2
  // in the middle, anything else at the left.
  if (FAlignment == 1) x = DocWidth() - w;
  else if (FAlignment == 2) x = DocWidth() / 2 - w / 2;
  const float h = GetFontMonthHeight();
  // For a font height of 12 the text's Y is 12 + 1 - 4 = 9.
  DrawText(Bitmap, cfMonth, text, x, h + 1 - h / 3, GetFontMonthColor());
}

TColor TdtpTextNewBaseShape::DayColorOf(const TCalendarData &Data, int Year, int Month, int Day) const {
  // Days of a neighbouring month get the one colour for them, even on a Sunday or a holiday.
  if (Month != FMonth) return GetFontOthColor();
  const QDate date(Year, Month, Day);
  TColor color = GetFontColor();
  const int weekday = DayOfWeekNumber(date);
  // Sunday is 1 and Saturday 7. The later tests win: a holiday that falls on a Sunday takes the
  // holiday colour when both options are on.
  if (HasOption(coSundays) && weekday == 1) color = GetFontSunColor();
  if (HasOption(coSaturdays) && weekday == 7) color = GetFontSatColor();
  if (HasOption(coHolidays) && Data.FindHoliday(date)) color = GetFontHolColor();
  return color;
}

// ---- derived children ---------------------------------------------------------------------

namespace {

// Undo stays suspended and the calendar's own records are dropped while the children follow;
// children made anew from the date leave an unmodified document unmodified.
class TDerivedChildrenGuard {
public:
  TDerivedChildrenGuard(TdtpShape &Shape, int &Depth) : FShape(Shape), FDepth(Depth) {
    FShape.SuspendUndo();
    // A counter rather than a flag, so that an inner guard ending does not switch the records on
    // again for an outer one.
    ++FDepth;
    // Remembered so that the destructor clears only a mark set during the guard; a document with
    // earlier changes stays modified.
    FUnmodified = FShape.Document() && !FShape.Document()->IsModified();
  }
  ~TDerivedChildrenGuard() {
    --FDepth;
    FShape.ResumeUndo();
    if (FUnmodified && FShape.Document() && FShape.Document()->IsModified()) FShape.Document()->SetModified(false);
  }
  // A copy would resume undo and lower the depth a second time.
  TDerivedChildrenGuard(const TDerivedChildrenGuard &) = delete;
  TDerivedChildrenGuard &operator=(const TDerivedChildrenGuard &) = delete;

private:
  TdtpShape &FShape;
  int &FDepth;
  bool FUnmodified;
};

TdtpBitmapShape *AsPicture(TdtpShape *Shape, const QString &Name) {
  // Both the name and the class must fit; the class check is what makes the static_cast below
  // valid.
  if (!Shape || Shape->Name() != Name || !Shape->InheritsFrom(TdtpBitmapShape::StaticClass())) return nullptr;
  return static_cast<TdtpBitmapShape *>(Shape);
}

} // namespace

void TdtpTextNewBaseShape::RecordUndoText(uint8_t Kind, const QString &Name, const QString &OldValue) {
  // The depth is raised by TDerivedChildrenGuard, so changes that follow from updating the
  // children leave no record.
  if (FDerivedDepth > 0) return;
  TdtpEffectShape::RecordUndoText(Kind, Name, OldValue);
}

void TdtpTextNewBaseShape::Render(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device) {
  {
    // The children are settled before anything is drawn, so a cache being made for this
    // render stays valid although a changed child marked it stale; not so when the calendar
    // itself took another size.
    const float cacheDpm = FCacheDPM;
    const TFloatRect box = GetDocRect();
    // The guard ends with this block, so undo is running again and the modified flag is settled
    // before the base class paints.
    TDerivedChildrenGuard guard(*this, FDerivedDepth);
    UpdateDerivedChildren();
    if (GetDocRect() == box) FCacheDPM = cacheDpm;
  }
  TdtpEffectShape::Render(Bitmap, R, Device);
}

int TdtpTextNewBaseShape::PictureCount(const QString &Name) const {
  int n = 0;
  for (int i = 0; i < GetShapeCount(); ++i)
    if (AsPicture(GetShapes(i), Name)) ++n;
  return n;
}

void TdtpTextNewBaseShape::HidePictures(const QString &Name) {
  for (int i = GetShapeCount() - 1; i >= 0; --i)
    if (TdtpBitmapShape *p = AsPicture(GetShapes(i), Name)) {
      // The picture stays a child, only hidden and emptied, so UpdateHolidayPictures can find it
      // by name and use it again.
      p->SetVisible(false);
      p->Image()->Clear();
    }
}

TFloatRect TdtpTextNewBaseShape::AsFiled(const TFloatRect &Box) {
  // Writes the number as XML text and reads it back, which gives it the rounding of a saved file.
  // A freshly computed box can then match the box of a child that was loaded.
  auto filed = [](float V) {
    double d = V;
    XmlStringToFloat(XmlFloatToString(V), d);
    return float(d);
  };
  return TFloatRect{filed(Box.Left), filed(Box.Top), filed(Box.Right), filed(Box.Bottom)};
}

void TdtpTextNewBaseShape::PlaceDerivedChild(TdtpShape &Child, const TFloatRect &Box) {
  const TFloatRect box = AsFiled(Box);
  // A size read back from a file is rounded too.
  const TFloatRect now = Child.GetDocRect();
  // A child already in place is left alone, so repeated paints do not keep changing it.
  if (!NearlyEqual(now.Left, box.Left) || !NearlyEqual(now.Top, box.Top) || !NearlyEqual(now.Right, box.Right) ||
      !NearlyEqual(now.Bottom, box.Bottom))
    Child.SetDocRect(box);
}

void TdtpTextNewBaseShape::UpdateHolidayPictures(const QString &Name, const THoliday &Holiday, TFloatRect Box,
                                                 float StepX, bool MayCreate) {
  const QString &file = Holiday.Plik;
  // Three cases follow from this: an empty name hides and clears the pictures, an existing file is
  // shown, and a name whose file is missing leaves the picture as it was but still places it.
  const bool exists = !file.isEmpty() && QFileInfo(file).isFile();
  bool found = false;
  for (int i = 0; i < GetShapeCount(); ++i) {
    TdtpBitmapShape *picture = AsPicture(GetShapes(i), Name);
    if (!picture) continue;
    found = true;
    if (file.isEmpty()) {
      picture->SetVisible(false);
      picture->Image()->Clear();
    } else if (exists) {
      picture->SetVisible(true);
      // The name is compared first, so the file is not loaded again at each paint.
      if (file != picture->Image()->Filename) try {
          picture->Image()->LoadFromFile(file, 300, 200, 200);
        } catch (const Exception &) {
          // A picture that cannot be read keeps what it showed.
        }
    }
    // After a new file was loaded, which gives the picture its own size.
    PlaceDerivedChild(*picture, Box);
    // Several pictures of one name stand side by side, each StepX further on. Box is passed by
    // value, so the caller's box does not move.
    Box.Left += StepX;
    Box.Right += StepX;
  }
  // A new picture is made only when no child has this name, the file exists and the caller allows
  // it.
  if (found || !exists || !MayCreate) return;
  // Owned here until AddShape takes it; when loading fails, the return below frees it and no child
  // is added.
  auto picture = std::make_unique<TdtpBitmapShape>();
  picture->SetName(Name);
  try {
    picture->Image()->LoadFromFile(file, 300, 200, 200);
  } catch (const Exception &) {
    return;
  }
  // Uses the filed form of the box, so the next pass through PlaceDerivedChild finds nothing to
  // move.
  picture->SetDocRect(AsFiled(Box));
  AddShape(std::move(picture));
}

// ---- editing in place ---------------------------------------------------------------------

TFloatRect TdtpTextNewBaseShape::HitCell(int X, int Y) const {
  const TFloatRect none{0, 0, 0, 0};
  // Cells can be picked only while editing; the zero box means no cell.
  if (!IsEditing()) return none;
  const TFloatPoint p = ScreenToShape(TFloatPoint{float(X), float(Y)});
  // Week numbers push the day cells one column to the right, and a title takes the first row out
  // of the search.
  const int wk = HasOption(coWeekNumbers) ? 1 : 0, t = HasOption(coTitle) ? 1 : 0;
  for (int c = 0; c <= FNumCols; ++c)
    for (int r = t; r <= FNumRows - 2; ++r) {
      // The rows start half a cell down. With cells of 10 x 8, week numbers on, column 0 and row
      // 1, the cell begins at left 10 and top 12.
      const float left = (c + wk) * FCellWidth, top = r * FCellHeight + FCellHeight / 2;
      const TFloatRect cell{left, top, left + FCellWidth, top + FCellHeight};
      if (PtInFloatRect(cell, p)) return cell;
    }
  return none;
}

void TdtpTextNewBaseShape::SetHoverCell(const TFloatRect &Value) {
  // Moving the mouse inside one cell repaints nothing.
  if (Value == FHoverCell) return;
  FHoverCell = Value;
  Invalidate();
  Changed();
}

void TdtpTextNewBaseShape::MouseMove(const TdtpMouseData &Mouse) {
  if (!IsEditing()) return;
  if (PtInShape(TPoint{Mouse.X, Mouse.Y})) {
    // A point of the shape outside the cells gives the zero box, which takes the frame away.
    SetHoverCell(HitCell(Mouse.X, Mouse.Y));
  } else if (TdtpPageDocument *page = Document() ? Document()->PageDocument() : nullptr) {
    page->SetScreenCursor(0);
  }
}

void TdtpTextNewBaseShape::PaintHandles(QPainter &Canvas) {
  // During editing the frame round the hovered cell takes the place of the usual handles.
  if (!IsEditing()) {
    TdtpEffectShape::PaintHandles(Canvas);
    return;
  }
  const TFloatRect &c = FHoverCell;
  if (c == TFloatRect{0, 0, 0, 0}) return;
  float left = c.Left, right = c.Right;
  // A mirrored calendar has its cells counted from the other side: in a width of 100, a left edge
  // at 10 becomes 90.
  if (Mirrored()) {
    left = DocWidth() - left;
    right = DocWidth() - right;
  }
  // The first corner is repeated at the end, because a polyline does not close itself.
  const TFloatPoint corners[5] = {{left, c.Top}, {right, c.Top}, {right, c.Bottom}, {left, c.Bottom}, {left, c.Top}};
  QPolygonF line;
  for (const TFloatPoint &p : corners) {
    const TFloatPoint s = ShapeToScreen(p);
    line << QPointF(s.X, s.Y);
  }
  Canvas.save();
  Canvas.setPen(QPen(QColor(166, 202, 240), 4, Qt::DashLine));
  Canvas.setBrush(Qt::NoBrush);
  Canvas.drawPolyline(line);
  Canvas.restore();
}

// ---- XML ----------------------------------------------------------------------------------

void TdtpTextNewBaseShape::SaveToXml(TXmlNode *Node) {
  TdtpEffectShape::SaveToXml(Node);
  if (!Node) return;
  // The heights are written to the shape's own node, while names, colours and styles go into
  // "Font".
  for (int i = 0; i < CalendarFontSetCount; ++i)
    Node->WriteFloat(HeightOf(TCalendarFontSet(i)), FFonts[i].Height);
  Node->WriteBool(QStringLiteral("AutoSize"), FAutoSize);
  Node->WriteBool(QStringLiteral("ModifiedHoliday"), FModifiedHoliday);
  Node->WriteInteger(QStringLiteral("Alignment"), FAlignment);
  Node->WriteInteger(QStringLiteral("VertAlign"), FVertAlign);
  Node->WriteFloat(QStringLiteral("FrameOutlineWidth"), FFrameOutlineWidth);
  Node->WriteColor(QStringLiteral("FrameOutlineColor"), FFrameOutlineColor);
  Node->WriteBool(QStringLiteral("FrameUseOutline"), FFrameUseOutline);
  Node->WriteInteger(QStringLiteral("FrameStyle"), FFrameStyle);

  TXmlNode *font = Node->NodeNew(QStringLiteral("Font"));
  auto nameAndColor = [&](int i) {
    font->WriteString(XmlPrefix[i] + QStringLiteral("Name"), FFonts[i].Name);
    font->WriteColor(XmlPrefix[i] + QStringLiteral("Color"), FFonts[i].Color);
  };
  auto styles = [&](int i) {
    for (int b = 0; b < 4; ++b)
      font->WriteBool(XmlPrefix[i] + QLatin1String(StyleXml[b]), FFonts[i].Style & StyleBits[b]);
  };
  // Sets the order of the elements in the file: weeks and events have their names and colours
  // before their styles. LoadFromXml looks elements up by name and does not depend on it.
  for (int i : {cfGeneral, cfMonth, cfDays}) {
    nameAndColor(i);
    styles(i);
  }
  nameAndColor(cfWeeks);
  nameAndColor(cfEvent);
  styles(cfWeeks);
  styles(cfEvent);
  for (int i = 0; i < 4; ++i)
    font->WriteColor(DayColorXml[i], FDayColors[i]);

  Node->WriteInteger(QStringLiteral("FirstDayOfWeekByte"), FFirstDayOfWeekByte);
  TXmlNode *options = Node->NodeNew(QStringLiteral("ShowOpt"));
  // Options that are off are written too, as false.
  for (const TOptionElement &o : OptionElements)
    options->WriteBool(QLatin1String(o.Name), FShowOptions & o.Flag);
  Node->WriteFloat(QStringLiteral("CharacterSpacing"), FCharacterSpacing);
  Node->WriteFloat(QStringLiteral("CellWidth"), FCellWidth);
  Node->WriteFloat(QStringLiteral("CellHeight"), FCellHeight);
  Node->WriteInteger(QStringLiteral("Day"), FDay);
  Node->WriteInteger(QStringLiteral("Month"), FMonth);
  Node->WriteInteger(QStringLiteral("Year"), FYear);
  Node->WriteFloat(QStringLiteral("WordSpacing"), FWordSpacing);
  Node->WriteBool(QStringLiteral("UseKerning"), FUseKerning);
  Node->WriteInteger(QStringLiteral("NumRows"), FNumRows);
  Node->WriteInteger(QStringLiteral("NumCols"), FNumCols);
}

void TdtpTextNewBaseShape::LoadFromXml(TXmlNode *Node) {
  // The fields are then set directly, not through the setters, so loading leaves no undo records
  // and does not lay out after each value.
  TdtpEffectShape::LoadFromXml(Node);
  if (!Node) return;
  auto readFloat = [Node](const QString &Name, float Default) {
    const double v = Node->ReadFloat(Name, Default);
    // NaN and infinity in a file are replaced by the default, since the layout multiplies these
    // numbers into the box.
    return std::isfinite(v) ? float(v) : Default;
  };
  for (int i = 0; i < CalendarFontSetCount; ++i)
    FFonts[i].Height = readFloat(HeightOf(TCalendarFontSet(i)), 0);
  FAutoSize = Node->ReadBool(u"AutoSize", false);
  FModifiedHoliday = Node->ReadBool(u"ModifiedHoliday", false);
  FAlignment = uint8_t(Node->ReadInteger(u"Alignment", 0));
  FVertAlign = uint8_t(Node->ReadInteger(u"VertAlign", 0));
  FFrameOutlineWidth = readFloat(QStringLiteral("FrameOutlineWidth"), 0.5f);
  FFrameOutlineColor = Node->ReadColor(u"FrameOutlineColor", TColor(0));
  FFrameUseOutline = Node->ReadBool(u"FrameUseOutline", false);
  FFrameStyle = Node->ReadInteger(u"FrameStyle", 2);

  if (const TXmlNode *font = Node->NodeByName(u"Font")) {
    for (int i = 0; i < CalendarFontSetCount; ++i) {
      FFonts[i].Name = font->ReadString(XmlPrefix[i] + QStringLiteral("Name"));
      FFonts[i].Color = font->ReadColor(XmlPrefix[i] + QStringLiteral("Color"), TColor(0));
      // The style is built up by adding bits, so it has to start empty.
      FFonts[i].Style = 0;
      for (int b = 0; b < 4; ++b)
        if (font->ReadBool(XmlPrefix[i] + QLatin1String(StyleXml[b]), false)) FFonts[i].Style |= StyleBits[b];
    }
    for (int i = 0; i < 4; ++i)
      FDayColors[i] = font->ReadColor(DayColorXml[i], TColor(0));
  } else {
    // Without a "Font" element every set becomes plain Arial and all colours 0, rather than
    // keeping what the shape had before.
    for (auto &f : FFonts) {
      f.Name = QStringLiteral("Arial");
      f.Color = TColor(0);
      f.Style = 0;
    }
    for (auto &c : FDayColors)
      c = TColor(0);
  }

  // A file without this value gets 1, whereas a newly made calendar starts with 2.
  FFirstDayOfWeekByte = ValidFirstDayOfWeek(Node->ReadInteger(u"FirstDayOfWeekByte", 1));
  if (const TXmlNode *options = Node->NodeByName(u"ShowOpt")) {
    // Once the element exists it replaces all options, and one missing from it counts as off.
    // Without the element the shape keeps the options it has.
    FShowOptions = 0;
    for (const TOptionElement &o : OptionElements)
      if (options->ReadBool(QString::fromLatin1(o.Name), false)) FShowOptions |= o.Flag;
  }
  FCharacterSpacing = readFloat(QStringLiteral("CharacterSpacing"), 0);
  FCellWidth = readFloat(QStringLiteral("CellWidth"), 0);
  FCellHeight = readFloat(QStringLiteral("CellHeight"), 0);
  FDay = uint16_t(Node->ReadInteger(u"Day", 0));
  // Missing values are read as 0, which makes the month January and the year the present one.
  FMonth = ValidMonth(Node->ReadInteger(u"Month", 0));
  FYear = ValidYear(Node->ReadInteger(u"Year", 0));
  FWordSpacing = readFloat(QStringLiteral("WordSpacing"), 0);
  FUseKerning = Node->ReadBool(u"UseKerning", false);
  // The counts are filed because AutoSizeLayout needs them below, before any paint could set them.
  FNumRows = Node->ReadInteger(u"NumRows", 8);
  FNumCols = Node->ReadInteger(u"NumCols", 8);
  // The edge colour is not read above but worked out from the frame and font colours, so it comes
  // after them. Relayout is last because it needs every size and option in place.
  UpdateRenderBackground();
  Relayout();
}

void RegisterTextNewBaseShapeClasses() { ShapeRegistryAdd(TdtpTextNewBaseShape::StaticClass()); }
