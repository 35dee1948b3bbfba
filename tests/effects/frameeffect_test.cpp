// The frame effect: the drawn card behind the shape, the frame picture in front of it,
// margins, last values and XML.

#include "effecttestkit.h"

#include "effects/frameeffect.h"

namespace {

constexpr TColor32 Red(0xFFFF0000u);

// Uses the default scene, a red 20 x 10 mm box at (10, 10); the pixel positions below follow from
// that size.
class FrameTest : public EffectTest {};

} // namespace

TEST_F(FrameTest, FactoryValuesAndLastValues) {
  ASSERT_TRUE(IsRegistered("TdtpFrameEffect", true, "Dekor", 5));
  TdtpFrameEffect f;
  EXPECT_EQ(f.GetShortName(), QStringLiteral("Frame"));
  EXPECT_EQ(f.Category(), QStringLiteral("Dekor"));
  EXPECT_EQ(f.FillAlpha(), 255);
  EXPECT_EQ(f.FillColor(), TColor(0xFFFFFF));
  EXPECT_FLOAT_EQ(f.FrameWidth(), 8);
  EXPECT_FLOAT_EQ(f.FrameRadius(), 0);
  EXPECT_FLOAT_EQ(f.FrameSpacing(), 3);
  EXPECT_EQ(f.FrameColor(), TColor(0));
  EXPECT_EQ(f.FillMethod(), 0);

  // The effect sits in the shape's document here, so a setter that recorded undo would show up in
  // Doc.Undos.
  TdtpFrameEffect *e = Add(std::make_unique<TdtpFrameEffect>());
  e->SetFillAlpha(100);
  e->SetFillColor(TColor(0x123456));
  e->SetFrameWidth(2);
  e->SetFrameRadius(1.5f);
  e->SetFrameSpacing(4);
  e->SetFrameColor(TColor(0xFF));
  e->SetFillMethod(1);
  EXPECT_TRUE(Doc.Undos.empty()) << "frame settings record no undo";
  EXPECT_EQ(Doc.Suspended, 0);
  // A newly built effect starts with the values last set on another one, not with the factory
  // values checked above.
  TdtpFrameEffect next;
  EXPECT_EQ(next.FillAlpha(), 100);
  EXPECT_EQ(next.FillColor(), TColor(0x123456));
  EXPECT_FLOAT_EQ(next.FrameWidth(), 2);
  EXPECT_FLOAT_EQ(next.FrameRadius(), 1.5f);
  EXPECT_FLOAT_EQ(next.FrameSpacing(), 4);
  EXPECT_EQ(next.FrameColor(), TColor(0xFF));
  EXPECT_EQ(next.FillMethod(), 1);
  ResetEffectDefaults();
  EXPECT_FLOAT_EQ(TdtpFrameEffect().FrameWidth(), 8);
}

// AdjustMargins works in place and treats each side as a maximum, so room already claimed is kept
// and not added to.
TEST_F(FrameTest, MarginsAreRaisedToAMinimum) {
  TdtpFrameEffect f;
  float l = 0, t = 0, r = 0, b = 0;
  f.AdjustMargins(l, t, r, b);
  // The factory width of 8 and spacing of 3 need 11.5 mm at the sides and top, and 22.5 mm at the
  // bottom.
  EXPECT_FLOAT_EQ(l, 11.5f);
  EXPECT_FLOAT_EQ(t, 11.5f);
  EXPECT_FLOAT_EQ(r, 11.5f);
  EXPECT_FLOAT_EQ(b, 22.5f);
  // Only the top, 1 mm, is below its minimum and gets raised; the other three sides already have
  // enough room.
  l = 20, t = 1, r = 30, b = 40;
  f.AdjustMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 20);
  EXPECT_FLOAT_EQ(t, 11.5f);
  EXPECT_FLOAT_EQ(r, 30);
  EXPECT_FLOAT_EQ(b, 40);
  f.SetFillMethod(1);
  // The arguments carry values in as well as out, so they must go back to 0 before the next call.
  l = t = r = b = 0;
  f.AdjustMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l + t + r + b, 0) << "the frame picture adds no margin";
}

