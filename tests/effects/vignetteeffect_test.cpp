// The vignette and image border effects: values, undo, XML and their pixels.

#include "effecttestkit.h"

#include "effects/vignetteeffect.h"
#include "platform/gfx/blurs.h"

namespace {

// Checks two border effects through their common base class: one covers the picture outside a
// clear area with a colour, the other blurs the picture's outer ring and draws a line along its
// inner side. Pixel tests apply a loose effect to a bitmap at ReferenceDpm, where Blur 1 means 5
// pixels, and mostly use Blur 0 so that edges are hard and colours can be compared exactly. Undo
// and cache tests attach the effect to the fixture's shape instead. New effects start from the
// last values set on their class, so expected defaults depend on those being reset.
constexpr float ReferenceDpm = 13.6333332f;

// A picture whose every pixel differs: red = x, green = y, opaque.
TBitmap32 Ramp(int W, int H) {
  // The casts wrap at 256, so pixels are distinct only up to 256 columns and rows. The largest
  // picture used here is 200 x 100.
  TBitmap32 b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      b.Pixel(x, y) = TColor32::FromChannels(uint8_t(x), uint8_t(y), 77);
  return b;
}

// Adds nothing to its base but the suite name. The tests stand outside the unnamed namespace and
// still reach it, being in the same file.
class BorderTest : public EffectTest {};

} // namespace

TEST_F(BorderTest, FactoryValuesRegistrationAndLastValues) {
  // Holds just the values in which the two classes differ. The other defaults are the same for
  // both and are checked as constants in the loop.
  struct Row {
    const char *Name;
    int Order, Rounded, Coverage;
  } rows[] = {{"TdtpVignetteEffect", 15, 50, 10}, {"TdtpImageBorderEffect", 16, 1, 20}};
  for (const Row &row : rows) {
    const TEffectClassHolder *it = RegisteredEffect(row.Name);
    ASSERT_NE(it, nullptr);
    EXPECT_TRUE(it->Listed);
    EXPECT_EQ(it->Category, QStringLiteral("Dekor"));
    EXPECT_EQ(it->Order, row.Order);
    // Creating through the registered class also proves that the entry builds the right kind of
    // object. The unique_ptr owns it, and e is only a typed view of it.
    std::unique_ptr<TdtpEffect> made = it->EffectClass->Create();
    auto *e = dynamic_cast<TdtpBorderEffectBase *>(made.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Category(), QStringLiteral("Dekor"));
    EXPECT_EQ(e->Order(), row.Order);
    EXPECT_FLOAT_EQ(e->Blur(), 10);
    EXPECT_EQ(e->Rounded(), row.Rounded);
    EXPECT_EQ(e->Coverage(), row.Coverage);
    EXPECT_EQ(e->XOffset(), 0);
    EXPECT_EQ(e->YOffset(), 0);
    EXPECT_EQ(e->Intensity(), 255);
    EXPECT_EQ(e->BorderColor(), TColor(0));
  }
  EXPECT_EQ(TdtpVignetteEffect().GetShortName(), QStringLiteral("Vignette"));
  EXPECT_EQ(TdtpImageBorderEffect().GetShortName(), QStringLiteral("ImageBorder"));
  // Each class keeps its own last values.
  TdtpVignetteEffect v;
  // Setters on a loose effect also store the value for its class, so a vignette constructed
  // afterwards starts with 33 while an image border still starts with 20.
  v.SetCoverage(33);
  v.SetBlur(2.5f);
  EXPECT_EQ(TdtpVignetteEffect().Coverage(), 33);
  EXPECT_FLOAT_EQ(TdtpVignetteEffect().Blur(), 2.5f);
  EXPECT_EQ(TdtpImageBorderEffect().Coverage(), 20);
  // Without this the 33 and 2.5 would be the starting values of the next vignette.
  ResetEffectDefaults();
  EXPECT_EQ(TdtpVignetteEffect().Coverage(), 10);
}

