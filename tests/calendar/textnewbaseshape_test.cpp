// The calendar base shape: start values, setters with undo and replay, auto size and
// alignment, scaling on resize, XML and its defaults, hits on children.

#include "calendar/textnewbaseshape.h"

#include "engine/document/document.h"
#include "engine/shapes/effectshape.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/dtpfont.h"
#include "platform/xml/nativexml.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// A child that reports itself wherever it is asked, like a holiday picture under the pointer.
class TPictureChild : public TdtpShape {
public:
  bool FindShapeAt(TPoint, TdtpShape *&Shape) override {
    Shape = this;
    return true;
  }
};

class CalendarBaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterTextNewBaseShapeClasses();
  }
  TdtpTextNewBaseShape *Add(TdtpDocument &Doc) {
    auto shape = std::make_unique<TdtpTextNewBaseShape>();
    TdtpTextNewBaseShape *s = shape.get();
    Doc.AddShape(std::move(shape));
    Doc.ClearUndo();
    return s;
  }
};

} // namespace

TEST_F(CalendarBaseTest, StartValues) {
  TdtpTextNewBaseShape c;
  EXPECT_EQ(c.GetShowOptions(), 0x007B);
  EXPECT_EQ(c.GetFirstDayOfWeekByte(), 2);
  for (int i = 0; i < CalendarFontSetCount; ++i) {
    EXPECT_EQ(c.GetFontSetName(TCalendarFontSet(i)), QStringLiteral("Arial"));
    EXPECT_FLOAT_EQ(c.GetFontSetHeight(TCalendarFontSet(i)), 12);
    EXPECT_EQ(c.GetFontSetColor(TCalendarFontSet(i)), TColor(0));
    EXPECT_EQ(c.GetFontSetStyle(TCalendarFontSet(i)), 0);
  }
  EXPECT_FLOAT_EQ(c.GetCellWidth(), 9);
  EXPECT_FLOAT_EQ(c.GetCellHeight(), 9);
  EXPECT_FALSE(c.FrameUseOutline());
  EXPECT_FLOAT_EQ(c.FrameOutlineWidth(), 0.5f);
  EXPECT_EQ(c.FrameStyle(), 2);
  const QDate today = QDate::currentDate();
  EXPECT_EQ(c.GetYear(), today.year());
  EXPECT_EQ(c.GetMonth(), today.month());
  EXPECT_EQ(c.GetDay(), today.day());
  // The constructor's relayout: week numbers make eight columns of 9 mm, no rows yet.
  EXPECT_EQ(c.NumCols(), 8);
  EXPECT_FLOAT_EQ(c.DocWidth(), 72);
  EXPECT_FLOAT_EQ(c.DocHeight(), 4.5f);
  EXPECT_FLOAT_EQ(c.GetFontHeightPts(), 12 * 72 / 25.4f);
  c.SetFontHeightPts(12);
  EXPECT_NEAR(c.GetFontHeight(), 4.2333333, 1e-5);
}

