/*
 * Checks the last-used settings that new shapes receive: text and memo fonts, polygon fill and
 * outline, and the values of list and grid calendars. The tests change the shared defaults through
 * their accessors or, for grids, capture them from a shape, then apply them to a new shape and
 * read it back. The defaults are global, so the fixture resets them before and after each test.
 * Grids also depend on the order of calls, because a flag makes the next capture do nothing after
 * a reset and after an apply.
 */
#include "panels/shapedefaults.h"

#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "engine/engine.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/textshape.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

class ShapeDefaultsTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    ResetShapeDefaults();
  }
  void TearDown() override { ResetShapeDefaults(); }
};

// Writes down the setters a grid calendar receives, in order.
class TSpyGrid : public TdtpCalendarShape {
public:
  void SetDocWidth(float V) override {
    Log(QStringLiteral("DocWidth %1").arg(V));
    TdtpCalendarShape::SetDocWidth(V);
  }
  void SetDocHeight(float V) override {
    Log(QStringLiteral("DocHeight %1").arg(V));
    TdtpCalendarShape::SetDocHeight(V);
  }
  void SetCellWidth(float V) override {
    Log(QStringLiteral("CellWidth %1").arg(V));
    TdtpCalendarShape::SetCellWidth(V);
  }
  void SetCellHeight(float V) override {
    Log(QStringLiteral("CellHeight %1").arg(V));
    TdtpCalendarShape::SetCellHeight(V);
  }
  // Logs no value, only that a font name arrived at this point. Like the other setters here it
  // passes the call on, so the spy still behaves as a real grid.
  void SetFontSetName(TCalendarFontSet Set, const QString &V) override {
    Log(QStringLiteral("FontName"));
    TdtpCalendarShape::SetFontSetName(Set, V);
  }
  void Log(const QString &Call) { Calls << Call; }
  QStringList Calls;
};

TEST_F(ShapeDefaultsTest, NewTextShapesTakeTheLastFontAndSize) {
  TdtpTextShape T;
  // Other values go in first, so that applied defaults can be told from what the shape already
  // had. The expected height is 28 points in millimetres: 28 * 25.4 / 72 = 9.878.
  T.SetFontName(QStringLiteral("Arial"));
  T.SetFontSize(12);
  ApplyTextShapeDefaults(&T);
  EXPECT_EQ(T.GetFontName(), QStringLiteral("Tahoma"));
  EXPECT_NEAR(T.GetFontHeight(), 9.878, 5e-4);

  TextShapeDefaults().LastTextFontName = QStringLiteral("Verdana");
  TextShapeDefaults().LastTextFontSizePt = 250;
  TdtpMemoShape M;
  ApplyMemoShapeDefaults(&M);
  EXPECT_EQ(M.GetFontName(), QStringLiteral("Verdana"));
  EXPECT_NEAR(M.FontSize(), 250, 1e-3);

  // Nothing happens to nil and to shapes of another kind.
  ApplyTextShapeDefaults(nullptr);
  TdtpEllipseShape E;
  ApplyTextShapeDefaults(&E);
  TdtpTextShape Plain;
  ApplyCalendarListDefaults(&Plain);
  ApplyCalendarGridDefaults(&Plain);
  ApplyPolygonShapeDefaults(&Plain);
  // Shapes of the wrong kind stay as they were built, and the capture flag, set since the reset,
  // is not changed by them.
  EXPECT_EQ(Plain.GetFontName(), TdtpTextShape().GetFontName());
  EXPECT_TRUE(SkipGridCapture());
}

TEST_F(ShapeDefaultsTest, NewPolygonShapesTakeTheSevenLastValues) {
  struct Case {
    const char *What;
    TPolygonShapeDefaults Values;
  };
  TPolygonShapeDefaults Changed;
  Changed.LastFillAlpha = 40;
  Changed.LastUseFill = false;
  Changed.LastUseOutline = false;
  Changed.LastFillColor = TColor(0x00FF00);
  Changed.LastOutlineColor = TColor(0x0000FF);
  Changed.LastOutlineWidth = 2.5f;
  Changed.LastOutlineStyle = 0;
  for (const Case &K : {Case{"start", TPolygonShapeDefaults()}, Case{"changed", Changed}}) {
    PolygonShapeDefaults() = K.Values;
    TdtpEllipseShape E;
    E.SetFillAlpha(7);
    // In both runs the flags start as the opposite of what is to come, so a flag that the apply
    // function leaves out shows up as a failure.
    E.SetUseFill(!K.Values.LastUseFill);
    E.SetUseOutline(!K.Values.LastUseOutline);
    E.SetFillColor(TColor(0x123456));
    E.SetOutlineColor(TColor(0x654321));
    E.SetOutlineWidth(9);
    E.SetStippleSize(1);
    ApplyPolygonShapeDefaults(&E);
    EXPECT_EQ(E.FillAlpha(), K.Values.LastFillAlpha) << K.What;
    EXPECT_EQ(E.UseFill(), K.Values.LastUseFill) << K.What;
    EXPECT_EQ(E.UseOutline(), K.Values.LastUseOutline) << K.What;
    EXPECT_EQ(E.FillColor(), K.Values.LastFillColor) << K.What;
    EXPECT_EQ(E.OutlineColor(), K.Values.LastOutlineColor) << K.What;
    EXPECT_FLOAT_EQ(E.OutlineWidth(), K.Values.LastOutlineWidth) << K.What;
    EXPECT_FLOAT_EQ(E.StippleSize(), float(K.Values.LastOutlineStyle)) << K.What;
  }
  EXPECT_EQ(TPolygonShapeDefaults().LastFillColor, TColor(0xFF0000));
}