TEST_F(FrameTest, CardLiesBehindTheShape) {
  Add(std::make_unique<TdtpFrameEffect>());
  const TBitmap32 &c = RenderCache(2); // 20 x 10 mm; margins 23 px, 45 px at the bottom
  // 20 mm x 2 + 2 x 23 = 86 pixels across, and 10 mm x 2 + 23 + 45 = 88 down. The box itself
  // covers pixels 23 to 62 across and 23 to 42 down.
  ASSERT_EQ(c.Width(), 86);
  ASSERT_EQ(c.Height(), 88);
  // The card runs from (-3, -3) to (23, 18) mm: pixels 17..69 across, 17..59 down.
  EXPECT_EQ(c.Pixel(30, 30), Red) << "the shape on top";
  EXPECT_EQ(c.Pixel(20, 30), clWhite32);
  EXPECT_EQ(c.Pixel(40, 50), clWhite32) << "below the shape down to FrameWidth";
  EXPECT_EQ(c.Pixel(66, 56), clWhite32);
  // The next four points lie two or three pixels outside the card, one past each side, clear of
  // the outline.
  EXPECT_EQ(c.Pixel(15, 30), clTransparent32);
  EXPECT_EQ(c.Pixel(71, 30), clTransparent32);
  EXPECT_EQ(c.Pixel(40, 61), clTransparent32);
  EXPECT_EQ(c.Pixel(40, 14), clTransparent32);
  // The hairline outline (0.2 mm = 0.4 px) darkens the edge pixels.
  const TColor32 edge = c.Pixel(17, 30);
  // The default outline is black, so blending it over the white card pulls red below 255.
  EXPECT_GT(edge.A(), 0);
  EXPECT_LT(edge.R(), 255);
}

TEST_F(FrameTest, FillAlphaRadiusAndNothingToDraw) {
  TdtpFrameEffect *f = Add(std::make_unique<TdtpFrameEffect>());
  f->SetFillAlpha(128);
  f->SetFillColor(TColor::FromRGB(0, 255, 0));
  const TBitmap32 &half = RenderCache(2);
  // Alpha 128 is the 0x80 in front; green stays at full 0xFF because colour is not scaled by
  // alpha.
  EXPECT_EQ(half.Pixel(20, 30), TColor32(0x8000FF00u)) << "a half-transparent card";
  EXPECT_EQ(half.Pixel(30, 30), Red);

  // FillAlpha 0 and FrameWidth 0: nothing drawn at all.
  f->SetFillAlpha(0);
  f->SetFrameWidth(0);
  const TBitmap32 &none = RenderCache(2);
  for (int y = 0; y < none.Height(); ++y)
    for (int x = 0; x < none.Width(); ++x) {
      // The 3 mm spacing still reserves a margin although no card is drawn, so the 40 x 20 pixel
      // box ends before 47 and 27.
      const bool inShape = x >= 7 && x < 47 && y >= 7 && y < 27; // margins 3.5 mm = 7 px
      ASSERT_EQ(none.Pixel(x, y), inShape ? Red : clTransparent32) << x << "," << y;
    }

  // FrameRadius 50 on a 40 x 100 mm shape is limited to 20 mm.
  Shape->SetBounds(10, 10, 40, 100);
  // The card must be opaque again, as the check below expects solid green.
  f->SetFillAlpha(255);
  f->SetFrameWidth(0.5f);
  f->SetFrameSpacing(10);
  f->SetFrameRadius(50);
  const TBitmap32 &round = RenderCache(2); // margins 10.5 mm = 21 px
  // The card's corner is at pixel (1, 1) and its corner arc, 40 px in radius, is centred
  // at (41, 41); with a radius of 100 px pixel (15, 15) would lie outside the card.
  EXPECT_EQ(round.Pixel(5, 5).A(), 0);
  // The 20 mm limit is half the shape's 40 mm width. Pixel (5, 5) is more than 40 pixels from the
  // arc's centre and stays empty, while (15, 15) is nearer than that and is filled.
  EXPECT_EQ(round.Pixel(15, 15), TColor32(0xFF00FF00u));
  EXPECT_EQ(round.Pixel(25, 25), Red) << "the shape itself";
}

