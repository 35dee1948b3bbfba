// Masks and the mask effect: the combine rules, each mask kind's coverage, the effect on a
// rendered shape, and the XML of the mask list.

#include "effecttestkit.h"

#include "effects/maskeffect.h"

#include <cmath>

namespace {

// Most tests start from a uniform map, so that any change in the result comes from the masks.
TByteMap FilledMap(int W, int H, uint8_t V) {
  TByteMap m(W, H);
  m.Clear(V);
  return m;
}

// A bitmap mask whose picture is the given bitmap (kept embedded in the XML).
std::unique_ptr<TdtpBitmapMask> PictureMask(const TBitmap32 &Picture, uint8_t Operation = moMultiply) {
  // PNG is lossless, so grey levels and single pixels can be compared exactly after saving and
  // loading. The default operation multiplies, which over a map of 255 yields the coverage of the
  // mask itself.
  auto m = std::make_unique<TdtpBitmapMask>();
  m->Image().AssignBitmap(&Picture, QStringLiteral(".png"));
  m->SetOperation(Operation);
  return m;
}

TBitmap32 Solid(int W, int H, TColor32 C) {
  TBitmap32 b(W, H);
  b.Clear(C);
  return b;
}

// Effect stands alone, without a shape or document. Tests that need rendering, margins or undo add
// their own effect to the fixture's shape instead.
class MaskTest : public EffectTest {
protected:
  TdtpMaskEffect Effect;
};

} // namespace

TEST(MaskCombine, RulesOfTheEightOperations) {
  // A is the map so far and B the new mask. Multiply gives 200 * 100 / 255 = 78, and Screen gives
  // 255 - 155 * 155 / 255 = 161. Add and Subtract clamp at 255 and 0. Codes outside the eight,
  // here 8 and 255, leave A as it was.
  struct Row {
    uint8_t Op, A, B, R;
  } rows[] = {
      {moMultiply, 0, 255, 0},      {moMultiply, 255, 100, 100},  {moMultiply, 200, 100, 78}, {moMultiply, 200, 0, 0},
      {moMultiply, 200, 255, 200},  {moAdd, 200, 100, 255},       {moAdd, 20, 30, 50},        {moSubtract, 20, 30, 0},
      {moSubtract, 200, 30, 170},   {moReplace, 200, 7, 7},       {moMaximum, 20, 30, 30},    {moMinimum, 20, 30, 20},
      {moDifference, 10, 200, 190}, {moDifference, 200, 10, 190}, {moScreen, 100, 100, 161},  {moScreen, 255, 0, 255},
      {moScreen, 0, 40, 40},        {moScreen, 40, 0, 40},        {moScreen, 40, 255, 255},   {8, 40, 200, 40},
      {255, 40, 200, 40},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(CombineMaskBytes(r.A, r.B, r.Op), r.R) << int(r.Op) << " " << int(r.A) << " " << int(r.B);
    // The output map starts empty, so the combine has to give it the size of the sources.
    TByteMap a = FilledMap(3, 2, r.A), b = FilledMap(3, 2, r.B), out;
    CombineByteMaps(&a, &b, &out, r.Op);
    ASSERT_EQ(out.Width(), 3);
    EXPECT_EQ(out.Value(2, 1), r.R);
    // The output may be the first source as well.
    CombineByteMaps(&a, &b, &a, r.Op); // in place
    EXPECT_EQ(a.Value(0, 0), r.R);
  }
}

TEST(MaskCombine, MissingOrMismatchedMapsRaise) {
  TByteMap a(4, 4), b(4, 3), r;
  // Caught by hand rather than with a throw macro, so that the message text can be compared. FAIL
  // covers the case where nothing is thrown.
  try {
    CombineByteMaps(&a, nullptr, &r, 0);
    FAIL();
  } catch (const EMaskError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Maps must be assigned"));
  }
  try {
    CombineByteMaps(&a, &b, &r, 0);
    FAIL();
  } catch (const EMaskError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Maps must be equal size"));
  }
  // Two empty maps have equal size and are accepted; only missing or differing ones raise.
  TByteMap e1, e2;
  EXPECT_NO_THROW(CombineByteMaps(&e1, &e2, &r, 0));
}

