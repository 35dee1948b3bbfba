/*
 * Lays one month out as cells counted in reading order; Paint draws numbers and texts from that
 * list, and UpdateDerivedChildren places the holiday pictures from the same list. Relayout must
 * run first, since it fixes the row count from the lead, the days and the options, and the week
 * numbers and grid lines read that count back. Grid lines are named child lines that are looked up
 * and adjusted, and made only when the name is not found. Editing goes to a registered opener, and
 * the offsets of numbers and texts are stored behind the base values and the calendar data.
 */
#include "calendar/calendarshape.h"

#include "engine/shapes/lineshape.h"
#include "engine/shapes/shapedocument.h"
#include "platform/xml/xmlnode.h"

#include <cmath>

ORV_DEFINE_SHAPE_CLASS(TdtpCalendarShape, TdtpTextNewBaseShape)

namespace {

// A function-local static is built on the first call, so an opener can be registered during static
// initialisation without depending on the order in which source files are initialised.
TCalendarEditorOpener &EditorOpener() {
  static TCalendarEditorOpener opener;
  return opener;
}

} // namespace

void SetCalendarEditorOpener(TCalendarEditorOpener Opener) { EditorOpener() = std::move(Opener); }

// The row count of 8 is a start value that Relayout replaces at the end. Virtual calls made from
// here run this class's versions, not those of a class derived from it.
TdtpCalendarShape::TdtpCalendarShape() {
  SetPreserveAspect(false);
  FNumCols = 8;
  FNumRows = 8;
  SetFirstDayOfWeek(FirstDayOfWeekFromLocale());
  SetForceCached(false);
  Relayout();
}

void TdtpCalendarShape::SetFirstDayOfWeek(TDayOfWeek Value) {
  // Both the weekday and its stored byte must agree before the call is dropped; a byte out of step
  // still reaches the base and is reported.
  if (Value == FFirstDayOfWeek && FFirstDayOfWeekByte == DayOfWeekToByte(Value)) return;
  TdtpTextNewBaseShape::SetFirstDayOfWeek(Value);
  Changed();
}

void TdtpCalendarShape::UpdateDayColor(TBitmap32 *Target, int Year, int Month, int Day) {
  (void)Target;
  FDayColor = DayColorOf(FData, Year, Month, Day);
}

void TdtpCalendarShape::SetOffsetDay(TFloatPoint Value) {
  if (Value.X == FOffsetDay.X && Value.Y == FOffsetDay.Y) return;
  FOffsetDay = Value;
  Refresh();
  Changed();
}

void TdtpCalendarShape::SetOffsetHol(TFloatPoint Value) {
  if (Value.X == FOffsetHol.X && Value.Y == FOffsetHol.Y) return;
  FOffsetHol = Value;
  Refresh();
  Changed();
}

// Lead plus days, rounded up to whole weeks: a lead of 5 and 31 days make 36, and (36 + 6) / 7
// gives 6 rows. A lead of 7 or more counts as none, as in Cells, or a blank first week would
// appear.
int TdtpCalendarShape::WeekRows() const {
  const int lead = LeadingDays();
  const int n = (lead < 7 ? lead : 0) + DaysInMonth(FYear, FMonth);
  return (n + 6) / 7;
}

void TdtpCalendarShape::Relayout() {
  // The rows are known before the paint, which therefore never changes the layout.
  FLeadCount = uint16_t(LeadingDays());
  // Title and texts add one row each, so 5 weeks with both give 7. Paint and UpdateGridLines take
  // the same extras off again; a new kind of row has to be added in all three places.
  FNumRows = WeekRows() + (HasOption(coTitle) ? 1 : 0) + (HasTexts() ? 1 : 0);
  AcquireGeneralFont();
  TdtpTextNewBaseShape::Relayout();
}