TEST_F(BorderTest, XmlRoundTripOfBothClasses) {
  std::unique_ptr<TdtpBorderEffectBase> effects[] = {std::make_unique<TdtpVignetteEffect>(),
                                                     std::make_unique<TdtpImageBorderEffect>()};
  for (auto &e : effects) {
    // The values differ from one another and from the defaults of both classes, so a swapped or
    // skipped element shows up. The negative coverage must survive as it is.
    e->SetBlur(3.25f);
    e->SetRounded(7);
    e->SetCoverage(-4);
    e->SetXOffset(12);
    e->SetYOffset(30);
    e->SetIntensity(200);
    e->SetBorderColor(TColor(0x00A1B2C3u));
    const QByteArray xml = EffectXml(*e);
    auto doc = CreateXmlDocument(QString());
    doc->ReadFromString(xml);
    // The comparison is of ordered lists, so the sequence of the elements counts as well as their
    // names.
    EXPECT_EQ(ElementNames(*doc->Root()),
              (std::vector<QString>{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source"),
                                    QStringLiteral("Blur"), QStringLiteral("Rounded"), QStringLiteral("Coverage"),
                                    QStringLiteral("XOffset"), QStringLiteral("YOffset"), QStringLiteral("Intensity"),
                                    QStringLiteral("BorderColor")}));
    std::unique_ptr<TdtpEffect> loaded = LoadEffectXml(xml);
    ASSERT_EQ(loaded->ClassName(), e->ClassName());
    auto *l = dynamic_cast<TdtpBorderEffectBase *>(loaded.get());
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->Blur(), 3.25f);
    EXPECT_EQ(l->Rounded(), 7);
    EXPECT_EQ(l->Coverage(), -4);
    EXPECT_EQ(l->XOffset(), 12);
    EXPECT_EQ(l->YOffset(), 30);
    EXPECT_EQ(l->Intensity(), 200);
    EXPECT_EQ(l->BorderColor(), TColor(0x00A1B2C3u));
    // Saving the loaded effect must give the same bytes, which also covers anything the getters
    // above do not show.
    EXPECT_EQ(EffectXml(*l), xml);
  }
  // Elements absent from the XML load as 0; the constructor's 10, 50 and 255 do not remain.
  std::unique_ptr<TdtpEffect> bare = LoadEffectXml("<Effect><ClassName>TdtpVignetteEffect</ClassName></Effect>");
  auto *b = dynamic_cast<TdtpBorderEffectBase *>(bare.get());
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->Blur(), 0);
  EXPECT_EQ(b->Rounded(), 0);
  EXPECT_EQ(b->Intensity(), 0);
}

TEST_F(BorderTest, SettersRecordAndUndoRestores) {
  for (bool vignette : {true, false}) {
    // Drops the first pass's records, so that the indices below count from 0 for either effect.
    // Since the effect is added after this and seven records are expected, adding it must not
    // record one.
    Doc.Undos.clear();
    TdtpBorderEffectBase *e = vignette
                                  ? static_cast<TdtpBorderEffectBase *>(Add(std::make_unique<TdtpVignetteEffect>()))
                                  : static_cast<TdtpBorderEffectBase *>(Add(std::make_unique<TdtpImageBorderEffect>()));
    const int index = e->GetIndex();
    e->SetBlur(1.1f);
    e->SetRounded(3);
    e->SetCoverage(40);
    e->SetXOffset(-5);
    e->SetYOffset(6);
    e->SetIntensity(17);
    e->SetBorderColor(TColor(0x80000010u));
    e->SetBorderColor(TColor(0x80000010u)); // unchanged: nothing
    ASSERT_EQ(Doc.Undos.size(), 7u);
    // The record names its target by the effect's index in the shape. It is read from the effect,
    // because the first pass's vignette is still there when the image border is added.
    EXPECT_EQ(Doc.Undos[0]->Name, QStringLiteral("%1.Blur").arg(index));
    EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("10"));
    EXPECT_EQ(Doc.Undos[6]->Name, QStringLiteral("%1.BorderColor").arg(index));
    EXPECT_EQ(Doc.Undos[6]->Value, QStringLiteral("0"));
    // The second pass can expect factory values only because last values are kept per class: the
    // first pass changed those of the vignette alone.
    const int rounded = vignette ? 50 : 1, coverage = vignette ? 10 : 20;
    for (int i = 0; i < 7; ++i)
      Doc.Undo(Root);
    EXPECT_FLOAT_EQ(e->Blur(), 10);
    EXPECT_EQ(e->Rounded(), rounded);
    EXPECT_EQ(e->Coverage(), coverage);
    EXPECT_EQ(e->XOffset(), 0);
    EXPECT_EQ(e->YOffset(), 0);
    EXPECT_EQ(e->Intensity(), 255);
    EXPECT_EQ(e->BorderColor(), TColor(0));
    // Redo replays in the original order. Checking the first and the last property set shows that
    // the whole sequence ran.
    for (int i = 0; i < 7; ++i)
      Doc.Redo(Root);
    EXPECT_FLOAT_EQ(e->Blur(), 1.1f);
    EXPECT_EQ(e->BorderColor(), TColor(0x80000010u));
    // Rounded is an integer, so "1.5" must fail to convert, leaving the 3 that redo restored.
    EXPECT_THROW(e->SetPropertyByName(QStringLiteral("Rounded"), QStringLiteral("1.5")), EConvertError);
    EXPECT_EQ(e->Rounded(), 3);
  }
}