TEST_F(MaskTest, RegistryAndClassLookup) {
  const auto &r = MaskRegistry();
  // More classes may be registered, but these four must come first and in this order. Only the
  // base class is kept off the list.
  ASSERT_GE(r.size(), 4u);
  const char *names[] = {"TdtpMask", "TdtpFeatherMask", "TdtpBitmapMask", "TdtpPolygonMask"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].ClassName, QLatin1String(names[i]));
    EXPECT_EQ(r[i].Listed, i > 0);
  }
  // Lookup never fails: a name that is not registered yields the base class TdtpMask.
  EXPECT_EQ(&FindMaskClass(QStringLiteral("TdtpPolygonMask")), &TdtpPolygonMask::StaticClass());
  EXPECT_EQ(&FindMaskClass(QStringLiteral("TdtpPositionMask")), &TdtpMask::StaticClass()) << "not registered";
  EXPECT_EQ(&FindMaskClass(QStringLiteral("TdtpNoSuchMask")), &TdtpMask::StaticClass());
  EXPECT_EQ(&FindEffectClass(QStringLiteral("TdtpMaskEffect")), &TdtpMaskEffect::StaticClass());
  EXPECT_EQ(Effect.GetShortName(), QStringLiteral("Mask"));
  EXPECT_EQ(Effect.Category(), QStringLiteral("Dekor"));
  EXPECT_TRUE(Effect.InheritsFrom(TdtpMaskEffectBase::StaticClass()));
  // Rejected masks return -1 and leave the list empty, which is why the first real one below gets
  // index 0.
  EXPECT_EQ(Effect.AddMask(nullptr), -1);
  EXPECT_EQ(Effect.AddMaskByClass(nullptr, true), -1);
  EXPECT_EQ(Effect.AddMaskByClass(&TdtpFeatherMask::StaticClass(), false), 0);
  EXPECT_FALSE(Effect.GetMasks(0)->Enabled());
  EXPECT_EQ(Effect.GetMasks(1), nullptr);
  EXPECT_EQ(Effect.GetMasks(-1), nullptr);
  TdtpFeatherMask f;
  EXPECT_EQ(f.Operation(), moReplace);
  EXPECT_FLOAT_EQ(f.Feather(), 0.01f);
  // The constructor starts with style 3, while a loaded mask without a Style element gets 0.
  EXPECT_EQ(TdtpPolygonMask().Style(), 3);
}

TEST_F(MaskTest, BitmapMaskCoverageFromGreyLevels) {
  // Grey comes from the plain mean: (30 + 60 + 90) / 3 = 60, where the usual luma weights would
  // give about 54. Flipping turns 0 into 255.
  struct Row {
    TColor32 Picture;
    bool Flip;
    uint8_t Expected;
  } rows[] = {
      {clWhite32, false, 255},
      {clBlack32, false, 0},
      {TColor32::FromChannels(128, 128, 128), false, 128},
      {TColor32::FromChannels(30, 60, 90), false, 60},
      {clBlack32, true, 255},
  };
  for (const Row &r : rows) {
    TdtpMaskEffect e;
    auto m = PictureMask(Solid(5, 5, r.Picture));
    m->SetFlipAlphaChannel(r.Flip);
    e.AddMask(std::move(m));
    // The 5 x 5 picture is stretched over 12 x 8, so both opposite corners are read to show that
    // it fills the rectangle.
    TByteMap map = FilledMap(12, 8, 255);
    e.ApplyMasks(map, TRect{0, 0, 12, 8});
    EXPECT_EQ(map.Value(0, 0), r.Expected);
    EXPECT_EQ(map.Value(11, 7), r.Expected);
  }
}

