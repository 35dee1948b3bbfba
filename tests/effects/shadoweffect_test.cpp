// The shadow effect: direction from angle and from stored offsets, last values, undo, XML,
// margins and the shadow's pixels.

#include "effecttestkit.h"

#include "effects/shadoweffect.h"
#include "engine/shapes/shapevalues.h"

namespace {

constexpr TColor32 Red(0xFFFF0000u);

// A 20 x 12 bitmap with an opaque red 4 x 4 block at (4, 3).
TBitmap32 Block(uint8_t Alpha = 255) {
  // The right and bottom edges of the rectangle are exclusive: 4 to 8 and 3 to 7 cover columns 4
  // to 7 and rows 3 to 6.
  TBitmap32 b(20, 12);
  b.FillRect(TRect{4, 3, 8, 7}, TColor32((uint32_t(Alpha) << 24) | 0xFF0000u));
  return b;
}

// Measures how much is painted in total. An opaque pixel counts 255, so shape and shadow areas can
// be checked as multiples of it.
uint64_t AlphaSum(const TBitmap32 &B) {
  uint64_t s = 0;
  for (size_t i = 0; i < B.CellCount(); ++i)
    s += B.Bits()[i].A();
  return s;
}

// Adds nothing to EffectTest; it gives these tests a suite name of their own.
class ShadowTest : public EffectTest {};

} // namespace

// New effects take the values last set on an effect in the document, so the test checks the
// initial values, the inherited ones and the reset in that order.
TEST_F(ShadowTest, NewShadowsStartDownRightAndFollowTheLastAngle) {
  ASSERT_TRUE(IsRegistered("TdtpShadowEffect", true, "Dekor", 4));

  for (int round = 0; round < 2; ++round) { // a second new shadow derives the same
    TdtpShadowEffect e;
    EXPECT_EQ(e.DeltaA(), 135);
    EXPECT_FLOAT_EQ(e.DeltaS(), 1);
    // At 135 degrees the unit direction is split evenly, 0.5 to the right and 0.5 down.
    EXPECT_FLOAT_EQ(e.DeltaX(), 0.5f);
    EXPECT_FLOAT_EQ(e.DeltaY(), 0.5f);
    EXPECT_FLOAT_EQ(e.Blur(), 1);
    EXPECT_FLOAT_EQ(e.Intensity(), 1);
    EXPECT_EQ(e.Color(), TColor(0));
    EXPECT_EQ(e.GetShortName(), QStringLiteral("Shadow"));
    EXPECT_EQ(e.Category(), QStringLiteral("Dekor"));
  }
  // From here the effect belongs to the document, and its setters also change what the next new
  // effect starts with.
  TdtpShadowEffect *s = Add(std::make_unique<TdtpShadowEffect>());
  s->SetDeltaA(90);
  s->SetBlur(3);
  TdtpShadowEffect next;
  EXPECT_EQ(next.DeltaA(), 90);
  // The offsets are not the old 0.5 and 0.5 but follow from the inherited angle: 90 degrees points
  // straight right.
  EXPECT_FLOAT_EQ(next.DeltaX(), 1);
  EXPECT_FLOAT_EQ(next.DeltaY(), 0);
  EXPECT_FLOAT_EQ(next.Blur(), 3);
  ResetEffectDefaults();
  // The remembered values outlive the effects, so the reset has to bring back 135 for an effect
  // made afterwards.
  EXPECT_EQ(TdtpShadowEffect().DeltaA(), 135);
}

// The offsets run linearly between the axes and are not sine and cosine. At 30 degrees X is 30 /
// 90 = 1/3 and Y is -(1 - 1/3) = -2/3, where a sine would give 0.5 for X.
TEST_F(ShadowTest, DirectionFromAngle) {
  struct Row {
    int A;
    float X, Y;
  } rows[] = {{0, 0, -1},
              {45, 0.5f, -0.5f},
              {90, 1, 0},
              {135, 0.5f, 0.5f},
              {180, 0, 1},
              {-180, 0, 1},
              {-90, -1, 0},
              {-45, -0.5f, -0.5f},
              {-135, -0.5f, 0.5f},
              {270, -1, 0},
              {30, 1.f / 3, -2.f / 3}};
  // One effect serves all rows, so a row also shows that nothing of the previous angle remains.
  TdtpShadowEffect e;
  for (const Row &r : rows) {
    e.SetDeltaA(r.A);
    EXPECT_NEAR(e.DeltaX(), r.X, 1e-6) << r.A;
    EXPECT_NEAR(e.DeltaY(), r.Y, 1e-6) << r.A;
    // The absolute offsets add up to 1 at any of these angles; the length of the shadow is kept
    // apart from them in DeltaS.
    EXPECT_NEAR(std::abs(e.DeltaX()) + std::abs(e.DeltaY()), 1, 1e-6);
  }
}