TEST_F(BorderTest, VignetteClearsARoundedRectangle) {
  TdtpVignetteEffect v;
  v.SetBlur(0);
  v.SetCoverage(0);
  v.SetRounded(50);
  TBitmap32 b(200, 100);
  b.Clear(clWhite32);
  TDeviceContext dc = PlainContext(ReferenceDpm);
  v.Apply(b, dc);
  // Corner ellipses of 100 x 50 pixels: only the four corners outside them are border.
  for (TPoint p : {TPoint{0, 0}, TPoint{199, 0}, TPoint{0, 99}, TPoint{199, 99}, TPoint{3, 3}})
    EXPECT_EQ(b.Pixel(p.X, p.Y), clBlack32) << p.X << "," << p.Y;
  // The point 20, 20 sits right at the curve: it is 80 of 100 and 30 of 50 pixels from the
  // ellipse's centre, and 0.64 + 0.36 = 1. It still counts as clear, whereas 3, 3 gives about 1.82
  // and is border.
  for (TPoint p : {TPoint{100, 0}, TPoint{0, 50}, TPoint{199, 50}, TPoint{100, 99}, TPoint{100, 50}, TPoint{20, 20}})
    EXPECT_EQ(b.Pixel(p.X, p.Y), clWhite32) << p.X << "," << p.Y;

  // Rounded 0, Coverage 10, XOffset 20: a 10 % frame, the clear area moved 20 px right.
  v.SetRounded(0);
  // Coverage is split between opposite sides: 10 % of 200 x 100 leaves 10 pixels left and right
  // and 5 at top and bottom. The offset then makes the left border 10 + 20 = 30 wide and pushes
  // the right limit to 190 + 20 = 210, past the bitmap.
  v.SetCoverage(10);
  v.SetXOffset(20);
  v.SetBorderColor(TColor::FromRGB(0, 0, 255));
  TBitmap32 c(200, 100);
  c.Clear(clWhite32);
  v.Apply(c, dc);
  const TColor32 blue(0xFF0000FFu);
  EXPECT_EQ(c.Pixel(29, 50), blue) << "the left border widens to 30 px";
  EXPECT_EQ(c.Pixel(30, 50), clWhite32);
  EXPECT_EQ(c.Pixel(199, 50), clWhite32) << "the clear area runs beyond the right edge";
  EXPECT_EQ(c.Pixel(100, 4), blue);
  EXPECT_EQ(c.Pixel(100, 5), clWhite32);
  EXPECT_EQ(c.Pixel(100, 94), clWhite32);
  EXPECT_EQ(c.Pixel(100, 95), blue);

  // A coverage above 100 leaves no clear area.
  v.SetCoverage(120);
  // The offset is removed so that coverage alone decides. At 60 % from each side the borders meet
  // beyond the centre.
  v.SetXOffset(0);
  TBitmap32 d(40, 20);
  d.Clear(clWhite32);
  v.Apply(d, dc);
  EXPECT_TRUE(std::all_of(d.Bits(), d.Bits() + d.CellCount(), [&](TColor32 p) { return p == blue; }));
}