TEST_F(MaskTest, BitmapMaskPositionRotationAndOutside) {
  // Left 0.5, Width 1: the picture (black) fills the right half; outside is white.
  auto m = PictureMask(Solid(4, 4, clBlack32));
  m->SetOutsideIsTransparent(true);
  m->SetPosition(0.5f, 0, 1, 1);
  Effect.AddMask(std::move(m));
  TByteMap map = FilledMap(30, 12, 255);
  // The shape is 20 pixels wide, so a left of 0.5 puts the picture at 5 + 0.5 * 20 = 15. It would
  // run on to 35, but is cut at the right side of the shape, 25.
  const TRect rect{5, 1, 25, 11};
  Effect.ApplyMasks(map, rect);
  EXPECT_EQ(map.Value(14, 5), 255) << "left half outside the picture";
  EXPECT_EQ(map.Value(15, 5), 0) << "right half: the picture";
  EXPECT_EQ(map.Value(24, 10), 0);
  EXPECT_EQ(map.Value(25, 5), 255) << "beyond the shape: outside";
  EXPECT_EQ(map.Value(2, 0), 255);

  // Default position, outside black: exactly the shape rectangle; a quarter turn of a
  // picture whose top row is white puts the white column at the left.
  TBitmap32 pic = Solid(4, 4, clBlack32);
  pic.FillRect(TRect{0, 0, 4, 1}, clWhite32);
  TdtpMaskEffect turned;
  auto t = PictureMask(pic);
  // One step is a quarter turn to the left: the top row becomes the left column. It is a quarter
  // of the picture, so it covers 5 of the 20 pixels, x from 5 to 9.
  t->SetRotation(1);
  turned.AddMask(std::move(t));
  TByteMap m2 = FilledMap(30, 12, 255);
  turned.ApplyMasks(m2, rect);
  EXPECT_EQ(m2.Value(4, 5), 0) << "outside the shape rectangle";
  EXPECT_EQ(m2.Value(5, 5), 255) << "white column of the turned picture";
  EXPECT_EQ(m2.Value(12, 5), 0);
  EXPECT_EQ(m2.Value(5, 1), 255);
  EXPECT_EQ(m2.Value(5, 0), 0);
}

TEST_F(MaskTest, MissingPictureAndUnknownMaskGiveZeroCoverage) {
  for (bool flip : {false, true}) {
    TdtpMaskEffect e;
    auto empty = std::make_unique<TdtpBitmapMask>();
    empty->SetFlipAlphaChannel(flip);
    e.AddMask(std::move(empty));
    auto plain = std::make_unique<TdtpMask>();
    // Maximum with a coverage of 0 leaves the map as it is, so the result shows the first mask
    // alone. Multiply would have wiped it.
    plain->SetOperation(moMaximum);
    e.AddMask(std::move(plain));
    TByteMap map = FilledMap(6, 6, 200);
    e.ApplyMasks(map, TRect{0, 0, 6, 6});
    // No picture counts as 0 before the flip. Flipped it is 255, and 200 * 255 / 255 keeps 200.
    EXPECT_EQ(map.Value(3, 3), flip ? 200 : 0);
  }
}

TEST_F(MaskTest, MasksCombineInListOrderAndDisabledOnesAreSkipped) {
  auto grey = PictureMask(Solid(2, 2, TColor32::FromChannels(100, 100, 100)));
  Effect.AddMask(std::move(grey));
  // If this mask were not skipped, the subtraction would bring the map to 0 and the final value to
  // 50.
  auto white = PictureMask(Solid(2, 2, clWhite32), moSubtract);
  white->SetEnabled(false);
  Effect.AddMask(std::move(white));
  auto add = PictureMask(Solid(2, 2, TColor32::FromChannels(50, 50, 50)), moAdd);
  Effect.AddMask(std::move(add));
  TByteMap map = FilledMap(4, 4, 200);
  Effect.ApplyMasks(map, TRect{0, 0, 4, 4});
  // 200 * 100 / 255 is 78, plus 50 makes 128. Adding before multiplying would give 250 * 100 / 255
  // = 98, so the value also proves the order.
  EXPECT_EQ(map.Value(1, 1), 200 * 100 / 255 + 50);
}

