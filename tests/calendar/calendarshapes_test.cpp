// The month grid and the day list: layouts as tables of the texts they draw, day colours,
// holiday texts and pictures, grid lines, XML, undo of a month change, cells under the mouse.

#include "calendar/calendar.h"
#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"

#include "engine/document/document.h"
#include "engine/photos/bitmapshape.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/rasterformats.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/lineshape.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/dtpfont.h"
#include "platform/xml/nativexml.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The lowest byte of a TColor is red and the third byte blue, so 0x0000FF is Red and 0xFF0000 is
// Blue, the reverse of the usual web notation.
constexpr TColor Black{0}, Grey{0x808080}, Red{0x0000FF}, Green{0x00FF00}, Blue{0xFF0000};

// A list whose texts can be measured as it measures them.
class TMeasuredList : public TdtpCalendarListShape {
public:
  using TdtpTextNewBaseShape::MeasureText;
};

// A grid that stays edited in place once the document begins editing it.
class TEditedGrid : public TdtpCalendarShape {
public:
  // Left empty on purpose: the grid's own BeginEdit runs the editor opener or the OnEdit handler,
  // and after the opener the edit has ended. Here nothing runs, so IsEditing stays true and
  // HitCell and the hover frame can be tested.
  void BeginEdit() override {}
};