TEST_F(BorderTest, VignetteOpacityTransparencyAndBlur) {
  TdtpVignetteEffect v;
  v.SetBlur(0);
  v.SetRounded(0);
  // On 100 x 60 pixels this gives a border of 10 pixels left and right and 6 at top and bottom, in
  // the default black.
  v.SetCoverage(20);
  TDeviceContext dc = PlainContext(ReferenceDpm);
  const TBitmap32 ramp = Ramp(100, 60);
  TBitmap32 b = ramp;
  v.SetIntensity(0);
  v.Apply(b, dc);
  EXPECT_TRUE(SameBits(b, ramp)) << "Intensity 0 changes nothing";
  v.SetIntensity(128);
  // b can be used again because the previous call left it unchanged. Red is 2 at this place, and
  // black at 128/255 brings it to about 1.
  v.Apply(b, dc);
  EXPECT_NEAR(b.Pixel(2, 30).R(), 1, 1) << "half the border over the picture";
  EXPECT_EQ(b.Pixel(2, 30).A(), 255);
  EXPECT_EQ(b.Pixel(50, 30), ramp.Pixel(50, 30));
  // Transparent parts of the shape stay uncovered.
  TBitmap32 hole = ramp;
  // The hole lies inside the border area. Pixel 7, 7 is outside the hole but still left of column
  // 10, so it must be covered.
  hole.FillRect(TRect{0, 0, 5, 5}, clTransparent32);
  v.SetIntensity(255);
  v.Apply(hole, dc);
  EXPECT_EQ(hole.Pixel(1, 1).A(), 0);
  EXPECT_EQ(hole.Pixel(7, 7), clBlack32);
  // Blur 1 = 5 reference pixels: the clear area's edge becomes a ramp.
  v.SetBlur(1);
  TBitmap32 soft = ramp;
  v.Apply(soft, dc);
  EXPECT_LT(soft.Pixel(10, 30).R(), ramp.Pixel(10, 30).R()) << "darkened just inside";
  EXPECT_GT(soft.Pixel(10, 30).R(), 0);
  EXPECT_GT(soft.Pixel(9, 30).R(), 0) << "lightened just outside";
  // This pixel is 40 columns and at least 23 rows from the clear area's edges, out of reach of a 5
  // pixel blur.
  EXPECT_EQ(soft.Pixel(50, 30), ramp.Pixel(50, 30));
}

TEST_F(BorderTest, ImageBorderRingLineAndInterior) {
  TdtpImageBorderEffect e;
  e.SetBlur(0);
  // Here the width decides for all four sides: 20 % of 200, halved, is 20. The height would have
  // given 10 at the top.
  e.SetCoverage(20);
  e.SetRounded(1); // 5 pixels at the reference resolution
  e.SetBorderColor(TColor::FromRGB(255, 255, 0));
  const TColor32 yellow(0xFFFFFF00u);
  const TBitmap32 ramp = Ramp(200, 100);
  TBitmap32 b = ramp;
  TDeviceContext dc = PlainContext(ReferenceDpm);
  e.Apply(b, dc);
  // c = 20 on every side (from the width), d = 5: the line covers 20..25 and 175..180.
  EXPECT_EQ(b.Pixel(19, 50), ramp.Pixel(19, 50)) << "the ring shows the unblurred picture";
  EXPECT_EQ(b.Pixel(100, 19), ramp.Pixel(100, 19)) << "20, not 10, at the top";
  for (TPoint p : {TPoint{20, 50}, TPoint{25, 50}, TPoint{100, 20}, TPoint{100, 25}, TPoint{175, 50}, TPoint{180, 50},
                   TPoint{100, 80}, TPoint{100, 75}})
    EXPECT_EQ(b.Pixel(p.X, p.Y), yellow) << p.X << "," << p.Y;
  // The neighbours just past either side of the line: 26 and 174 belong to the interior, 181 to
  // the ring. With Blur 0 both show the picture unchanged.
  for (TPoint p : {TPoint{26, 50}, TPoint{174, 50}, TPoint{100, 26}, TPoint{100, 74}, TPoint{181, 50}, TPoint{100, 81}})
    EXPECT_EQ(b.Pixel(p.X, p.Y), ramp.Pixel(p.X, p.Y)) << p.X << "," << p.Y;

  // Twice the resolution: a line twice as wide.
  TBitmap32 fine = Ramp(200, 100);
  // Only the line's width follows the resolution. Coverage is a share of the picture, so the line
  // still starts at 20 and now ends at 20 + 10 = 30.
  TDeviceContext dc2 = PlainContext(2 * ReferenceDpm);
  e.Apply(fine, dc2);
  EXPECT_EQ(fine.Pixel(30, 50), yellow);
  EXPECT_EQ(fine.Pixel(31, 50), ramp.Pixel(31, 50));

  // The offsets change nothing; Intensity 0 leaves the picture as it was.
  TBitmap32 moved = ramp;
  e.SetXOffset(40);
  e.SetYOffset(-30);
  e.Apply(moved, dc);
  EXPECT_TRUE(SameBits(moved, b));
  TBitmap32 none = ramp;
  // At 0 the line vanishes along with the ring, so the whole picture must match.
  e.SetIntensity(0);
  e.Apply(none, dc);
  EXPECT_TRUE(SameBits(none, ramp));

  // A blurred ring; a coverage above 100 leaves only the blurred picture.
  e.SetIntensity(255);
  e.SetBlur(1);
  TBitmap32 soft = ramp;
  e.Apply(soft, dc);
  EXPECT_EQ(soft.Pixel(100, 50), ramp.Pixel(100, 50));
  // The line is drawn sharp over the blurred ring, hence the exact colour.
  EXPECT_EQ(soft.Pixel(22, 50), yellow);
  TBitmap32 all = ramp;
  e.SetCoverage(120);
  e.Apply(all, dc);
  TBitmap32 blurred = ramp;
  // Blur 1 at the reference resolution is radius 5. With no interior and no line left, the effect
  // must equal this plain blur bit for bit.
  GaussianBlurFast(blurred, 5);
  EXPECT_TRUE(SameBits(all, blurred));
}