TEST_F(ShapeDefaultsTest, ListCalendarsTakeTheEventHeightOfTheirName) {
  // 20 points are 20 * 25.4 / 72 = 7.0556 mm, the month height expected below for each name.
  ListCalendarDefaults().FontMonthHeight = PointsToMm(20);
  const struct {
    const char *Name;
    float EventHeight;
  } Cases[] = {{"Calendar H", 0.7056f}, {"Calendar V", 2.1167f}, {"", 2.1167f}};
  // The name decides the event height: Calendar H gets 2 points, 0.7056 mm, while Calendar V and
  // an empty name get 6 points, 2.1167 mm.
  for (const auto &K : Cases) {
    TdtpCalendarListShape C;
    C.SetName(QString::fromLatin1(K.Name));
    ApplyCalendarListDefaults(&C);
    EXPECT_NEAR(C.GetFontEventHeight(), K.EventHeight, 1e-4) << K.Name;
    EXPECT_NEAR(C.GetFontMonthHeight(), 7.0556, 1e-4) << K.Name;
    EXPECT_NEAR(C.GetFontHeightPts(), 8, 1e-4);
    EXPECT_NEAR(C.GetFontDaysHeight(), 2.1167, 1e-4);
    EXPECT_EQ(C.GetShowOptions(), 0x0DB);
    EXPECT_EQ(C.GetFontSunColor(), TColor(255));
    EXPECT_EQ(C.GetFontOthColor(), TColor(0x808080));
  }
}

TEST_F(ShapeDefaultsTest, ANewGridCopiesTheLastGridShownButNotTheFirstAfterStartOrAnInsert) {
  TdtpCalendarShape Shown;
  Shown.SetDocWidth(120);
  Shown.SetDocHeight(90);
  Shown.SetCellWidth(12); // the grid fits its size to the cells
  Shown.SetCellHeight(12);
  Shown.SetFontDaysName(QStringLiteral("Verdana"));
  Shown.SetFrameUseOutline(true);

  // The reset has set the flag, so this call only clears it and the default width stays 75.
  CaptureGridCalendarDefaults(Shown); // the first grid after start is not taken
  EXPECT_FLOAT_EQ(GridCalendarDefaults().DocWidth, 75);
  EXPECT_FALSE(SkipGridCapture());

  TSpyGrid Fresh;
  ApplyCalendarGridDefaults(&Fresh);
  // The document size has to come before the cell size: setting a cell can change the size of the
  // grid, so the cells get the last word.
  EXPECT_EQ(Fresh.Calls.mid(0, 4), QStringList({QStringLiteral("DocWidth 75"), QStringLiteral("DocHeight 75"),
                                                 QStringLiteral("CellWidth 9"), QStringLiteral("CellHeight 9")}));
  EXPECT_NEAR(Fresh.GetFontEventHeight(), 0.9407, 1e-4);
  EXPECT_NEAR(Fresh.GetFontHeightPts(), 16, 1e-3);
  EXPECT_FALSE(Fresh.FrameUseOutline());
  // Applying the defaults has set the flag again, which keeps the new grid from being captured in
  // place of the last one shown.
  EXPECT_TRUE(SkipGridCapture());
  CaptureGridCalendarDefaults(Fresh); // its own first refill
  EXPECT_FALSE(SkipGridCapture());

  // The flag is clear now, so this capture is taken and the next grid gets the values of Shown.
  CaptureGridCalendarDefaults(Shown);
  TSpyGrid Next;
  ApplyCalendarGridDefaults(&Next);
  // The sizes are read from Shown instead of being written as 120 and 90, because setting its
  // cells may have changed them.
  const QString Size = QStringLiteral("DocWidth %1|DocHeight %2|CellWidth 12|CellHeight 12|FontName")
                           .arg(Shown.DocWidth())
                           .arg(Shown.DocHeight());
  EXPECT_EQ(Next.Calls.mid(0, 5), Size.split(QLatin1Char('|')));
  EXPECT_FLOAT_EQ(Next.GetCellHeight(), 12);
  EXPECT_EQ(Next.GetFontDaysName(), QStringLiteral("Verdana"));
  EXPECT_TRUE(Next.FrameUseOutline());
}

} // namespace