// Data with offsets but neither angle nor distance gets both derived on loading, while the offsets
// keep their stored values.
TEST_F(ShadowTest, StoredOffsetsWithoutAngleDeriveIt) {
  // Where neither angle nor distance is given, S is the larger absolute offset: 2 and -2 give 2, 1
  // and 3 give 3. The angle follows from the signs when the offsets are equal in size or one of
  // them is 0.
  struct Row {
    const char *Values;
    int A;
    float S, X, Y;
  } rows[] = {
      {"<DeltaX>-1</DeltaX><DeltaY>1</DeltaY>", -135, 1, -1, 1},
      {"<DeltaX>1</DeltaX><DeltaY>0</DeltaY>", 90, 1, 1, 0},
      {"<DeltaX>-1</DeltaX>", -90, 1, -1, 0},
      {"<DeltaY>1</DeltaY>", -180, 1, 0, 1},
      {"<DeltaY>-1</DeltaY>", 0, 1, 0, -1},
      {"<DeltaX>2</DeltaX><DeltaY>-2</DeltaY>", 45, 2, 2, -2},
      {"<DeltaX>-0.5</DeltaX><DeltaY>-0.5</DeltaY>", -45, 0.5f, -0.5f, -0.5f},
      {"", 0, 0, 0, 0},
      {"<DeltaX>1</DeltaX><DeltaY>3</DeltaY>", 13, 3, 1, 3},                                  // no rule: stays 13
      {"<DeltaA>90</DeltaA><DeltaX>0.25</DeltaX><DeltaY>0.75</DeltaY>", 90, 1, 0.25f, 0.75f}, // angle set
      {"<DeltaS>2</DeltaS><DeltaX>1</DeltaX><DeltaY>1</DeltaY>", 13, 2, 1, 1},                // distance set
  };
  for (const Row &r : rows) {
    // Builds the smallest element the loader accepts by class name, so values that are not in the
    // row are truly absent.
    const QByteArray xml = QByteArray("<Effect><ClassName>TdtpShadowEffect</ClassName>") + r.Values + "</Effect>";
    std::unique_ptr<TdtpEffect> e = LoadEffectXml(xml);
    auto *s = dynamic_cast<TdtpShadowEffect *>(e.get());
    // Covers both a failed load and a wrong class, since the cast gives null for either.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->DeltaA(), r.A) << r.Values;
    EXPECT_FLOAT_EQ(s->DeltaS(), r.S) << r.Values;
    // The first row shows the difference: -135 degrees set by hand would give -0.5 and 0.5, but
    // the stored -1 and 1 remain.
    EXPECT_FLOAT_EQ(s->DeltaX(), r.X) << r.Values << " kept as stored";
    EXPECT_FLOAT_EQ(s->DeltaY(), r.Y) << r.Values;
    // A value absent from the XML reads as 0, not as the 1 that a newly made effect has.
    EXPECT_FLOAT_EQ(s->Intensity(), 0);
    EXPECT_FLOAT_EQ(s->Blur(), 0);
  }
}

// The values differ from those of a new effect, so a property that is lost on the way cannot pass
// by chance.
TEST_F(ShadowTest, XmlRoundTrip) {
  TdtpShadowEffect e;
  e.SetDeltaA(-45);
  e.SetDeltaS(2.5f);
  e.SetIntensity(0.75f);
  e.SetBlur(4.125f);
  e.SetColor(TColor::FromRGB(10, 20, 30));
  e.SetSource(-1);
  const QByteArray xml = EffectXml(e);
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(xml);
  // Checks names and order together, because the elements are written in a fixed sequence.
  EXPECT_EQ(ElementNames(*doc->Root()),
            (std::vector<QString>{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source"),
                                  QStringLiteral("DeltaA"), QStringLiteral("DeltaS"), QStringLiteral("DeltaX"),
                                  QStringLiteral("DeltaY"), QStringLiteral("Intensity"), QStringLiteral("Blur"),
                                  QStringLiteral("Color")}));
  std::unique_ptr<TdtpEffect> loaded = LoadEffectXml(xml);
  auto *s = dynamic_cast<TdtpShadowEffect *>(loaded.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->DeltaA(), -45);
  EXPECT_FLOAT_EQ(s->DeltaS(), 2.5f);
  // The angle of -45 gives -0.5 for both offsets; the distance of 2.5 is not multiplied into them.
  EXPECT_FLOAT_EQ(s->DeltaX(), -0.5f);
  EXPECT_FLOAT_EQ(s->DeltaY(), -0.5f);
  EXPECT_FLOAT_EQ(s->Intensity(), 0.75f);
  EXPECT_FLOAT_EQ(s->Blur(), 4.125f);
  EXPECT_EQ(s->Color(), TColor::FromRGB(10, 20, 30));
  EXPECT_EQ(s->Source(), -1);
  // Saving the loaded effect must give the same bytes, which also covers properties not compared
  // one by one above.
  EXPECT_EQ(EffectXml(*s), xml);
}