TEST_F(FrameTest, FramePictureIsStretchedOverTheShapeInFront) {
  TdtpFrameEffect *f = Add(std::make_unique<TdtpFrameEffect>());
  f->SetFillMethod(1);
  // A square box gives a 40 x 40 pixel cache, so the square picture is stretched equally both
  // ways.
  Shape->SetBounds(10, 10, 20, 20);
  // No picture: unchanged, no margin.
  const TBitmap32 &plain = RenderCache(2);
  ASSERT_EQ(plain.Width(), 40);
  EXPECT_TRUE(std::all_of(plain.Bits(), plain.Bits() + plain.CellCount(), [](TColor32 p) { return p == Red; }));

  // A blue picture with a transparent window in its centre half.
  TBitmap32 pic(8, 8);
  pic.Clear(TColor32(0xFF0000FFu));
  pic.FillRect(TRect{2, 2, 6, 6}, clTransparent32);
  // Counted after the setup, so that only the picture assignment can raise the number.
  const int changes = Doc.ShapeChanges;
  f->FramePicture().AssignBitmap(&pic, QStringLiteral(".png"));
  EXPECT_GT(Doc.ShapeChanges, changes) << "a new picture re-renders";
  const TBitmap32 &c = RenderCache(2);
  // The picture covers pixels -1..40 of the 40-pixel box (one beyond each edge); the
  // cache has no margin, so the frame's ring covers the outer pixels.
  EXPECT_EQ(c.Pixel(0, 0), TColor32(0xFF0000FFu));
  EXPECT_EQ(c.Pixel(39, 20), TColor32(0xFF0000FFu));
  EXPECT_EQ(c.Pixel(20, 20), Red) << "the shape shows through the window";
  EXPECT_EQ(c.Pixel(13, 13), Red);
  // The 8 picture pixels spread over 42, or 5.25 each, starting at -1. The window begins at
  // picture pixel 2, which is -1 + 10.5 = 9.5. Pixel 8 has its centre at 8.5 and is still blue;
  // pixel 9 has its centre at 9.5 and is the first in the window.
  EXPECT_EQ(c.Pixel(8, 20), TColor32(0xFF0000FFu));
  EXPECT_EQ(c.Pixel(9, 20), Red);

  // The same effect without its shape draws nothing.
  TdtpFrameEffect loose;
  loose.SetFillMethod(1);
  // With a picture assigned, the missing shape is the only reason left for drawing nothing.
  loose.FramePicture().AssignBitmap(&pic, QStringLiteral(".png"));
  TBitmap32 b(10, 10);
  TDeviceContext dc = ScreenContext(1);
  loose.Apply(b, dc);
  EXPECT_EQ(b.Pixel(0, 0), clTransparent32);
}