TEST_F(BorderTest, RenderedShapeBlursOverItsDeviceRectAndGainsNoMargin) {
  Shape->SetBounds(10, 10, 20, 10);
  TdtpVignetteEffect *v = Add(std::make_unique<TdtpVignetteEffect>());
  v->SetRounded(0);
  EXPECT_FLOAT_EQ(Shape->CurbLeft() + Shape->CurbTop() + Shape->CurbRight() + Shape->CurbBottom(), 0);
  // 20 x 10 mm at 5 pixels per mm is 100 x 50, so the blur adds no room to the cache. The centre
  // is about 22 pixels from the nearest clear edge, beyond the radius.
  const TBitmap32 &c = RenderCache(5); // blur radius 50 x 5 / 13.63 = 18.3 pixels
  ASSERT_EQ(c.Width(), 100);
  ASSERT_EQ(c.Height(), 50);
  EXPECT_EQ(c.Pixel(50, 25), TColor32(0xFFFF0000u)) << "the centre keeps the shape";
  EXPECT_LT(c.Pixel(1, 25).R(), 128) << "the border darkens the edge";
  EXPECT_GT(c.Pixel(8, 25).R(), c.Pixel(1, 25).R()) << "softly";
  // The blur softens the border's inner edge only; the shape's own outline stays opaque.
  EXPECT_EQ(c.Pixel(1, 25).A(), 255);
}

TEST_F(BorderTest, ExtremeStoredValuesAreSafe) {
  // Each number is at or far beyond the limit of what a pixel calculation can hold: a Blur of 1e30
  // would mean a radius of 5e30 pixels.
  const QByteArray values = "<Blur>1e30</Blur><Rounded>2147483647</Rounded><Coverage>-2147483648</Coverage>"
                            "<XOffset>2147483647</XOffset><YOffset>-2147483648</YOffset>"
                            "<Intensity>100000</Intensity><BorderColor>$FFFFFFFF</BorderColor>";
  for (const char *cls : {"TdtpVignetteEffect", "TdtpImageBorderEffect"}) {
    std::unique_ptr<TdtpEffect> e =
        LoadEffectXml(QByteArray("<Effect><ClassName>") + cls + "</ClassName>" + values + "</Effect>");
    auto *b = dynamic_cast<TdtpBorderEffectBase *>(e.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Intensity(), 100000) << "taken without a range check";
    TBitmap32 pic = Ramp(30, 20);
    TDeviceContext dc = PlainContext(ReferenceDpm);
    // Loading keeps the values as stored, so limiting them is left to Apply. The test asks that it
    // returns without throwing and compares no pixels.
    EXPECT_NO_THROW(e->Apply(pic, dc)) << cls;
  }
}