void TdtpCalendarShape::BeginEdit() {
  const TCalendarEditorOpener &opener = EditorOpener();
  if (OnEdit || !opener) {
    TdtpTextNewBaseShape::BeginEdit();
    return;
  }
  // Fetched before the editor runs: after the opener returns, only the document is used and
  // nothing of this shape is read.
  TdtpShapeDocument *doc = Document();
  opener(*this);
  if (TdtpEditDocument *edit = doc ? doc->EditDocument() : nullptr) {
    edit->EndShapeEdit(false);
    // The dialog took the button's release: the document must not go on dragging.
    edit->ResetMouseState();
  }
}

// ---- layout -------------------------------------------------------------------------------

std::vector<TdtpCalendarShape::TCell> TdtpCalendarShape::Cells() const {
  std::vector<TCell> cells;
  const float w = FCellWidth, h = FCellHeight;
  const int wk = HasOption(coWeekNumbers) ? 1 : 0, t = HasOption(coTitle) ? 1 : 0;
  const bool trailing = HasOption(coTrailing);
  int n = 0;
  // Counts a day even when it is not drawn, so that hidden days of other months still push the
  // following ones into their right column and row. X is the middle of the column; Y starts one
  // row down, below the weekday names and the title.
  auto add = [&](int Year, int Month, int Day, bool Drawn) {
    if (Drawn) cells.push_back(TCell{(n % 7 + wk) * w + w / 2, (n / 7 + 1 + t) * h, Year, Month, Day});
    ++n;
  };
  const int lead = LeadingDays();
  int py = FYear, pm = FMonth;
  PrevMonth(py, pm);
  // The tail of the previous month: with a lead of 5 after a month of 31 days, d runs from 27 to
  // 31.
  if (lead < 7)
    for (int d = DaysInMonth(py, pm) - lead + 1; d <= DaysInMonth(py, pm); ++d)
      add(py, pm, d, trailing);
  for (int d = 1; d <= DaysInMonth(FYear, FMonth); ++d)
    add(FYear, FMonth, d, true);
  int ny = FYear, nm = FMonth;
  NextMonth(ny, nm);
  // Fills up the last week: with n at 36 the next multiple of 7 is 42, so 6 days of the next month
  // follow; with n at 35 there are none.
  const int rest = (n + 6) / 7 * 7 - n;
  for (int d = 1; d <= rest; ++d)
    add(ny, nm, d, trailing);
  return cells;
}

// ---- painting -----------------------------------------------------------------------------

void TdtpCalendarShape::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  const float w = FCellWidth, h = FCellHeight;
  const int t = HasOption(coTitle) ? 1 : 0;
  if (t) PaintTitle(Bitmap, FData);

  const QStringList &names = HasOption(coLongName) ? FData.DayName : FData.DayShortName;
  const float dh = GetFontDaysHeight();
  for (int i = 0; i < 7; ++i) {
    // Wraps round the seven names: with a first weekday byte of 2 the columns take names 1 to 6
    // and then 0.
    const QString text = NameAt(names, (FFirstDayOfWeekByte + i - 1) % 7);
    // The names stand in the last seven columns, so with 8 columns column 0 stays free for the
    // week numbers.
    const double x = (FNumCols + i - 7) * w + w / 2 - MeasureText(cfDays, text) / 2;
    DrawText(Bitmap, cfDays, text, x, t * h + dh - dh / 3 + h / 5, GetFontDaysColor());
  }

  FLeadCount = uint16_t(LeadingDays());
  for (const TCell &cell : Cells())
    PaintDay(Bitmap, cell);

  if (HasOption(coWeekNumbers)) {
    const QDate first(FYear, FMonth, 1);
    const int rows = FNumRows - t - (HasTexts() ? 1 : 0);
    for (int r = 0; r < rows; ++r) {
      // The first of the month stands in row 0, so a date 7 * r days later stands in row r, in the
      // same column. This holds past the month's end too: with a lead of 5 and 31 days, the sixth
      // row takes day 36, which is day 5 of the next month and still in that row.
      const QString text = QString::number(WeekOfYear(first.addDays(7 * r)));
      DrawText(Bitmap, cfWeeks, text, w / 2 - MeasureText(cfWeeks, text) / 2, (r + 1 + t) * h, GetFontWeeksColor());
    }
  }
}