// Undo keeps the old value as text and sets it again by property name, so the texts must be exact
// enough to restore numbers and colours.
TEST_F(ShadowTest, SettersRecordOldValuesAndUndoRestoresThem) {
  TdtpShadowEffect *s = Add(std::make_unique<TdtpShadowEffect>());
  s->SetDeltaA(45);
  // Setting the angle also moves both offsets, but that must not add steps of its own.
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Name, QStringLiteral("0.DeltaA"));
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("135"));
  Doc.Undo(Root);
  EXPECT_EQ(s->DeltaA(), 135);
  EXPECT_FLOAT_EQ(s->DeltaX(), 0.5f) << "offsets recomputed";
  EXPECT_FLOAT_EQ(s->DeltaY(), 0.5f);
  Doc.Redo(Root);
  EXPECT_EQ(s->DeltaA(), 45);

  // Starts a new count; the step from the angle would otherwise be included in the size checked
  // below.
  Doc.Undos.clear();
  s->SetBlur(2.3f);
  s->SetDeltaS(0.7f);
  s->SetIntensity(1.9f);
  s->SetColor(TColor(0x80000005u)); // a system colour: the top bit survives the text
  s->SetColor(TColor(0x80000005u)); // unchanged: nothing
  s->SetDeltaX(0.1f);               // not recorded
  s->SetDeltaY(0.2f);
  // Blur, distance, intensity and the first colour give four steps. The repeated colour and the
  // two offsets give none.
  ASSERT_EQ(Doc.Undos.size(), 4u);
  // A second round of four changes, so that undo has the values of the first round to return to.
  s->SetColor(TColor(0x123456));
  s->SetBlur(0.1f);
  s->SetDeltaS(12.5f);
  s->SetIntensity(0);
  for (int i = 0; i < 4; ++i)
    Doc.Undo(Root);
  // Values such as 2.3 and 0.7 have no exact binary form, so this also tests the digits kept in
  // the text.
  EXPECT_FLOAT_EQ(s->Blur(), 2.3f);
  EXPECT_FLOAT_EQ(s->DeltaS(), 0.7f);
  EXPECT_FLOAT_EQ(s->Intensity(), 1.9f);
  EXPECT_EQ(s->Color(), TColor(0x80000005u));

  // Text that is no number must throw before anything is assigned; the next line checks that the
  // blur is still 2.3.
  EXPECT_THROW(s->SetPropertyByName(QStringLiteral("Blur"), QStringLiteral("soft")), EConvertError);
  EXPECT_FLOAT_EQ(s->Blur(), 2.3f);
  s->SetPropertyByName(QStringLiteral("Enabled"), QStringLiteral("False"));
  EXPECT_FALSE(s->Enabled());
}

// The margins tell the shape how much room its shadow needs on each side, in millimetres.
TEST_F(ShadowTest, MarginsFollowBlurAndOffset) {
  TdtpShadowEffect e;
  float l = 0, t = 0, r = 0, b = 0;
  // Right and bottom come out 1 larger than left and top, twice the offset of 0.5, because the
  // shadow moves towards them and away from the other two.
  e.AdjustMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 1.0f);
  EXPECT_FLOAT_EQ(r, 2.0f);
  EXPECT_FLOAT_EQ(t, 1.0f);
  EXPECT_FLOAT_EQ(b, 2.0f);
  e.SetBlur(0);
  e.SetDeltaA(-90);
  e.SetDeltaS(3);
  // Starts from 1 instead of 0 to show that the effect adds to what other effects already asked
  // for.
  l = t = r = b = 1;
  e.AdjustMargins(l, t, r, b);
  // An offset of -3 adds 3 on the left: 1 + 3 = 4. The right side keeps its 1 and does not shrink
  // by the same amount.
  EXPECT_FLOAT_EQ(l, 4);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(t, 1);
  EXPECT_FLOAT_EQ(b, 1);
}