TEST_F(MaskTest, FeatherSoftensEdgesInwardsMoreWithLargerFeather) {
  auto run = [](float Feather) {
    TdtpMaskEffect e;
    auto f = std::make_unique<TdtpFeatherMask>();
    f->SetFeather(Feather);
    e.AddMask(std::move(f));
    // An opaque square of 40 pixels in a transparent map, with 20 pixels of room on each side to
    // reveal any spill outwards.
    TByteMap map = FilledMap(80, 80, 0);
    for (int y = 20; y < 60; ++y)
      for (int x = 20; x < 60; ++x)
        map.Value(x, y) = 255;
    e.ApplyMasks(map, TRect{20, 20, 60, 60});
    return map;
  };
  const TByteMap soft = run(0.1f), softer = run(0.25f);
  for (const TByteMap *m : {&soft, &softer}) {
    EXPECT_EQ(m->Value(40, 40), 255);
    EXPECT_EQ(m->Value(19, 40), 0) << "outside";
    // A blur centred on the edge would leave about half there. Staying below that shows the ramp
    // lies inside the shape.
    EXPECT_LT(m->Value(20, 40), 128) << "the edge moves inwards";
    // Monotone ramp from the edge to the centre.
    for (int x = 20; x < 40; ++x)
      EXPECT_LE(m->Value(x, 40), m->Value(x + 1, 40));
  }
  // Counts the partly covered pixels of the middle row, left and right ramp together.
  auto rampWidth = [](const TByteMap &m) {
    int n = 0;
    for (int x = 0; x < 80; ++x)
      n += m.Value(x, 40) > 0 && m.Value(x, 40) < 255;
    return n;
  };
  EXPECT_GT(rampWidth(soft), 0);
  EXPECT_GT(rampWidth(softer), rampWidth(soft));

  // Margins: 1.5 x Feather x the larger side.
  TdtpMaskEffect *e = Add(std::make_unique<TdtpMaskEffect>());
  auto f = std::make_unique<TdtpFeatherMask>();
  f->SetFeather(0.1f);
  e->AddMask(std::move(f));
  float l = 1, t = 0, r = 0, b = 0;
  // Margins are added to the values passed in: 20 * 0.1 * 1.5 = 3, so the left one goes from 1 to
  // 4 and the bottom one from 0 to 3.
  e->AdjustMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 1 + 20 * 0.1f * 1.5f);
  EXPECT_FLOAT_EQ(b, 20 * 0.1f * 1.5f);
}

TEST_F(MaskTest, PolygonPresetsCoverTheirOutline) {
  auto coverage = [](uint8_t Shape, uint8_t Style) {
    TdtpMaskEffect e;
    auto p = std::make_unique<TdtpPolygonMask>();
    p->SetShape(Shape);
    p->SetStyle(Style);
    e.AddMask(std::move(p));
    TByteMap map = FilledMap(60, 60, 255);
    e.ApplyMasks(map, TRect{10, 10, 50, 50});
    return map;
  };
  // Ellipse inscribed in the rectangle (centre 30, 30, radius 20).
  const TByteMap ellipse = coverage(0, 3);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      // Distances are measured from pixel centres. The band between 19 and 21 is left unchecked,
      // since edge pixels there may be partly covered.
      const double d = std::hypot(x + 0.5 - 30, y + 0.5 - 30);
      if (d < 19) {
        EXPECT_EQ(ellipse.Value(x, y), 255) << x << "," << y;
      } else if (d > 21) {
        EXPECT_EQ(ellipse.Value(x, y), 0) << x << "," << y;
      }
    }
  // Rounded rectangle: the sides are covered, the very corners are not.
  const TByteMap round = coverage(1, 3);
  // The right and bottom sides of the rectangle are exclusive: 10 is the first covered column, 49
  // the last, and 9 is already outside.
  EXPECT_EQ(round.Value(10, 30), 255);
  EXPECT_EQ(round.Value(30, 10), 255);
  EXPECT_EQ(round.Value(10, 10), 0);
  EXPECT_EQ(round.Value(49, 49), 0);
  EXPECT_EQ(round.Value(9, 30), 0);
  // Star: the top point and the centre, not the top corners nor between the lower arms.
  const TByteMap star = coverage(2, 3);
  EXPECT_EQ(star.Value(30, 30), 255);
  EXPECT_GT(star.Value(29, 11), 0);
  EXPECT_EQ(star.Value(11, 11), 0);
  EXPECT_EQ(star.Value(30, 48), 0);
  // Other shapes, or a style other than 3, give no outline.
  EXPECT_EQ(coverage(7, 3).Value(30, 30), 0);
  EXPECT_EQ(coverage(0, 1).Value(30, 30), 0);

  // Style 0 keeps contours built by hand, placed by the position fields.
  TdtpMaskEffect e;
  auto p = std::make_unique<TdtpPolygonMask>();
  p->SetStyle(0);
  // Points are fractions of the mask's box. With left and width at 0.5 the square covers 10 + 0.5
  // * 40 = 30 up to 50, so column 29 is empty, 30 and 49 are full, and 50 is empty again.
  p->AddPoint(0, 0);
  p->AddPoint(1, 0);
  p->AddPoint(1, 1);
  p->AddPoint(0, 1);
  p->SetPosition(0.5f, 0, 0.5f, 1);
  e.AddMask(std::move(p));
  TByteMap map = FilledMap(60, 60, 255);
  e.ApplyMasks(map, TRect{10, 10, 50, 50});
  EXPECT_EQ(map.Value(29, 30), 0);
  EXPECT_EQ(map.Value(30, 30), 255);
  EXPECT_EQ(map.Value(49, 49), 255);
  EXPECT_EQ(map.Value(50, 30), 0);
}