void TdtpCalendarShape::PaintDay(TBitmap32 &Bitmap, const TCell &Cell) {
  const float fh = GetFontHeight(), eh = GetFontEventHeight();
  const bool texts = HasTexts();
  UpdateDayColor(&Bitmap, Cell.Year, Cell.Month, Cell.Day);
  const QString number = QString::number(Cell.Day);
  DrawText(Bitmap, cfGeneral, number, Cell.X - MeasureText(cfGeneral, number) / 2 + FOffsetDay.X,
           Cell.Y + fh / 3 + FOffsetDay.Y - (texts ? eh : 0), FDayColor);

  const QDate date(Cell.Year, Cell.Month, Cell.Day);
  const THoliday *holiday = FData.FindHoliday(date);
  // Each line of an entry one event height lower, centred under the number unless a picture
  // stands left of it.
  auto lines = [&](const QString &Opis, double Picture) {
    double y = Cell.Y + fh / 3 - eh / 2;
    for (const QString &line : Opis.split(QLatin1Char('\n'))) {
      y += eh;
      const double x = Picture > 0 ? Cell.X - Picture / 2 : Cell.X - MeasureText(cfEvent, line) / 2;
      DrawText(Bitmap, cfEvent, line, x + FOffsetHol.X, y + FOffsetHol.Y, FDayColor);
    }
  };
  // A holiday displaces the name day of its date; the name day shows only without a holiday or
  // with the holiday option off.
  if (HasOption(coDaysImie) && (!holiday || !HasOption(coHolidays)))
    if (const THoliday *name = FData.FindNameDay(date)) lines(name->Opis, 0);
  if (HasOption(coHolidays) && holiday) {
    // Asks for the child picture itself, not just its path, so a day without one keeps its text
    // centred.
    const bool picture = !holiday->Plik.isEmpty() &&
                         PictureCount(CalendarPictureName(Cell.Year, Cell.Month, Cell.Day)) > 0;
    lines(holiday->Opis, picture ? 3 * eh : 0);
  }
}

// ---- derived children ---------------------------------------------------------------------

void TdtpCalendarShape::UpdateDerivedChildren() {
  for (const TCell &cell : Cells())
    UpdatePictures(cell);
  UpdateGridLines();
}

void TdtpCalendarShape::UpdatePictures(const TCell &Cell) {
  const QDate date(Cell.Year, Cell.Month, Cell.Day);
  const QString name = CalendarPictureName(Cell.Year, Cell.Month, Cell.Day);
  const THoliday *holiday = FData.FindHoliday(date);
  if (!holiday || !HasTexts()) HidePictures(name);
  if (!HasOption(coHolidays) || !holiday) return;

  const float fh = GetFontHeight(), eh = GetFontEventHeight();
  const float d = 3 * eh;
  const float top = Cell.Y + fh / 3 - eh / 2;
  // Works together with the text position in PaintDay. With an event height of 2 and X at 50, d is
  // 6, the picture spans 40 to 46 and the text starts at 47. Without text the picture is centred
  // on X.
  const float left = holiday->Opis.isEmpty() ? Cell.X - d / 2 : Cell.X - (d + d / 1.5f);
  // Pictures are made only for days of the shown month.
  UpdateHolidayPictures(name, *holiday, TFloatRect{left, top, left + d, top + d}, 0, Cell.Month == FMonth);
}