// With no blur the shadow is an exact copy of the shape's outline, so single pixels and the total
// alpha can be worked out by hand.
TEST_F(ShadowTest, ShadowPixelsLieAtTheOffsetBelowTheShape) {
  TdtpShadowEffect e;
  e.SetBlur(0);
  TBitmap32 b = Block();
  TDeviceContext dc = PlainContext(4); // offset 0.5 mm = 2 pixels right and down
  e.Apply(b, dc);
  EXPECT_EQ(b.Pixel(5, 4), Red) << "the shape stays on top";
  // The block covers columns 4 to 7 and rows 3 to 6, its shadow columns 6 to 9 and rows 5 to 8.
  // (9, 8) is therefore the last shadow pixel and (10, 9) lies just outside.
  EXPECT_EQ(b.Pixel(9, 8), clBlack32);
  EXPECT_EQ(b.Pixel(6, 8), clBlack32);
  EXPECT_EQ(b.Pixel(5, 8), clTransparent32);
  EXPECT_EQ(b.Pixel(9, 4), clTransparent32);
  EXPECT_EQ(b.Pixel(10, 9), clTransparent32);
  // The shape has 16 pixels. The shadow has 16 too, but 2 x 2 of them are hidden under the shape,
  // which leaves 12.
  EXPECT_EQ(AlphaSum(b), 255u * (16 + 12));

  // Twice the resolution: twice the pixels.
  TBitmap32 fine(40, 24);
  fine.FillRect(TRect{8, 6, 16, 14}, Red);
  TDeviceContext dc8 = PlainContext(8);
  e.Apply(fine, dc8);
  // The shift is now 0.5 * 8 = 4 pixels, so the shadow ends at column 19 and row 17.
  EXPECT_EQ(fine.Pixel(19, 17), clBlack32);
  EXPECT_EQ(fine.Pixel(20, 17), clTransparent32);
  // Twice the width and twice the height give four times the painted area.
  EXPECT_EQ(AlphaSum(fine), 4 * AlphaSum(b));
}

// The shadow's alpha is the source alpha times the intensity, cut off at 255; its colour comes
// from the effect and not from the shape.
TEST_F(ShadowTest, IntensityColourAndTransparency) {
  struct Row {
    float Intensity;
    uint8_t SourceAlpha;
    TColor Color;
    TColor32 Expected; // the shadow pixel at (9, 8)
  } rows[] = {
      {1, 255, TColor::FromRGB(0, 0, 255), TColor32(0xFF0000FFu)},
      {0.5f, 255, TColor(0), TColor32(0x7F000000u)},
      {0, 255, TColor(0), clTransparent32},
      {2, 128, TColor::FromRGB(255, 255, 0), TColor32(0xFFFFFF00u)},
  };
  for (const Row &r : rows) {
    TdtpShadowEffect e;
    e.SetBlur(0);
    e.SetIntensity(r.Intensity);
    e.SetColor(r.Color);
    TBitmap32 b = Block(r.SourceAlpha);
    TDeviceContext dc = PlainContext(4);
    e.Apply(b, dc);
    EXPECT_EQ(b.Pixel(9, 8), r.Expected) << r.Intensity;
    // Compares the whole bitmap, since a single transparent pixel would not exclude a shadow
    // elsewhere.
    if (r.Intensity == 0) {
      const TBitmap32 orig = Block();
      EXPECT_TRUE(std::equal(b.Bits(), b.Bits() + b.CellCount(), orig.Bits())) << "no shadow at all";
    }
  }
  TdtpShadowEffect e;
  // At 20 pixels per millimetre the default blur of 1 mm is wider than this bitmap, so the case
  // also covers a radius larger than the picture.
  TBitmap32 empty(16, 16);
  TDeviceContext dc = PlainContext(20);
  e.Apply(empty, dc);
  // The full value must be 0. A shadow colour left behind with alpha 0 would be invisible but
  // still fail here.
  EXPECT_TRUE(std::all_of(empty.Bits(), empty.Bits() + empty.CellCount(), [](TColor32 p) { return p.ARGB == 0; }))
      << "a transparent bitmap stays transparent black";
}