TEST_F(FrameTest, XmlRoundTripWithPicture) {
  // Each value differs from its factory setting, so a field that was not saved or loaded would be
  // noticed. The fractions are exact in binary, which keeps their text stable for the byte
  // comparison below.
  TdtpFrameEffect f;
  f.SetFillAlpha(77);
  f.SetFillColor(TColor(0xABCDEF));
  f.SetFrameWidth(1.25f);
  f.SetFrameSpacing(0.5f);
  f.SetFrameRadius(2.75f);
  f.SetFrameColor(TColor(0x010203));
  f.SetFillMethod(2);
  TBitmap32 pic(3, 3);
  pic.Clear(clWhite32);
  // One clear pixel among white ones shows that the picture's alpha survives the trip.
  pic.Pixel(1, 1) = clTransparent32;
  f.FramePicture().AssignBitmap(&pic, QStringLiteral(".png"));
  const QByteArray xml = EffectXml(f);
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(xml);
  // Checks the order of the elements as well as their names; the picture's Frame element comes
  // before FillMethod.
  EXPECT_EQ(
      ElementNames(*doc->Root()),
      (std::vector<QString>{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source"),
                            QStringLiteral("FillAlpha"), QStringLiteral("FillColor"), QStringLiteral("FrameWidth"),
                            QStringLiteral("FrameSpacing"), QStringLiteral("FrameRadius"), QStringLiteral("FrameColor"),
                            QStringLiteral("Frame"), QStringLiteral("FillMethod")}));
  std::unique_ptr<TdtpEffect> loaded = LoadEffectXml(xml);
  auto *g = dynamic_cast<TdtpFrameEffect *>(loaded.get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->FillAlpha(), 77);
  EXPECT_EQ(g->FillColor(), TColor(0xABCDEF));
  EXPECT_FLOAT_EQ(g->FrameWidth(), 1.25f);
  EXPECT_FLOAT_EQ(g->FrameSpacing(), 0.5f);
  EXPECT_FLOAT_EQ(g->FrameRadius(), 2.75f);
  EXPECT_EQ(g->FrameColor(), TColor(0x010203));
  EXPECT_EQ(g->FillMethod(), 2);
  {
    // The block ends this access to the picture before the effect is saved again.
    TdtpBitmapAccess a(g->FramePicture());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Pixel(1, 1).A(), 0);
    EXPECT_EQ(a->Pixel(0, 0), clWhite32);
  }
  // Saving the loaded effect must give the same bytes, which also covers elements not compared one
  // by one, such as Source.
  EXPECT_EQ(EffectXml(*g), xml);

  // Elements absent from the XML load as 0 or false, not as the factory values: FillAlpha becomes
  // 0 instead of 255 and FrameWidth 0 instead of 8.
  std::unique_ptr<TdtpEffect> bare = LoadEffectXml("<Effect><ClassName>TdtpFrameEffect</ClassName></Effect>");
  auto *h = dynamic_cast<TdtpFrameEffect *>(bare.get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->FillAlpha(), 0);
  EXPECT_FLOAT_EQ(h->FrameWidth(), 0);
  EXPECT_FLOAT_EQ(h->FrameSpacing(), 0);
  EXPECT_EQ(h->FillMethod(), 0);
  EXPECT_FALSE(h->Enabled());
  TdtpBitmapAccess a(h->FramePicture());
  EXPECT_FALSE(a);
}

TEST_F(FrameTest, ArchivedPictureTravelsWithTheEffectsUndo) {
  TdtpFrameEffect *f = Add(std::make_unique<TdtpFrameEffect>());
  TBitmap32 pic(4, 4);
  pic.Clear(clWhite32);
  f->FramePicture().AssignBitmap(&pic, QStringLiteral(".png"));
  f->FramePicture().SetStorage(skArchive);
  f->FramePicture().Flush();
  QStringList names;
  Shape->ListStorageNames(names);
  // The box shape has no stored picture of its own, so the single name comes from the frame
  // effect.
  ASSERT_EQ(names.size(), 1);
  // Deleting records the undo step that the next line plays back; the restored effect must bring
  // its archived picture with it.
  Shape->DeleteEffect(0);
  Doc.Undo(Root);
  ASSERT_EQ(Shape->EffectCount(), 1);
  // The effect is looked up again because f pointed to the one that was deleted.
  auto *back = dynamic_cast<TdtpFrameEffect *>(Shape->GetEffects(0));
  ASSERT_NE(back, nullptr);
  TdtpBitmapAccess a(back->FramePicture());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Pixel(2, 2), clWhite32);
}