void TdtpCalendarShape::UpdateGridLines() {
  const float w = FCellWidth, h = FCellHeight;
  const int wk = HasOption(coWeekNumbers) ? 1 : 0, t = HasOption(coTitle) ? 1 : 0;
  // Evens out the text row that Relayout adds: 5 weeks without a title give k from 0 to 5, six
  // lines, whether FNumRows is 5 with e 1 or 6 with e 0.
  const int e = HasTexts() ? 0 : 1;
  const bool solid = FFrameStyle == 2;
  int i = 1;
  for (int k = t; k <= FNumRows + e - 1; ++k, ++i) {
    const float y = k * h + h / 2;
    SetGridLine(QStringLiteral("row_%1").arg(i), TFloatRect{wk * w, y, FNumCols * w, y}, solid ? 0.00001f : 0);
  }
  const float top = t * h + h / 2, bottom = (FNumRows + e - 1) * h + h / 2;
  for (int j = 0; j <= FNumCols - wk; ++j) {
    const float x = (j + wk) * w;
    SetGridLine(QStringLiteral("col_%1").arg(j), TFloatRect{x, top, x + 0.00011f, bottom}, solid ? 0.00011f : 0);
  }
}

void TdtpCalendarShape::SetGridLine(const QString &Name, const TFloatRect &Box, float LineWidth) {
  TdtpLineShape *line = nullptr;
  for (int i = 0; i < GetShapeCount() && !line; ++i)
    if (GetShapes(i)->Name() == Name) line = dynamic_cast<TdtpLineShape *>(GetShapes(i));
  // Owns a new line until AddShape takes it at the end; line only points to it. An existing child
  // leaves this empty, which is how the steps below tell the two cases apart.
  std::unique_ptr<TdtpLineShape> made;
  if (!line) {
    made = std::make_unique<TdtpLineShape>();
    line = made.get();
    line->SetUseOutline(true);
    line->SetName(Name);
  }
  line->SetVisible(FFrameUseOutline);
  line->SetUseOutline(true);
  line->SetOutlineColor(FFrameOutlineColor);
  if (line->OutlineWidth() != FFrameOutlineWidth) line->SetOutlineWidth(FFrameOutlineWidth);
  line->SetStippleSize(float(FFrameStyle));
  line->SetLineWidth(LineWidth);
  // The line runs from the box's top left to its bottom right. Set by its ends, its box is the
  // one it reads back from a file (a flat side is 1 mm), so that a line read back is unchanged.
  const TFloatRect box = AsFiled(Box);
  const TFloatPoint from{box.Left, box.Top}, to{box.Right, box.Bottom};
  auto at = [line](int I, TFloatPoint P) {
    const TFloatPoint q = line->Points(I);
    return NearlyEqual(q.X, P.X) && NearlyEqual(q.Y, P.Y);
  };
  if (made || !at(0, from) || !at(1, to)) line->SetLinePoints(from, to);
  if (!made) return;
  made->SetUseFill(false);
  AddShape(std::move(made));
}

// ---- XML ----------------------------------------------------------------------------------

void TdtpCalendarShape::SaveToXml(TXmlNode *Node) {
  TdtpTextNewBaseShape::SaveToXml(Node);
  if (!Node) return;
  FData.SaveToXml(*Node);
  Node->WriteFloat(QStringLiteral("OffsetDayX"), FOffsetDay.X);
  Node->WriteFloat(QStringLiteral("OffsetDayY"), FOffsetDay.Y);
  Node->WriteFloat(QStringLiteral("OffsetHolX"), FOffsetHol.X);
  Node->WriteFloat(QStringLiteral("OffsetHolY"), FOffsetHol.Y);
}

void TdtpCalendarShape::LoadFromXml(TXmlNode *Node) {
  TdtpTextNewBaseShape::LoadFromXml(Node);
  if (!Node) return;
  FData.LoadFromXml(*Node);
  // A missing or non-finite number becomes 0. The fields are assigned directly, so unlike the
  // setters this neither refreshes nor reports a change.
  auto read = [Node](const QString &Name) {
    const double v = Node->ReadFloat(Name, 0);
    return std::isfinite(v) ? float(v) : 0.0f;
  };
  FOffsetDay = TFloatPoint{read(QStringLiteral("OffsetDayX")), read(QStringLiteral("OffsetDayY"))};
  FOffsetHol = TFloatPoint{read(QStringLiteral("OffsetHolX")), read(QStringLiteral("OffsetHolY"))};
}