// Shared setup for the calendar shapes. Add gives a shape fixed fonts, colours and names and hands
// it to Doc; Paint renders it and returns the texts it drew. Tests then pick one font set with
// OfSet and compare texts, colours and positions, so most of the layout is checked without looking
// at pixels.
class CalendarShapesTest : public ::testing::Test {
protected:
  // Painting a calendar makes line and bitmap shapes as its children, and the XML and project
  // tests read such shapes back, so their classes and the picture formats are registered along
  // with the calendar classes.
  void SetUp() override {
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterCalendarClasses();
    RegisterRasterFormats();
    RegisterLineShapeClasses();
    RegisterBitmapShapeClasses();
    RegisterBitmapResourceClasses();
    Doc.FontManager().GlyphContext().RegisterFontFile(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  }
  // The opener is global, while the one set by the editor test captures that test's local
  // variables by reference. Resetting it here keeps a later test from calling into variables that
  // no longer exist.
  void TearDown() override { SetCalendarEditorOpener(nullptr); }

  // Without an argument this makes a plain T; tests pass a shape of their own when they need a
  // derived class. The raw pointer is taken before the shape is moved into Doc, and it stays
  // usable because Doc then owns the shape.
  template <class T> T *Add(std::unique_ptr<T> Shape = std::make_unique<T>()) {
    T *s = Shape.get();
    // Each font set gets the family registered in SetUp, so that text widths don't depend on the
    // other fonts of the machine.
    for (int i = 0; i < CalendarFontSetCount; ++i)
      s->SetFontSetName(TCalendarFontSet(i), QStringLiteral("Liberation Sans"));
    // These heights return in the expected positions below: 5 is the day number's, 2 the event
    // height. For example, 5 / 3.0f - 2 is a third of the number's height less one event height.
    s->SetFontHeight(5);
    s->SetFontEventHeight(2);
    s->SetFontDaysHeight(3);
    s->SetFontMonthHeight(6);
    s->SetFontWeeksHeight(3);
    s->SetFontOthColor(Grey);
    s->SetFontSunColor(Red);
    s->SetFontHolColor(Green);
    // The byte counts from 1 for Sunday, so 2 starts the weeks on Monday.
    s->SetFirstDayOfWeekByte(2);
    s->MonthName() = QStringList{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                                 QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                                 QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                                 QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    // The list begins with Sunday whatever the first weekday is; the shape turns the order itself,
    // and a Monday grid draws Mo to Su.
    s->DayShortName() = QStringList{QStringLiteral("Su"), QStringLiteral("Mo"), QStringLiteral("Tu"),
                                    QStringLiteral("We"), QStringLiteral("Th"), QStringLiteral("Fr"),
                                    QStringLiteral("Sa")};
    Doc.AddShape(std::move(Shape));
    // The setters and AddShape may leave undo entries behind. Clearing them lets a test count only
    // what it does itself.
    Doc.ClearUndo();
    return s;
  }

  // Renders the shape at 4 pixels per millimetre and returns the texts it drew.
  static std::vector<TCalendarText> Paint(TdtpTextNewBaseShape &Shape, std::unique_ptr<TBitmap32> *Keep = nullptr) {
    std::vector<TCalendarText> texts;
    // The recorder writes into a local vector by reference, so it must be taken off again before
    // this function returns; a later paint would otherwise write into a dead vector.
    Shape.TextRecorder = [&texts](const TCalendarText &T) { texts.push_back(T); };
    auto b = Shape.RenderToBitmap(int(Shape.DocWidth() * 4), int(Shape.DocHeight() * 4), TDeviceType::dtScreen, 0);
    Shape.TextRecorder = nullptr;
    if (Keep) *Keep = std::move(b);
    return texts;
  }
  // Keeps the drawing order. With trailing days shown, the index of a cfGeneral text is therefore
  // also the index of its grid cell, counted from the top left, which the colour and position
  // checks rely on.
  static std::vector<TCalendarText> OfSet(const std::vector<TCalendarText> &Texts, TCalendarFontSet Set) {
    std::vector<TCalendarText> out;
    for (const TCalendarText &t : Texts)
      if (t.Set == Set) out.push_back(t);
    return out;
  }
  static QStringList Words(const std::vector<TCalendarText> &Texts) {
    QStringList out;
    for (const TCalendarText &t : Texts)
      out << t.Text;
    return out;
  }
  // Both ends are included: Numbers(26, 30) gives five texts, 26 to 30.
  static QStringList Numbers(int From, int To) {
    QStringList out;
    for (int i = From; i <= To; ++i)
      out << QString::number(i);
    return out;
  }
  // Writes a small real PNG, 40 by 30 pixels, into the caller's temporary directory. The file goes
  // away with that directory, so the QTemporaryDir must outlive each paint that needs the picture.
  static QString PicturePath(const QTemporaryDir &Dir) {
    const QString path = Dir.filePath(QStringLiteral("holiday.png"));
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    image.save(path);
    return path;
  }

  TdtpDocument Doc;
};

} // namespace

// May 2021 begins on a Saturday. With weeks from Monday that leaves 5 leading cells, and 5 + 31 =
// 36 days need 6 rows of 7. The last 6 of the 42 cells then hold 1 to 6 June.
TEST_F(CalendarShapesTest, MonthGridDaysWeeksAndRows) {
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  c->SetYear(2021);
  c->SetMonth(5);
  EXPECT_EQ(c->LeadingDays(), 5);
  EXPECT_EQ(c->WeekRows(), 6);
  EXPECT_EQ(c->NumRows(), 6 + 1 + 1); // title and the texts' row (Holidays)
  const auto texts = Paint(*c);
  const auto days = OfSet(texts, cfGeneral);
  EXPECT_EQ(Words(days), Numbers(26, 30) + Numbers(1, 31) + Numbers(1, 6));
  for (size_t i = 0; i < days.size(); ++i) {
    // Cells 0 to 4 are 26 to 30 April and cells 36 to 41 are 1 to 6 June; only these take the
    // colour for other months.
    const bool other = i < 5 || i >= 36;
    EXPECT_EQ(days[i].Color == Grey, other) << i;
  }
  // Rows of one cell height each, the numbers raised by the event height for the texts.
  EXPECT_FLOAT_EQ(float(days[0].Y), 2 * 9 + 5 / 3.0f - 2);
  // Cell 41 is in week row 5, five rows below cell 0, so the factor of 9 rises from 2 to 7 and the
  // rest of the sum stays the same.
  EXPECT_FLOAT_EQ(float(days[41].Y), 7 * 9 + 5 / 3.0f - 2);
  EXPECT_EQ(Words(OfSet(texts, cfMonth)), QStringList{QStringLiteral("May 2021")});
  EXPECT_EQ(Words(OfSet(texts, cfDays)), (QStringList{QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"),
                                                      QStringLiteral("Th"), QStringLiteral("Fr"), QStringLiteral("Sa"),
                                                      QStringLiteral("Su")}));
  EXPECT_EQ(Words(OfSet(texts, cfWeeks)), Numbers(17, 22));

  // Without Trailing the cells of other months stay empty.
  c->SetShowOptions(c->GetShowOptions() & ~coTrailing);
  // Skipped cells draw no text at all, so the list shrinks to the 31 days and its indexes no
  // longer match the cells.
  EXPECT_EQ(Words(OfSet(Paint(*c), cfGeneral)), Numbers(1, 31));

  // A month that begins on the first weekday: no cells of the previous month.
  c->SetShowOptions(c->GetShowOptions() | coTrailing);
  c->SetYear(2021);
  c->SetMonth(2);
  // 1 February 2021 is a Monday. LeadingDays then gives 7, a whole week, and not 0, yet no row is
  // spent on it: the 28 days fill exactly 4 rows. Code that turns a day into a cell has to allow
  // for this.
  EXPECT_EQ(c->LeadingDays(), 7);
  EXPECT_EQ(c->WeekRows(), 4);
  EXPECT_EQ(Words(OfSet(Paint(*c), cfGeneral)), Numbers(1, 28));

  // ISO week numbers of each week row.
  const struct {
    int Year, Month;
    // Both months cross a year's end. December 2024 starts in the row of 25 November, week 48, and
    // its sixth row, from 30 December, is already week 1 of 2025. January 2021 begins on a Friday,
    // in week 53 of 2020, and needs five rows.
    QStringList Weeks;
  } weeks[] = {{2024, 12, Numbers(48, 52) << QStringLiteral("1")}, {2021, 1, QStringList{QStringLiteral("53")} + Numbers(1, 4)}};
  for (const auto &w : weeks) {
    c->SetYear(uint16_t(w.Year));
    c->SetMonth(uint16_t(w.Month));
    EXPECT_EQ(Words(OfSet(Paint(*c), cfWeeks)), w.Weeks) << w.Year;
  }
}

// Sizes follow from the options, with cells of 9 mm. The width is seven day columns and one for
// the week numbers. The weekday names take half a row that NumRows does not count, hence 6 rows
// but a height of 6.5 cells.
TEST_F(CalendarShapesTest, MonthGridSizes) {
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  c->SetYear(2021);
  c->SetMonth(1); // five week rows from Monday
  c->SetShowOptions(coTitle | coWeekNumbers);
  EXPECT_EQ(c->NumRows(), 6);
  EXPECT_FLOAT_EQ(c->DocWidth(), 8 * 9);
  EXPECT_FLOAT_EQ(c->DocHeight(), 6.5f * 9);
  c->SetShowOptions(coTitle | coWeekNumbers | coDaysImie);
  // The texts' row adds one to NumRows but only half a cell to the height: 58.5 mm grows to 63 mm.
  EXPECT_EQ(c->NumRows(), 7);
  EXPECT_FLOAT_EQ(c->DocHeight(), 7 * 9);
  // Painting does not change the layout.
  Paint(*c);
  EXPECT_EQ(c->NumRows(), 7);
  EXPECT_FLOAT_EQ(c->DocHeight(), 7 * 9);
}

TEST_F(CalendarShapesTest, DayColoursAndEntryTexts) {
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  c->SetYear(2021);
  c->SetMonth(5);
  // Entries take day, month, year, text, picture file and a flag. Those added for 2000 with the
  // flag false still show in May 2021.
  c->Holidays().Add(1, 5, 2000, QStringLiteral("Labour"), {}, false);
  c->Holidays().Add(3, 5, 2000, QStringLiteral("Constitution\nDay"), {}, false);
  c->Holidays().Add(23, 5, 2021, QStringLiteral("Pentecost"), {}, true);
  c->Imiona().Add(3, 5, 2000, QStringLiteral("Maria"), {}, false);
  c->Imiona().Add(4, 5, 2000, QStringLiteral("Florian"), {}, false);
  c->SetShowOptions(c->GetShowOptions() | coDaysImie);

  // Works on cfGeneral texts only, so Index is a cell number as long as trailing days are drawn.
  auto colourOf = [](const std::vector<TCalendarText> &Texts, int Index) { return OfSet(Texts, cfGeneral)[size_t(Index)].Color; };
  auto texts = Paint(*c);
  const struct {
    int Cell;
    TColor Color;
  } days[] = {{5, Green}, {6, Red}, {7, Green}, {8, Black}, {27, Green}, {41, Grey}};
  for (const auto &d : days)
    EXPECT_EQ(colourOf(texts, d.Cell), d.Color) << d.Cell;
  // 3 May has a holiday and a name day: the holiday's two lines, one event height apart.
  const auto events = OfSet(texts, cfEvent);
  // Texts come in cell order, and a line break in an entry makes two separate texts. Maria is
  // missing because the holiday of the same day takes the place of the name day.
  EXPECT_EQ(Words(events), (QStringList{QStringLiteral("Labour"), QStringLiteral("Constitution"), QStringLiteral("Day"),
                                        QStringLiteral("Florian"), QStringLiteral("Pentecost")}));
  EXPECT_FLOAT_EQ(float(events[2].Y - events[1].Y), 2);
  EXPECT_EQ(events[1].Color, Green);

  // With Holidays off the name day shows, in the day's own colour.
  c->SetShowOptions(c->GetShowOptions() & ~coHolidays);
  texts = Paint(*c);
  EXPECT_EQ(Words(OfSet(texts, cfEvent)), (QStringList{QStringLiteral("Maria"), QStringLiteral("Florian")}));
  // With the option off, a holiday no longer colours its day either: 3 May, cell 7, falls back to
  // the plain colour of a Monday.
  EXPECT_EQ(colourOf(texts, 7), Black);

  // Short name lists give empty texts, never an error.
  c->MonthName().clear();
  c->DayShortName() = QStringList{QStringLiteral("Su")};
  texts = Paint(*c);
  // The title is the month's name, a blank and the year, so a missing name leaves the blank in
  // front. Weekdays without a name add nothing to the recorded texts.
  EXPECT_EQ(Words(OfSet(texts, cfMonth)), QStringList{QStringLiteral(" 2021")});
  EXPECT_EQ(Words(OfSet(texts, cfDays)), QStringList{QStringLiteral("Su")});
}

TEST_F(CalendarShapesTest, HolidayPicturesAndGridLines) {
  QTemporaryDir dir;
  const QString file = PicturePath(dir);
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  c->SetYear(2021);
  c->SetMonth(1);
  c->Holidays().Add(11, 1, 2021, {}, file, true);
  c->Holidays().Add(28, 12, 2020, {}, file, true); // a trailing cell
  c->Holidays().Add(12, 1, 2021, QStringLiteral("Gone"), dir.filePath(QStringLiteral("missing.png")), true);
  Paint(*c);
  TdtpBitmapShape *picture = nullptr;
  int pictures = 0;
  for (int i = 0; i < c->GetShapeCount(); ++i)
    if (auto *p = dynamic_cast<TdtpBitmapShape *>(c->GetShapes(i))) {
      picture = p;
      ++pictures;
    }
  // Three entries have a file but only one picture appears: the December day lies in a trailing
  // cell, and the file of 12 January does not exist.
  ASSERT_EQ(pictures, 1);
  // The child's name is day, month and year run together: 11, 1 and 2021.
  EXPECT_EQ(picture->Name(), QStringLiteral("1112021"));
  // 11 January 2021 is cell 14 (lead 4): column 0, row 2; three event heights square, centred.
  const float x = 9 + 4.5f, y = (2 + 1 + 1) * 9.0f, d = 3 * 2;
  EXPECT_FLOAT_EQ(picture->DocWidth(), d);
  EXPECT_FLOAT_EQ(picture->DocHeight(), d);
  EXPECT_FLOAT_EQ(picture->DocLeft(), x - d / 2);
  EXPECT_NEAR(picture->DocTop(), y + 5 / 3.0f - 1, 1e-4);
  EXPECT_TRUE(picture->Visible());

  // A click on the picture selects the calendar.
  const TFloatPoint at = Doc.DocToScreen(picture->ShapeToDocument(TFloatPoint{d / 2, d / 2}));
  TdtpShape *hit = nullptr;
  ASSERT_TRUE(c->FindShapeAt(TPoint{int(at.X), int(at.Y)}, hit));
  EXPECT_EQ(hit, c);

  // An entry without a file hides and empties its picture.
  c->Holidays().GetHoliday(0)->Plik.clear();
  c->Invalidate();
  Paint(*c);
  EXPECT_FALSE(picture->Visible());
  EXPECT_TRUE(picture->Image()->Filename.isEmpty());

  // Grid lines: one above the first week row and one under each, eight columns' edges.
  auto line = [c](const QString &Name) {
    for (int i = 0; i < c->GetShapeCount(); ++i)
      if (c->GetShapes(i)->Name() == Name) return dynamic_cast<TdtpLineShape *>(c->GetShapes(i));
    return static_cast<TdtpLineShape *>(nullptr);
  };
  // Rows are numbered from 1 and columns from 0. Five week rows give row_1 to row_6, seven day
  // columns give col_0 to col_7. The lines exist even while the frame is off; they are just not
  // visible.
  ASSERT_NE(line(QStringLiteral("row_6")), nullptr);
  EXPECT_EQ(line(QStringLiteral("row_7")), nullptr);
  ASSERT_NE(line(QStringLiteral("col_7")), nullptr);
  EXPECT_EQ(line(QStringLiteral("col_8")), nullptr);
  EXPECT_FALSE(line(QStringLiteral("row_1"))->Visible());
  // The first line lies under the title (9) and the half row of weekday names (4.5). The first
  // column line lies right of the week numbers.
  EXPECT_FLOAT_EQ(line(QStringLiteral("row_1"))->DocTop(), 9 + 4.5f);
  EXPECT_FLOAT_EQ(line(QStringLiteral("col_0"))->DocLeft(), 9);
  c->SetFrameUseOutline(true);
  c->SetFrameStyle(3);
  Paint(*c);
  int lines = 0;
  for (int i = 0; i < c->GetShapeCount(); ++i)
    if (auto *l = dynamic_cast<TdtpLineShape *>(c->GetShapes(i))) {
      ++lines;
      EXPECT_TRUE(l->Visible());
      EXPECT_TRUE(l->UseStipple());
      EXPECT_FLOAT_EQ(l->StippleSize(), 3);
    }
  EXPECT_EQ(lines, 6 + 8);
}

// Checks real pixels instead of recorded texts. The other day colours are white, so the one green
// thing in the bitmap is the number of the only holiday.
TEST_F(CalendarShapesTest, ADayNumberLandsInItsCell) {
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  c->SetYear(2021);
  c->SetMonth(5);
  c->SetFontColor(TColor(0xFFFFFF));
  c->SetFontOthColor(TColor(0xFFFFFF));
  c->SetFontSunColor(TColor(0xFFFFFF));
  c->SetShowOptions(coHolidays | coSundays | coTrailing);
  c->Holidays().Add(12, 5, 2021, {}, {}, true);
  std::unique_ptr<TBitmap32> b;
  Paint(*c, &b);
  ASSERT_TRUE(b);
  // 12 May is cell 16: row 2, column 2; its cell spans 18..27 mm across and 22.5..31.5 mm down.
  int left = b->Width(), right = -1, top = b->Height(), bottom = -1;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const TColor32 p = b->Pixel(x, y);
      // Only nearly pure, mostly opaque green counts; white texts and the faint edge pixels of the
      // glyphs are left out.
      if (p.A() > 128 && p.G() > 200 && p.R() < 50 && p.B() < 50) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  ASSERT_GE(right, 0);
  // Pixels per millimetre, used to turn the box back into document units. Without title and week
  // numbers, column 2 starts at 2 * 9 = 18 and row 2 at 4.5 + 2 * 9 = 22.5.
  const float s = b->Width() / c->DocWidth();
  EXPECT_GT(left / s, 18);
  EXPECT_LT(right / s, 27);
  EXPECT_GT(top / s, 22.5f);
  EXPECT_LT(bottom / s, 31.5f);
  // Centred on the cell's middle within a pixel.
  EXPECT_NEAR((left + right + 1) / 2.0 / s, 22.5, 0.5);
}

TEST_F(CalendarShapesTest, DayListForms) {
  TMeasuredList *l = Add(std::make_unique<TMeasuredList>());
  EXPECT_FALSE(l->HasOption(coVertical) || l->HasOption(coHorizontal));
  l->SetYear(2024);
  l->SetMonth(2);
  l->SetShowOptions(coHorizontal | coHolidays | coDaysImie);
  // February 2024 has 29 days and the horizontal form gives each its own row; a title adds one
  // more. With no entries the width is three cells and 1 mm, 28.
  EXPECT_EQ(l->NumRows(), 29);
  EXPECT_FLOAT_EQ(l->ListWidth(), 28);
  EXPECT_FLOAT_EQ(l->DocWidth(), 28);
  l->SetShowOptions(coHorizontal | coTitle | coHolidays | coDaysImie);
  EXPECT_EQ(l->NumRows(), 30);
  l->SetShowOptions(coVertical);
  // The vertical form is turned round: a column for each day, three rows, and a fourth for the
  // title.
  EXPECT_EQ(l->NumCols(), 29);
  EXPECT_EQ(l->NumRows(), 3);
  EXPECT_FLOAT_EQ(l->DocWidth(), 29 * 9);
  l->SetShowOptions(coVertical | coTitle);
  EXPECT_EQ(l->NumRows(), 4);

  // The horizontal list is three cells plus its widest text, lines joined with blanks.
  l->SetShowOptions(coHorizontal | coHolidays | coDaysImie | coSundays);
  l->Holidays().Add(14, 2, 2024, QStringLiteral("a\nb"), {}, false);
  l->Imiona().Add(20, 2, 2024, QStringLiteral("Leon"), {}, false);
  // Entries filled without a setter: the width follows before the next paint.
  auto texts = Paint(*l);
  const double widest =
      std::max(l->MeasureText(cfEvent, QStringLiteral("a b ")), l->MeasureText(cfEvent, QStringLiteral("Leon ")));
  // Makes sure the measured text is wider than the 1 mm an empty list gets, so the next check
  // really depends on the text.
  ASSERT_GT(widest, 1);
  EXPECT_FLOAT_EQ(l->ListWidth(), float(27 + widest));
  EXPECT_FLOAT_EQ(l->DocWidth(), l->ListWidth());
  const auto events = OfSet(texts, cfEvent);
  ASSERT_EQ(Words(events), (QStringList{QStringLiteral("a b "), QStringLiteral("Leon ")}));
  EXPECT_FLOAT_EQ(float(events[0].X), 9 + 4.5f + 9); // one cell right of the number's point
  // Day 14 is the fourteenth row, and without a title its texts are at 14 * 9 = 126.
  EXPECT_FLOAT_EQ(float(events[0].Y), 14 * 9);
  EXPECT_EQ(events[0].Color, Green);
  const auto names = OfSet(texts, cfDays);
  ASSERT_EQ(names.size(), 29u);
  EXPECT_EQ(names[0].Text, QStringLiteral("Th")); // 1 February 2024
  EXPECT_EQ(names[3].Color, Red);                 // Sunday 4 February
  EXPECT_EQ(names[13].Color, Green);

  // Vertical: the texts under the number, one and a half event heights apart.
  l->SetShowOptions(coVertical | coHolidays | coDaysImie);
  texts = Paint(*l);
  const auto down = OfSet(texts, cfEvent);
  ASSERT_EQ(Words(down), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Leon")}));
  // One and a half event heights are 3, so the two lines are at 21 and 24. Here the lines stay
  // separate texts and are not joined with blanks.
  EXPECT_FLOAT_EQ(float(down[0].Y), 2 * 9 + 3);
  EXPECT_FLOAT_EQ(float(down[1].Y), 2 * 9 + 6);
}

TEST_F(CalendarShapesTest, DayListPictures) {
  QTemporaryDir dir;
  const QString file = PicturePath(dir);
  TdtpCalendarListShape *l = Add<TdtpCalendarListShape>();
  l->SetYear(2024);
  l->SetMonth(2);
  l->SetShowOptions(coHorizontal | coHolidays | coDaysImie);
  l->Holidays().Add(14, 2, 2024, QStringLiteral("Love"), file, false);
  auto texts = Paint(*l);
  ASSERT_EQ(l->GetShapeCount(), 1);
  TdtpShape *picture = l->GetShapes(0);
  EXPECT_EQ(picture->Name(), QStringLiteral("1422024"));
  // One event height square, a cell right of the number, its top 0.8 event heights up.
  EXPECT_FLOAT_EQ(picture->DocWidth(), 2);
  EXPECT_FLOAT_EQ(picture->DocLeft(), 9 + 4.5f + 9);
  // The text line of day 14 is at 126; 0.8 event heights are 1.6, which gives a top of 124.4.
  EXPECT_FLOAT_EQ(picture->DocTop(), 14 * 9 - 2 + 0.4f);
  // A picture pushes the text right by one and a half event heights, 3 mm, from the 22.5 it has
  // without one.
  EXPECT_FLOAT_EQ(float(OfSet(texts, cfEvent)[0].X), 9 + 4.5f + 9 + 3);

  // Another existing file is loaded, as in the month grid.
  const QString other = dir.filePath(QStringLiteral("other.png"));
  QFile::copy(file, other);
  l->Holidays().GetHoliday(0)->Plik = other;
  l->Invalidate();
  Paint(*l);
  // The same child takes the new file; the pointer from before the change is still the one in use.
  EXPECT_EQ(static_cast<TdtpBitmapShape *>(picture)->Image()->Filename, other);

  // Holidays without name days: the day is coloured, no text, the picture hidden and emptied.
  l->SetShowOptions(coHorizontal | coHolidays);
  texts = Paint(*l);
  EXPECT_TRUE(OfSet(texts, cfEvent).empty());
  EXPECT_EQ(OfSet(texts, cfGeneral)[13].Color, Green);
  EXPECT_FALSE(picture->Visible());
  EXPECT_TRUE(static_cast<TdtpBitmapShape *>(picture)->Image()->Filename.isEmpty());
  // Back with name days, the picture shows again.
  l->SetShowOptions(coHorizontal | coHolidays | coDaysImie);
  Paint(*l);
  EXPECT_TRUE(picture->Visible());
}

TEST_F(CalendarShapesTest, XmlRoundTripsAndBadValues) {
  QTemporaryDir dir;
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  c->SetYear(2021);
  c->SetMonth(1);
  c->SetShowOptions(c->GetShowOptions() | coDaysImie);
  c->Holidays().Add(11, 1, 2021, QStringLiteral("One\nTwo"), PicturePath(dir), true);
  c->Imiona().Add(12, 1, 2021, QStringLiteral("Arkadii"), {}, false);
  c->SetOffsetDay(TFloatPoint{0.5f, -0.25f});
  c->SetOffsetHol(TFloatPoint{1, 2});
  // 50 / 5.5 is 9.0909 and so on, so the line positions get rounded when saved. That makes the
  // byte comparison below a real test: reading and painting must not shift a rounded position.
  c->SetCellHeight(50 / 5.5f); // lines at positions the file keeps to six digits
  Paint(*c);
  // Guards the count comparison below: the children must already exist when the grid is saved.
  ASSERT_GT(c->GetShapeCount(), 10);

  auto save = [](TdtpShape &S) {
    auto xml = CreateXmlDocument(QStringLiteral("Shape"));
    S.SaveToXml(xml->Root());
    return xml->WriteToString();
  };
  auto load = [](TdtpShape &S, const QByteArray &Text) {
    TNativeXml xml;
    xml.ReadFromString(Text);
    S.LoadFromXml(xml.Root());
    // Loaded follows LoadFromXml, once the whole element has been read.
    S.Loaded();
  };
  const QByteArray first = save(*c);
  auto back = std::make_unique<TdtpCalendarShape>();
  TdtpCalendarShape *b = back.get();
  load(*b, first);
  Doc.AddShape(std::move(back));
  EXPECT_EQ(b->GetShapeCount(), c->GetShapeCount());
  EXPECT_EQ(b->OffsetHol().Y, 2);
  // Painting what was read changes nothing.
  Doc.SetModified(false);
  Paint(*b);
  EXPECT_FALSE(Doc.Modified());
  EXPECT_EQ(save(*b), first);

  // A new list reads back Horizontal.
  TdtpCalendarListShape list;
  TdtpCalendarListShape listBack;
  load(listBack, save(list));
  EXPECT_TRUE(listBack.HasOption(coHorizontal));
  EXPECT_FALSE(listBack.HasOption(coVertical));

  // Values out of range are read into range and paint cleanly.
  const struct {
    const char *Element, *Text;
    // The values expected after reading. Each case spoils one element of a good file, so the other
    // two keep January, 2021 and Monday (2). Month and weekday go to the nearest limit, such as 13
    // to 12 and 200 to 7, while year 0 becomes the current year.
    int Month, First, Year;
  } bad[] = {{"Month", "0", 1, 2, 2021},        {"Month", "13", 12, 2, 2021},
             {"FirstDayOfWeekByte", "0", 1, 1, 2021}, {"FirstDayOfWeekByte", "200", 1, 7, 2021},
             {"Year", "0", 1, 2, QDate::currentDate().year()}};
  for (const auto &v : bad) {
    TNativeXml xml;
    xml.ReadFromString(first);
    xml.Root()->WriteString(QLatin1String(v.Element), QLatin1String(v.Text));
    auto g = std::make_unique<TdtpCalendarShape>();
    TdtpCalendarShape *s = g.get();
    s->LoadFromXml(xml.Root());
    Doc.AddShape(std::move(g));
    EXPECT_EQ(s->GetMonth(), v.Month) << v.Element << v.Text;
    EXPECT_EQ(s->GetFirstDayOfWeekByte(), v.First) << v.Element << v.Text;
    EXPECT_EQ(s->GetYear(), v.Year) << v.Element << v.Text;
    EXPECT_FALSE(OfSet(Paint(*s), cfGeneral).empty());
  }
  // The same through the setters and the replay.
  c->SetPropertyByName(QStringLiteral("Month"), QStringLiteral("-3"));
  EXPECT_EQ(c->GetMonth(), 1);
  c->SetFirstDayOfWeekByte(9);
  EXPECT_EQ(c->GetFirstDayOfWeekByte(), 7);
}

// Grid lines come and go with the number of week rows: May 2021 needs 6 rows and June, which
// begins on a Tuesday, only 5. Painting adjusts the children, but that must stay out of the undo
// list, or a change of month would take several steps to undo.
TEST_F(CalendarShapesTest, MonthChangeIsOneUndoStep) {
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  c->SetYear(2021);
  c->SetMonth(5);
  c->SetFrameUseOutline(true);
  Doc.ClearUndo();
  Paint(*c);
  EXPECT_EQ(Doc.UndoCount(), 0);
  const int children = c->GetShapeCount();
  ASSERT_GT(children, 0);

  c->SetMonth(6);
  Paint(*c);
  int steps = 0;
  for (int i = 0; i < Doc.UndoCount(); ++i) {
    const TdtpCommand *cmd = Doc.UndoStack().Undos(i);
    // A command with ContinuesGroup set belongs to the step of its neighbour, so only the others
    // are counted as steps.
    if (!cmd->ContinuesGroup) ++steps;
    EXPECT_NE(cmd->Kind, ckChildAdded);
    EXPECT_NE(cmd->Kind, ckChildDeleted);
  }
  EXPECT_EQ(steps, 1);

  Doc.Undo();
  EXPECT_EQ(c->GetMonth(), 5);
  const int undos = Doc.UndoCount();
  Paint(*c);
  // The paint after Undo brings back the lines May needs without recording anything, and the Redo
  // that follows still finds June.
  EXPECT_EQ(Doc.UndoCount(), undos);
  EXPECT_EQ(c->GetShapeCount(), children);
  Doc.Redo();
  EXPECT_EQ(c->GetMonth(), 6);
}

TEST_F(CalendarShapesTest, CellsUnderTheMouseAndTheEditor) {
  TEditedGrid *c = Add(std::make_unique<TEditedGrid>());
  c->SetYear(2021);
  c->SetMonth(5);
  // Moves the grid away from the page's corner, so that shape and document coordinates differ and
  // a mix-up between them would show.
  c->SetBounds(10, 10, c->DocWidth(), c->DocHeight());
  auto screen = [c](float X, float Y) {
    const TFloatPoint p = c->ShapeToScreen(TFloatPoint{X, Y});
    return TPoint{int(std::lround(p.X)), int(std::lround(p.Y))};
  };
  // HitCell takes screen pixels but returns the cell in the shape's own millimetres. The four
  // zeros mean no cell.
  const TPoint inCell = screen(9 + 2, 9 + 4.5f + 2);
  EXPECT_EQ(c->HitCell(inCell.X, inCell.Y), (TFloatRect{0, 0, 0, 0})); // not edited
  Doc.BeginShapeEdit(c);
  ASSERT_TRUE(c->IsEditing());
  const struct {
    float X, Y;
    // Day cells start at x = 9 and y = 13.5. The point (30, 60.5) is in column 2, since 21 / 9 =
    // 2.3, and row 5, since 47 / 9 = 5.2, which gives 27 to 36 across and 58.5 to 67.5 down.
    TFloatRect Cell;
  } cells[] = {
      {9 + 2, 9 + 4.5f + 2, {9, 13.5f, 18, 22.5f}},   // first week row, first day column
      {4, 9 + 4.5f + 2, {0, 0, 0, 0}},                // week-number column
      {20, 3, {0, 0, 0, 0}},                          // title row
      {30, 6 * 9 + 4.5f + 2, {27, 58.5f, 36, 67.5f}}, // last row that holds cells
      {30, 7 * 9 + 4.5f + 2, {0, 0, 0, 0}},           // the texts' row below
  };
  for (const auto &h : cells) {
    const TPoint p = screen(h.X, h.Y);
    EXPECT_EQ(c->HitCell(p.X, p.Y), h.Cell) << h.X << ' ' << h.Y;
  }
  TdtpMouseData m;
  m.X = inCell.X, m.Y = inCell.Y;
  c->MouseMove(m);
  EXPECT_EQ(c->HoverCell(), (TFloatRect{9, 13.5f, 18, 22.5f}));
  // The hovered cell is drawn instead of the handles, dashed in light blue.
  QImage canvas(600, 600, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    c->PaintHandles(painter);
  }
  const TPoint corner = screen(9, 13.5f);
  int blue = 0;
  // Searches a narrow band along the start of the cell's top edge. The line is dashed, so some
  // pixels keep the background and the test asks only for more than 10 of the exact colour.
  for (int y = corner.Y - 3; y <= corner.Y + 3; ++y)
    for (int x = corner.X - 3; x <= corner.X + 40; ++x)
      if (canvas.valid(x, y) && canvas.pixel(x, y) == qRgb(166, 202, 240)) ++blue;
  EXPECT_GT(blue, 10);
  Doc.EndShapeEdit(false);

  // A grid opens the registered editor and ends the edit after it.
  TdtpCalendarShape *g = Add<TdtpCalendarShape>();
  int opened = 0;
  SetCalendarEditorOpener([&](TdtpCalendarShape &S) {
    EXPECT_EQ(&S, g);
    ++opened;
  });
  Doc.BeginShapeEdit(g);
  EXPECT_EQ(opened, 1);
  // The edit is already over when BeginShapeEdit returns, unlike with TEditedGrid above.
  EXPECT_FALSE(g->IsEditing());
  // With an OnEdit handler the handler is used instead.
  int edits = 0;
  g->OnEdit = [&](TdtpShape *) { ++edits; };
  Doc.BeginShapeEdit(g);
  // The opener is still registered here, so the unchanged count shows that OnEdit takes
  // precedence.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(edits, 1);
}

TEST_F(CalendarShapesTest, FirstWeekdayAndOffsets) {
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  TdtpCalendarListShape *l = Add<TdtpCalendarListShape>();
  const struct {
    TDayOfWeek Day;
    int Byte;
  } days[] = {{dwSunday, 1}, {dwMonday, 2}, {dwWednesday, 4}, {dwSaturday, 7}};
  for (const auto &d : days)
    for (TdtpTextNewBaseShape *s : {static_cast<TdtpTextNewBaseShape *>(c), static_cast<TdtpTextNewBaseShape *>(l)}) {
      // Setting the weekday also sets the byte, which counts from 1 for Sunday to 7 for Saturday.
      s->SetFirstDayOfWeek(d.Day);
      EXPECT_EQ(s->FirstDayOfWeek(), d.Day);
      EXPECT_EQ(s->GetFirstDayOfWeekByte(), d.Byte);
    }
  // The grid reports the change, the list does not.
  int grid = 0, list = 0;
  c->OnChange = [&](TdtpShape *) { ++grid; };
  l->OnChange = [&](TdtpShape *) { ++list; };
  c->SetAutoSize(false);
  l->SetAutoSize(false);
  // Reset after SetAutoSize, which could report changes of its own; only the weekday setters are
  // to be counted.
  grid = list = 0;
  c->SetFirstDayOfWeek(dwTuesday);
  l->SetFirstDayOfWeek(dwTuesday);
  EXPECT_GT(grid, list);
  // Setting the byte leaves the weekday value alone.
  c->SetFirstDayOfWeekByte(1);
  EXPECT_EQ(c->FirstDayOfWeek(), dwTuesday);

  // Offsets move every day number and every entry line.
  c->SetYear(2021);
  c->SetMonth(5);
  c->Holidays().Add(3, 5, 2021, QStringLiteral("x"), {}, false);
  // Both paints use the same first weekday, so only the offsets can move a text. The checks
  // compare differences and need no absolute position.
  const auto before = Paint(*c);
  c->SetOffsetDay(TFloatPoint{1, 2});
  c->SetOffsetHol(TFloatPoint{-1, 0.5f});
  const auto after = Paint(*c);
  const auto d0 = OfSet(before, cfGeneral), d1 = OfSet(after, cfGeneral);
  ASSERT_EQ(d0.size(), d1.size());
  EXPECT_FLOAT_EQ(float(d1[3].X - d0[3].X), 1);
  EXPECT_FLOAT_EQ(float(d1[3].Y - d0[3].Y), 2);
  const auto e0 = OfSet(before, cfEvent), e1 = OfSet(after, cfEvent);
  ASSERT_EQ(e1.size(), 1u);
  EXPECT_FLOAT_EQ(float(e1[0].X - e0[0].X), -1);
  EXPECT_FLOAT_EQ(float(e1[0].Y - e0[0].Y), 0.5f);
}

TEST_F(CalendarShapesTest, AProjectReopensWithItsCalendars) {
  QTemporaryDir dir;
  TdtpCalendarShape *c = Add<TdtpCalendarShape>();
  c->SetYear(2021);
  c->SetMonth(5);
  c->SetFrameUseOutline(true);
  c->Holidays().Add(3, 5, 2021, QStringLiteral("Constitution"), PicturePath(dir), false);
  TdtpCalendarListShape *l = Add<TdtpCalendarListShape>();
  l->SetShowOptions(coVertical | coHolidays | coDaysImie);
  // Painted before saving, so that the file already holds the grid lines and the picture as
  // children; the count after reading is compared with this state.
  Paint(*c);
  Paint(*l);
  const int children = c->GetShapeCount();
  QBuffer project;
  project.open(QIODevice::ReadWrite);
  Doc.SaveToStream(project);

  // Writing left the buffer's position at its end; without going back, the reader would find
  // nothing.
  project.seek(0);
  TdtpDocument back;
  // Fonts belong to a document's own font manager, so the second document needs the file
  // registered again. The shape classes were registered once in SetUp and serve both.
  back.FontManager().GlyphContext().RegisterFontFile(
      QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  back.LoadFromStream(project);
  TdtpPage *page = back.Pages(0);
  // Taken after loading and before the first paint, so the last check sees only what painting
  // adds.
  const int undos = back.UndoCount();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetShapeCount(), 2);
  auto *grid = dynamic_cast<TdtpCalendarShape *>(page->GetShapes(0));
  auto *list = dynamic_cast<TdtpCalendarListShape *>(page->GetShapes(1));
  ASSERT_TRUE(grid && list);
  EXPECT_EQ(grid->GetShapeCount(), children);
  EXPECT_EQ(grid->Holidays().Count(), 1);
  EXPECT_TRUE(list->HasOption(coVertical));
  EXPECT_EQ(Words(OfSet(Paint(*grid), cfGeneral)), Numbers(26, 30) + Numbers(1, 31) + Numbers(1, 6));
  Paint(*list);
  EXPECT_EQ(grid->GetShapeCount(), children);
  // Painting what was read records and changes nothing.
  EXPECT_FALSE(back.Modified());
  EXPECT_EQ(back.UndoCount(), undos);
}

TEST(CalendarHolidays, IndexesOutsideTheListRaise) {
  THolidays list;
  list.Add(1, 1, 2021, {}, {}, false);
  // With one entry in the list, -1 and 1 are the nearest indexes outside on either side.
  for (int i : {-1, 1}) {
    EXPECT_THROW(list.Delete(i), Exception);
    EXPECT_THROW(list.GetHoliday(i), Exception);
    EXPECT_THROW(list.SetHoliday(i, THoliday{}), Exception);
  }
  try {
    // The loop above has shown that index 1 throws, so the catch block is reached and the message,
    // with the index in brackets, is compared.
    list.Delete(1);
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (1)"));
  }
  // The failed calls left the entry in place, so index 0 is still valid and its removal empties
  // the list.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
}