TEST_F(MaskTest, EffectRewritesOnlyTheAlphaOfTheRender) {
  TdtpMaskEffect *e = Add(std::make_unique<TdtpMaskEffect>());
  // The render is 40 pixels wide for a shape of 20, and an effect without masks must not alter its
  // opaque red.
  const TBitmap32 &none = RenderCache(2);
  ASSERT_EQ(none.Width(), 40);
  EXPECT_TRUE(std::all_of(none.Bits(), none.Bits() + none.CellCount(), [](TColor32 p) {
    return p == TColor32(0xFFFF0000u);
  })) << "no masks: unchanged";
  // A picture black on the left half and white on the right.
  TBitmap32 pic = Solid(8, 4, clWhite32);
  pic.FillRect(TRect{0, 0, 4, 4}, clBlack32);
  // Taken just before the change, so that notifications from adding the effect are not counted.
  const int changes = Doc.ShapeChanges;
  e->AddMask(PictureMask(pic));
  EXPECT_GT(Doc.ShapeChanges, changes) << "adding a mask re-renders";
  // The cache is fetched again after each change, so the new render is inspected. Column 5 falls
  // in the black half of the picture and column 30 in the white one.
  const TBitmap32 &c = RenderCache(2);
  ASSERT_EQ(c.Width(), 40);
  ASSERT_EQ(c.Height(), 20);
  EXPECT_EQ(c.Pixel(5, 10), TColor32(0x00FF0000u)) << "colour kept, alpha removed";
  EXPECT_EQ(c.Pixel(30, 10), TColor32(0xFFFF0000u));
  EXPECT_TRUE(Doc.Undos.empty()) << "masks record no undo";

  const int before = Doc.ShapeChanges;
  // A mask already in the list must report its own changes through the effect to the shape.
  // Otherwise the old render would stay on display.
  e->GetMasks(0)->SetFlipAlphaChannel(true);
  EXPECT_GT(Doc.ShapeChanges, before);
  const TBitmap32 &flipped = RenderCache(2);
  EXPECT_EQ(flipped.Pixel(5, 10).A(), 255);
  EXPECT_EQ(flipped.Pixel(30, 10).A(), 0);
}