TEST_F(CalendarBaseTest, SettersRecordUndoAndReplayByName) {
  TdtpDocument doc;
  TdtpTextNewBaseShape *c = Add(doc);
  c->AddShape(std::make_unique<TdtpShape>());
  c->AddShape(std::make_unique<TdtpShape>());
  doc.ClearUndo();

  // The same month records nothing and keeps the children; another deletes them first.
  c->SetMonth(c->GetMonth());
  EXPECT_EQ(doc.UndoCount(), 0);
  EXPECT_EQ(c->GetShapeCount(), 2);
  const uint16_t month = c->GetMonth();
  doc.BeginUndo();
  c->SetMonth(month == 5 ? 6 : 5);
  doc.EndUndo();
  EXPECT_EQ(c->GetShapeCount(), 0);
  // The children come back with the deletions' records and go again with the old month:
  // the calendar makes them anew when it paints.
  doc.Undo();
  EXPECT_EQ(c->GetMonth(), month);

  c->SetShowOptions(0x0079);
  doc.Undo();
  EXPECT_EQ(c->GetShowOptions(), 0x007B);
  EXPECT_EQ(ParseShowOptions(QStringLiteral("TitleYearHorizontal")), 0x0418);

  // One change of every kind, undone together.
  doc.BeginUndo();
  c->SetFontMonthName(QStringLiteral("DejaVu Sans"));
  c->SetFontDaysHeight(7.5f);
  c->SetFontWeeksStyle(fsBold | fsItalic);
  c->SetFontEventColor(TColor(0x123456));
  c->SetFontHolColor(TColor(0x0000FF));
  c->SetFirstDayOfWeekByte(1);
  c->SetFrameUseOutline(true);
  c->SetAutoSize(false);
  c->SetModifiedHoliday(true);
  c->SetCharacterSpacing(0.25f);
  doc.EndUndo();
  doc.Undo();
  EXPECT_EQ(c->GetFontMonthName(), QStringLiteral("Arial"));
  EXPECT_FLOAT_EQ(c->GetFontDaysHeight(), 12);
  EXPECT_EQ(c->GetFontWeeksStyle(), 0);
  EXPECT_EQ(c->GetFontEventColor(), TColor(0));
  EXPECT_EQ(c->GetFontHolColor(), TColor(0));
  EXPECT_EQ(c->GetFirstDayOfWeekByte(), 2);
  EXPECT_FALSE(c->FrameUseOutline());
  EXPECT_TRUE(c->AutoSize());
  EXPECT_FALSE(c->ModifiedHoliday());
  EXPECT_FLOAT_EQ(c->CharacterSpacing(), 0);
  doc.Redo();
  EXPECT_EQ(c->GetFontMonthName(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(c->GetFontWeeksStyle(), fsBold | fsItalic);
  EXPECT_EQ(c->GetFirstDayOfWeekByte(), 1);
  EXPECT_TRUE(c->ModifiedHoliday());

  // Names are compared without regard to case; layout sizes are not replayed.
  c->SetPropertyByName(QStringLiteral("fontsuncolor"), QStringLiteral("255"));
  EXPECT_EQ(c->GetFontSunColor(), TColor(255));
  c->SetPropertyByName(QStringLiteral("NumRows"), QStringLiteral("3"));
  EXPECT_EQ(c->NumRows(), 0);
  EXPECT_ANY_THROW(c->SetPropertyByName(QStringLiteral("CellWidth"), QStringLiteral("wide")));

  // The effect margins follow half the line width, at least 0.1 mm.
  c->SetFrameOutlineWidth(0.1f);
  EXPECT_FLOAT_EQ(c->CurbLeft(), 0.1f);
  c->SetFrameOutlineWidth(2);
  EXPECT_FLOAT_EQ(c->CurbLeft(), 1);
}

TEST_F(CalendarBaseTest, AutoSizeKeepsTheAlignedEdgeAndResizeScales) {
  TdtpTextNewBaseShape c;
  c.SetNumRows(6);
  c.SetBounds(100, 50, c.DocWidth(), c.DocHeight());
  ASSERT_FLOAT_EQ(c.DocWidth(), 72);
  ASSERT_FLOAT_EQ(c.DocHeight(), 6 * 9 + 4.5f);
  c.SetAlignment(1);
  c.SetVertAlign(2);
  const float right = c.DocLeft() + c.DocWidth(), bottom = c.DocTop() + c.DocHeight();
  c.SetCellWidth(10);
  c.SetCellHeight(12);
  EXPECT_FLOAT_EQ(c.DocWidth(), 80);
  EXPECT_FLOAT_EQ(c.DocLeft() + c.DocWidth(), right);
  EXPECT_FLOAT_EQ(c.DocTop() + c.DocHeight(), bottom);
  // Without week numbers seven columns; with name days no half cell.
  c.SetShowOptions(coTitle | coDaysImie);
  EXPECT_EQ(c.NumCols(), 7);
  EXPECT_FLOAT_EQ(c.DocHeight(), 6 * 12);
  // The list forms: one column per day, or the list width.
  c.SetShowOptions(coVertical);
  EXPECT_FLOAT_EQ(c.DocHeight(), 6 * 12);
  c.SetListWidth(150);
  c.SetShowOptions(coHorizontal | coVertical);
  EXPECT_FLOAT_EQ(c.DocWidth(), 150);
  EXPECT_FLOAT_EQ(c.DocHeight(), 6 * 12 + 6);

  // Resizing from 50 to 100 mm high doubles the heights of fonts and cells.
  TdtpTextNewBaseShape r;
  r.SetNumRows(5);
  r.SetCellHeight(10 - 1.0f); // 5 rows + half a cell = 49.5 mm
  r.SetCellHeight(50 / 5.5f);
  const float cell = r.GetCellHeight();
  r.SetBounds(0, 0, r.DocWidth(), 100);
  EXPECT_FLOAT_EQ(r.GetCellHeight(), cell * 2);
  for (int i = 0; i < CalendarFontSetCount; ++i)
    EXPECT_FLOAT_EQ(r.GetFontSetHeight(TCalendarFontSet(i)), 24);
  // Without auto size the size does not change.
  r.SetAutoSize(false);
  const float h = r.DocHeight();
  r.SetBounds(0, 0, r.DocWidth(), h * 3);
  EXPECT_FLOAT_EQ(r.DocHeight(), h);
}

TEST_F(CalendarBaseTest, XmlRoundTripAndDefaults) {
  TdtpTextNewBaseShape c;
  c.SetFontName(QStringLiteral("Liberation Sans"));
  c.SetFontStyle(fsBold | fsStrikeOut);
  c.SetFontEventName(QStringLiteral("Liberation Serif"));
  c.SetFontEventStyle(fsItalic);
  c.SetFontWeeksColor(TColor(0x00AA00));
  c.SetFontOthColor(TColor(0x808080));
  c.SetShowOptions(coHolidays | coLongName | coWeekNumbers);
  c.SetFirstDayOfWeekByte(7);
  c.SetFrameStyle(3);
  c.SetYear(2027);
  c.SetMonth(2);
  c.SetDay(14);
  c.SetUseKerning(true);
  c.SetNumRows(7);
  auto xml = CreateXmlDocument(QStringLiteral("Shape"));
  c.SaveToXml(xml->Root());
  // Step order inside "Font": the weeks' and events' names and colours precede their styles.
  const TXmlNode *font = xml->Root()->NodeByName(u"Font");
  ASSERT_NE(font, nullptr);
  QStringList order;
  for (int i = 0; i < font->NodeCount(); ++i)
    order << font->Nodes(i)->Name();
  EXPECT_EQ(order.indexOf(QStringLiteral("EventColor")) + 1, order.indexOf(QStringLiteral("WeeksBold")));
  EXPECT_EQ(order.last(), QStringLiteral("HolColor"));

  TNativeXml again;
  again.ReadFromString(xml->WriteToString());
  TdtpTextNewBaseShape back;
  back.LoadFromXml(again.Root());
  EXPECT_EQ(back.GetFontName(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(back.GetFontStyle(), fsBold | fsStrikeOut);
  EXPECT_EQ(back.GetFontEventName(), QStringLiteral("Liberation Serif"));
  EXPECT_EQ(back.GetFontEventStyle(), fsItalic);
  EXPECT_EQ(back.GetFontWeeksColor(), TColor(0x00AA00));
  EXPECT_EQ(back.GetFontOthColor(), TColor(0x808080));
  EXPECT_EQ(back.GetShowOptions(), coHolidays | coLongName | coWeekNumbers);
  EXPECT_EQ(back.GetFirstDayOfWeekByte(), 7);
  EXPECT_EQ(back.FrameStyle(), 3);
  EXPECT_EQ(back.GetYear(), 2027);
  EXPECT_EQ(back.GetMonth(), 2);
  EXPECT_EQ(back.GetDay(), 14);
  EXPECT_TRUE(back.UseKerning());
  EXPECT_EQ(back.NumRows(), 7);
  EXPECT_FLOAT_EQ(back.DocWidth(), c.DocWidth());
  EXPECT_FLOAT_EQ(back.DocHeight(), c.DocHeight());

  // An element without the calendar's values.
  auto bare = CreateXmlDocument(QStringLiteral("Shape"));
  TdtpTextNewBaseShape d;
  d.SetFontName(QStringLiteral("Liberation Sans"));
  d.LoadFromXml(bare->Root());
  EXPECT_EQ(d.GetShowOptions(), 0x007B); // kept
  EXPECT_EQ(d.GetFontName(), QStringLiteral("Arial"));
  EXPECT_EQ(d.GetFirstDayOfWeekByte(), 1);
  EXPECT_EQ(d.NumRows(), 8);
  EXPECT_FALSE(d.AutoSize());
  EXPECT_FLOAT_EQ(d.FrameOutlineWidth(), 0.5f);
  EXPECT_EQ(d.FrameStyle(), 2);
  EXPECT_FLOAT_EQ(d.GetFontHeight(), 0);
}

TEST_F(CalendarBaseTest, AHitOnAChildPicksTheCalendar) {
  TdtpDocument doc;
  TdtpTextNewBaseShape *c = Add(doc);
  c->SetBounds(20, 20, 72, 60);
  c->AddShape(std::make_unique<TPictureChild>());
  TdtpShape *found = nullptr;
  const TFloatPoint inside = doc.DocToScreen(TFloatPoint{25, 25});
  ASSERT_TRUE(c->FindShapeAt(TPoint{int(inside.X), int(inside.Y)}, found));
  EXPECT_EQ(found, c);
  const TFloatPoint outside = doc.DocToScreen(TFloatPoint{5, 5});
  EXPECT_FALSE(c->FindShapeAt(TPoint{int(outside.X), int(outside.Y)}, found));
}

namespace {
class TTextCalendar : public TdtpTextNewBaseShape {
public:
  using TdtpTextNewBaseShape::DrawText;
  using TdtpTextNewBaseShape::MeasureText;
};
} // namespace

TEST_F(CalendarBaseTest, TextStepMeasuresAndFillsInTheSetsFont) {
  TdtpDocument doc;
  doc.FontManager().GlyphContext().RegisterFontFile(
      QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  auto shape = std::make_unique<TTextCalendar>();
  TTextCalendar *c = shape.get();
  doc.AddShape(std::move(shape));
  c->SetFontName(QStringLiteral("Liberation Sans"));
  c->SetFontMonthName(QStringLiteral("Liberation Sans"));
  c->SetFontHeight(10);
  c->SetFontMonthHeight(20);
  const double small = c->MeasureText(cfGeneral, QStringLiteral("28"));
  EXPECT_GT(small, 5);
  EXPECT_NEAR(c->MeasureText(cfMonth, QStringLiteral("28")), 2 * small, 0.01);

  // At 4 pixels per millimetre, the baseline's left end at (5, 15) mm: the glyphs stand
  // above the baseline from x = 20 px on, in the opaque colour.
  TFloatMatrix m = IdentityMatrix;
  m.A = m.D = 4;
  c->SetTransformMatrix(m);
  TBitmap32 b(200, 100);
  b.Clear(clTransparent32);
  c->DrawText(b, cfGeneral, QStringLiteral("28"), 5, 15, TColor(0x0000FF));
  int red = 0, below = 0, left = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor32 p = b.Pixel(x, y);
      if (p.A() == 255 && p.R() == 255 && p.G() == 0) ++red;
      if (p.A() > 0 && y > 62) ++below;
      if (p.A() > 0 && x < 19) ++left;
    }
  EXPECT_GT(red, 200);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(left, 0);

  // Without a document there is no font: nothing is measured or drawn.
  TTextCalendar lone;
  EXPECT_EQ(lone.MeasureText(cfGeneral, QStringLiteral("28")), 0);
}