TEST_F(ShadowTest, BlurSpreadsTheShadowAndSmallRadiiKeepItHard) {
  TdtpShadowEffect hard;
  hard.SetBlur(0);
  TBitmap32 a(60, 60);
  a.FillRect(TRect{20, 20, 30, 30}, Red);
  // Copied before the first Apply, because the effect paints into the bitmap it is given.
  TBitmap32 b = a, c = a;
  TDeviceContext dc = PlainContext(4);
  hard.Apply(a, dc);
  TdtpShadowEffect small; // 0.3 mm at 4 px/mm: radius 1.2 rounds to 1
  small.SetBlur(0.3f);
  small.Apply(b, dc);
  EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + a.CellCount(), b.Bits())) << "below 2 pixels nothing is blurred";
  TdtpShadowEffect soft;
  // 2 mm at 4 pixels per millimetre, well above the limit where blurring starts.
  soft.SetBlur(2); // 8 pixels
  soft.Apply(c, dc);
  // The block ends at 29 and the shift is 2, so (31, 31) is the outermost corner of the hard
  // shadow.
  EXPECT_LT(c.Pixel(31, 31).A(), 255) << "the shadow's corner fades";
  EXPECT_GT(c.Pixel(36, 25).A(), 0) << "and reaches beyond the hard shadow";
  // (36, 25) is five pixels to the right of the hard shadow, so alpha there can only come from the
  // blur.
  EXPECT_EQ(a.Pixel(36, 25).A(), 0);
  EXPECT_EQ(c.Pixel(25, 25), Red);
  // The blur moves shadow around but keeps (nearly) its total.
  const double hardShadow = double(AlphaSum(a)) - 100 * 255, softShadow = double(AlphaSum(c)) - 100 * 255;
  // The 100 opaque shape pixels are taken off both sums. The hard shadow then shows 100 - 64 = 36
  // pixels or 9180, so the soft one must exceed 8262.
  EXPECT_GT(softShadow, hardShadow * 0.9);
}

// Checks the path from the effect's margins to the rendered shape: the cache must grow by the
// shadow's room, and the shadow must fill it.
TEST_F(ShadowTest, RenderedShapeGetsRoomForItsShadow) {
  TdtpShadowEffect *s = Add(std::make_unique<TdtpShadowEffect>());
  s->SetBlur(0);
  s->SetDeltaA(180);
  s->SetDeltaS(2);
  // 180 degrees points straight down, so the whole distance of 2 goes to the bottom and the top
  // needs nothing.
  EXPECT_FLOAT_EQ(Shape->CurbBottom(), 2);
  EXPECT_FLOAT_EQ(Shape->CurbTop(), 0);
  const TBitmap32 &c = RenderCache(2);
  ASSERT_EQ(c.Width(), 40);
  // At 2 pixels per millimetre the shape takes 20 rows and the 2 mm below it add 4.
  ASSERT_EQ(c.Height(), 24) << "2 mm more at the bottom";
  EXPECT_EQ(c.Pixel(10, 19), Red);
  EXPECT_EQ(c.Pixel(10, 20), clBlack32);
  EXPECT_EQ(c.Pixel(10, 23), clBlack32);
  // The left edge is checked too: a shadow that goes straight down must keep the shape's full
  // width.
  EXPECT_EQ(c.Pixel(0, 23), clBlack32);
}

// Shifting by an index into the pixel array would carry columns past the right edge over to the
// start of the next row; this test catches that.
TEST_F(ShadowTest, ShadowIsATranslationNeverWrappingIntoTheNextRow) {
  TdtpShadowEffect e;
  e.SetBlur(0);
  e.SetDeltaA(90);
  TBitmap32 b(10, 6);
  // Columns 7 to 9 move by 2 to columns 9 to 11. The last two do not exist and must be dropped,
  // not drawn at columns 0 and 1 one row lower.
  b.FillRect(TRect{7, 1, 10, 3}, Red); // touches the right edge
  TDeviceContext dc = PlainContext(2);           // 2 pixels to the right
  e.Apply(b, dc);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(b.Pixel(x, y), clTransparent32) << x << "," << y;
  EXPECT_EQ(b.Pixel(9, 1), Red);

  // A shift beyond the bitmap leaves no shadow at all, also beyond its cell count.
  for (float distance : {30.0f, 1e6f, 3e9f}) {
    // At 2 pixels per millimetre, 30 mm is 60 pixels. That is beyond the width of 20 but within
    // the 240 cells, where an index shift would draw three rows lower. The distance of 3e9 gives
    // 6e9 pixels, more than a 32-bit integer can hold.
    e.SetDeltaS(distance);
    TBitmap32 c = Block();
    e.Apply(c, dc);
    EXPECT_TRUE(std::equal(c.Bits(), c.Bits() + c.CellCount(), Block().Bits())) << distance;
  }
}