TEST_F(MaskTest, XmlRoundTripKeepsOrderClassesAndValues) {
  auto f = std::make_unique<TdtpFeatherMask>();
  // 0.125 and the quarters used below are exact in binary, so writing them as text loses nothing.
  f->SetFeather(0.125f);
  f->SetFlipAlphaChannel(true);
  Effect.AddMask(std::move(f));
  TBitmap32 pic = Solid(3, 2, clWhite32);
  // One differing pixel shows that the picture keeps its orientation and is not just a solid
  // colour of the right size.
  pic.Pixel(0, 0) = clBlack32;
  auto b = PictureMask(pic, moScreen);
  b->SetPosition(0.25f, 0.5f, 0.75f, 2);
  b->SetRotation(3);
  b->SetOutsideIsTransparent(true);
  // The values set here differ from those of a new mask, so a field lost on the way shows up as
  // its default.
  b->SetEnabled(false);
  Effect.AddMask(std::move(b));
  auto p = std::make_unique<TdtpPolygonMask>();
  p->SetShape(2);
  p->GlyphFontName = QStringLiteral("Łódź Sans");
  p->GlyphFontStyle = fsBold | fsStrikeOut;
  p->GlyphText = QStringLiteral("żółw");
  Effect.AddMask(std::move(p));
  Effect.AddMask(std::make_unique<TdtpPolygonMask>()); // empty glyph style: no element

  const QByteArray xml = EffectXml(Effect);
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(xml);
  const std::vector<TXmlNode *> masks = doc->Root()->NodesByName(u"Mask");
  ASSERT_EQ(masks.size(), 4u);
  // Index is written from 1 in list order.
  for (size_t i = 0; i < masks.size(); ++i)
    EXPECT_EQ(masks[i]->ReadAttributeInteger(u"Index"), int(i) + 1);
  EXPECT_NE(masks[1]->NodeByName(u"Image"), nullptr);
  EXPECT_NE(masks[2]->NodeByName(u"GlyphFontStyle"), nullptr);
  EXPECT_EQ(masks[3]->NodeByName(u"GlyphFontStyle"), nullptr);
  // Element order is part of the format. The shared mask fields come first, then position and
  // rotation, then the glyph and outline fields.
  EXPECT_EQ(
      ElementNames(*masks[2]),
      (std::vector<QString>{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("FlipAlphaChannel"),
                            QStringLiteral("Operation"), QStringLiteral("Height"), QStringLiteral("Left"),
                            QStringLiteral("Top"), QStringLiteral("Width"), QStringLiteral("Rotation"),
                            QStringLiteral("GlyphFontName"), QStringLiteral("Shape"), QStringLiteral("Style"),
                            QStringLiteral("GlyphFontStyle"), QStringLiteral("GlyphText")}));

  std::unique_ptr<TdtpEffect> loaded = LoadEffectXml(xml);
  auto *e = dynamic_cast<TdtpMaskEffect *>(loaded.get());
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->MaskCount(), 4);
  auto *lf = dynamic_cast<TdtpFeatherMask *>(e->GetMasks(0));
  auto *lb = dynamic_cast<TdtpBitmapMask *>(e->GetMasks(1));
  auto *lp = dynamic_cast<TdtpPolygonMask *>(e->GetMasks(2));
  ASSERT_TRUE(lf && lb && lp);
  EXPECT_FLOAT_EQ(lf->Feather(), 0.125f);
  EXPECT_TRUE(lf->FlipAlphaChannel());
  EXPECT_EQ(lf->Operation(), moReplace);
  EXPECT_FALSE(lb->Enabled());
  EXPECT_EQ(lb->Operation(), moScreen);
  EXPECT_FLOAT_EQ(lb->Left(), 0.25f);
  EXPECT_FLOAT_EQ(lb->Top(), 0.5f);
  EXPECT_FLOAT_EQ(lb->Width(), 0.75f);
  EXPECT_FLOAT_EQ(lb->Height(), 2);
  EXPECT_EQ(lb->Rotation(), 3);
  EXPECT_TRUE(lb->OutsideIsTransparent());
  {
    // The inner block ends the access to the picture before the effect is written again below.
    TdtpBitmapAccess a(lb->Image());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Width(), 3);
    EXPECT_EQ(a->Pixel(0, 0), clBlack32);
    EXPECT_EQ(a->Pixel(1, 0), clWhite32);
  }
  EXPECT_EQ(lp->Shape(), 2);
  EXPECT_EQ(lp->Style(), 3);
  EXPECT_EQ(lp->GlyphFontName, QStringLiteral("Łódź Sans"));
  EXPECT_EQ(lp->GlyphFontStyle, fsBold | fsStrikeOut);
  EXPECT_EQ(lp->GlyphText, QStringLiteral("żółw"));
  // Comparing the whole text also covers fields that have no check of their own above.
  EXPECT_EQ(EffectXml(*e), xml) << "written again identically";
}

TEST_F(MaskTest, XmlDefaultsForMissingValuesAndUnknownClasses) {
  // Index 7 does not affect the position, since masks are taken in document order. The Mask nested
  // under Other is not a direct child and is not loaded, hence three masks.
  const QByteArray xml = "<Effect><ClassName>TdtpMaskEffect</ClassName><Enabled>true</Enabled>"
                         "<Mask Index=\"7\"><ClassName>TdtpWhatever</ClassName></Mask>"
                         "<Mask><ClassName>TdtpBitmapMask</ClassName></Mask>"
                         "<Mask><ClassName>TdtpPolygonMask</ClassName><Enabled>true</Enabled></Mask>"
                         "<Other><Mask/></Other></Effect>";
  std::unique_ptr<TdtpEffect> loaded = LoadEffectXml(xml);
  auto *e = dynamic_cast<TdtpMaskEffect *>(loaded.get());
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->MaskCount(), 3);
  // An unknown class is kept as a base mask instead of being dropped, so the masks after it hold
  // their places.
  EXPECT_EQ(e->GetMasks(0)->ClassName(), QStringLiteral("TdtpMask"));
  EXPECT_FALSE(e->GetMasks(0)->Enabled()) << "missing Enabled reads false";
  auto *b = dynamic_cast<TdtpBitmapMask *>(e->GetMasks(1));
  ASSERT_NE(b, nullptr);
  // A missing size reads 1, the full shape, unlike Enabled and Style, which read false and 0.
  EXPECT_FLOAT_EQ(b->Width(), 1);
  EXPECT_FLOAT_EQ(b->Height(), 1);
  EXPECT_EQ(b->Operation(), moMultiply);
  auto *p = dynamic_cast<TdtpPolygonMask *>(e->GetMasks(2));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Style(), 0) << "a missing Style reads 0: no preset";
  TByteMap map = FilledMap(10, 10, 255);
  // Only the polygon is enabled. Without a preset or points it has no outline, and its zero
  // coverage clears the map.
  e->ApplyMasks(map, TRect{0, 0, 10, 10});
  EXPECT_EQ(map.Value(5, 5), 0);
}

TEST_F(MaskTest, ArchivedPictureStreamsAreListedAndTravelWithTheEffect) {
  TdtpMaskEffect *e = Add(std::make_unique<TdtpMaskEffect>());
  auto m = PictureMask(Solid(4, 4, clWhite32));
  // The raw pointer is taken before ownership passes to the effect. It remains valid only while
  // that effect exists.
  TdtpBitmapMask *mask = m.get();
  e->AddMask(std::move(m));
  mask->Image().SetStorage(skArchive);
  // Archive storage keeps the picture in a stream outside the XML. After the flush the document's
  // archive holds that stream under the listed name.
  mask->Image().Flush();
  QStringList names;
  Shape->ListStorageNames(names);
  ASSERT_EQ(names.size(), 1);
  EXPECT_TRUE(Doc.Archive.StreamExists(names[0]));

  // Deleting the effect moves the stream into the undo record; undo brings both back.
  Shape->DeleteEffect(0);
  Doc.Undo(Root);
  ASSERT_EQ(Shape->EffectCount(), 1);
  // The effect and mask are looked up again, because the earlier pointers must not be used once
  // the effect has been deleted.
  auto *back = dynamic_cast<TdtpMaskEffect *>(Shape->GetEffects(0));
  ASSERT_NE(back, nullptr);
  auto *bm = dynamic_cast<TdtpBitmapMask *>(back->GetMasks(0));
  ASSERT_NE(bm, nullptr);
  TdtpBitmapAccess a(bm->Image());
  ASSERT_TRUE(a);
  // Reading a pixel proves that the picture data came back, not merely the mask that refers to it.
  EXPECT_EQ(a->Pixel(1, 1), clWhite32);
}
