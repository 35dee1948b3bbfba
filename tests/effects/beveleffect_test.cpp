// Bevel and pencil effects: defaults and last-used values, XML, undo by property name, the
// three bevel modes, the pencil radius and colour dodge, and the fast blur.

#include "effecttestkit.h"

#include "effects/beveleffect.h"
#include "engine/pixels/bitmapops.h"
#include "engine/text/textbaseshape.h"
#include "platform/gfx/blurs.h"

#include <cstring>
#include <functional>
#include <random>

namespace {

// Resolutions in pixels per millimetre, as the effects take them: 300 / 25.4 = 11.811024 and 96 /
// 25.4 = 3.7795276.
constexpr float Dpm300 = 11.811024f;
constexpr float Dpm96 = 3.7795276f;

// A W x H opaque picture with a coloured, position-dependent pattern.
TBitmap32 Picture(int W, int H) {
  // Neighbouring pixels differ in colour, so a blur or a shift shows in a bit comparison. At the
  // sizes used here, up to 100 x 100, no channel leaves its byte: red runs to 139, green to 189,
  // blue down to 101.
  TBitmap32 b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      b.Pixel(x, y) = TColor32::FromChannels(uint8_t(40 + x), uint8_t(90 + y), uint8_t(200 - x), 255);
  return b;
}

// A W x H transparent bitmap with the pattern of Picture opaque inside a border of Border.
TBitmap32 FramedPicture(int W, int H, int Border) {
  TBitmap32 b = Picture(W, H);
  // The smallest of the four distances to the sides decides: with 100 x 100 and a border of 8,
  // columns and rows 8 to 91 stay opaque.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (std::min({x, y, W - 1 - x, H - 1 - y}) < Border) b.Pixel(x, y) = clTransparent32;
  return b;
}

class BevelTest : public BoxEffectTest {};

TEST_F(BevelTest, RegistrationDefaultsAndLastUsedValues) {
  for (auto [name, order] : {std::pair{"TdtpBevelEffect", 12}, {"TdtpPencilEffect", 18}}) {
    ASSERT_TRUE(IsRegistered(name, true, "Efekt", order));
  }
  TdtpBevelEffect b;
  EXPECT_EQ(b.Category(), QStringLiteral("Efekt"));
  EXPECT_EQ(b.Order(), 12);
  EXPECT_EQ(b.Channel(), 3);
  EXPECT_EQ(b.EmbossP(), 0);
  EXPECT_EQ(b.Azimuth(), 30.0f);
  EXPECT_EQ(b.Elevation(), 5.0f);
  EXPECT_EQ(b.Depth(), 2);
  EXPECT_TRUE(b.Preview());
  EXPECT_EQ(b.Blur(), 30);
  TdtpPencilEffect p;
  EXPECT_EQ(p.Pencil(), 3);
  EXPECT_EQ(p.Order(), 18);

  // Setters also store the value for the class, and the next effect constructed starts from it.
  // The other tests count on the start values, so the stored ones are reset at the end.
  b.SetAzimuth(45);
  b.SetBlur(12);
  b.SetPreview(false);
  p.SetPencil(7);
  TdtpBevelEffect nb;
  EXPECT_EQ(nb.Azimuth(), 45.0f);
  EXPECT_EQ(nb.Blur(), 12);
  EXPECT_TRUE(nb.Preview()) << "Preview keeps no last-used value";
  EXPECT_EQ(TdtpPencilEffect().Pencil(), 7);
  ResetEffectDefaults();
  EXPECT_EQ(TdtpBevelEffect().Azimuth(), 30.0f);
}

TEST_F(BevelTest, XmlOrderAndMissingValues) {
  TdtpBevelEffect b;
  b.SetChannel(1);
  b.SetEmbossP(4);
  b.SetAzimuth(12.5f);
  b.SetElevation(0.25f);
  b.SetDepth(-3);
  b.SetPreview(false);
  b.SetBlur(17);
  auto doc = SaveEffect(b);
  // The first three children are skipped; the effect's own values follow in this fixed order, with
  // Blur between Azimuth and Elevation rather than last.
  EXPECT_EQ(ChildNames(*doc->Root()).mid(3),
            (QStringList{QStringLiteral("Channel"), QStringLiteral("EmbossP"), QStringLiteral("Azimuth"),
                         QStringLiteral("Blur"), QStringLiteral("Elevation"), QStringLiteral("Depth"),
                         QStringLiteral("Preview")}));
  auto back = RoundTrip(b);
  auto *c = static_cast<TdtpBevelEffect *>(back.get());
  EXPECT_EQ(c->Channel(), 1);
  EXPECT_EQ(c->EmbossP(), 4);
  EXPECT_EQ(c->Azimuth(), 12.5f);
  EXPECT_EQ(c->Elevation(), 0.25f);
  EXPECT_EQ(c->Depth(), -3);
  EXPECT_FALSE(c->Preview());
  EXPECT_EQ(c->Blur(), 17);

  // A value missing from the element is read as 0 or False and overwrites what the constructor
  // set; it does not fall back to 3, 30 or True.
  TXmlNode empty(xeElement, QStringLiteral("Effect"));
  TdtpBevelEffect e;
  e.LoadFromXml(&empty);
  EXPECT_EQ(e.Channel(), 0);
  EXPECT_EQ(e.Azimuth(), 0);
  EXPECT_FALSE(e.Preview());
  TdtpPencilEffect p;
  p.SetPencil(40);
  auto pb = RoundTrip(p);
  EXPECT_EQ(static_cast<TdtpPencilEffect *>(pb.get())->Pencil(), 40) << "stored without a range check";
  p.LoadFromXml(&empty);
  EXPECT_EQ(p.Pencil(), 0);
}

TEST_F(BevelTest, SettersRecordUndoByPropertyName) {
  // The order of adding fixes the index in the undo names: the bevel becomes "0.", the pencil
  // "1.". The old values in the rows are the start values of fresh effects.
  auto *b = Add(std::make_unique<TdtpBevelEffect>());
  auto *p = Add(std::make_unique<TdtpPencilEffect>());
  struct Row {
    QString Name, Old;
    std::function<void()> Set;
    std::function<bool()> Restored;
  } rows[] = {
      {QStringLiteral("0.Channel"), QStringLiteral("3"), [&] { b->SetChannel(5); }, [&] { return b->Channel() == 3; }},
      {QStringLiteral("0.EmbossP"), QStringLiteral("0"), [&] { b->SetEmbossP(1); }, [&] { return b->EmbossP() == 0; }},
      {QStringLiteral("0.Azimuth"), QStringLiteral("30"), [&] { b->SetAzimuth(12.3f); },
       [&] { return b->Azimuth() == 30; }},
      {QStringLiteral("0.Elevation"), QStringLiteral("5"), [&] { b->SetElevation(0); },
       [&] { return b->Elevation() == 5; }},
      {QStringLiteral("0.Depth"), QStringLiteral("2"), [&] { b->SetDepth(9); }, [&] { return b->Depth() == 2; }},
      {QStringLiteral("0.Preview"), QStringLiteral("True"), [&] { b->SetPreview(false); },
       [&] { return b->Preview(); }},
      {QStringLiteral("0.Blur"), QStringLiteral("30"), [&] { b->SetBlur(0); }, [&] { return b->Blur() == 30; }},
      {QStringLiteral("1.Pencil"), QStringLiteral("3"), [&] { p->SetPencil(8); }, [&] { return p->Pencil() == 3; }},
  };
  for (Row &r : rows) {
    // Clearing first makes the count below cover this row's setter alone.
    Doc.Undos.clear();
    r.Set();
    ASSERT_EQ(Doc.Undos.size(), 1u) << r.Name.toStdString();
    EXPECT_EQ(Doc.Undos[0]->Name, r.Name);
    EXPECT_EQ(Doc.Undos[0]->Value, r.Old);
    Doc.Undo(Root);
    EXPECT_TRUE(r.Restored()) << r.Name.toStdString();
  }
  // A float recorded with its digits comes back exactly.
  b->SetAzimuth(12.3f);
  // Dropping the record of the step to 12.3 leaves one record, whose text must hold enough digits
  // to give the same float again.
  Doc.Undos.clear();
  b->SetAzimuth(1);
  Doc.Undo(Root);
  EXPECT_EQ(b->Azimuth(), 12.3f);
  // Bad texts raise and keep the value.
  EXPECT_THROW(b->SetPropertyByName(QStringLiteral("Depth"), QStringLiteral("2.5")), EConvertError);
  EXPECT_THROW(b->SetPropertyByName(QStringLiteral("Preview"), QStringLiteral("maybe")), EConvertError);
  EXPECT_THROW(p->SetPropertyByName(QStringLiteral("Pencil"), QStringLiteral("")), EConvertError);
  EXPECT_EQ(b->Depth(), 2);
  EXPECT_TRUE(b->Preview());
  b->SetPropertyByName(QStringLiteral("Preview"), QStringLiteral("False"));
  EXPECT_FALSE(b->Preview());
}

TEST_F(BevelTest, BevelModes) {
  // The transparent border gives the bevel an alpha edge inside the bitmap as well as the bitmap's
  // own sides.
  const TBitmap32 pic = FramedPicture(100, 100, 8);
  TdtpBevelEffect b;

  // No spread: nothing changes, in every mode.
  b.SetBlur(0);
  EXPECT_TRUE(SameBits(Applied(b, pic, Dpm300), pic));
  b.SetElevation(0);
  EXPECT_TRUE(SameBits(Applied(b, pic, Dpm300), pic));

  // Elevation 0 lights the whole picture, with no final softening.
  b.SetBlur(30);
  // The expected picture comes from the same routine, called with values scaled to the resolution:
  // at 300 dpi the factor is about 0.866, so depth 2 becomes 1.73 pixels and blur 30 becomes
  // 25.99.
  TBitmap32 whole = pic;
  BevelBitmap(whole, 30, 0, float(2 * Dpm300 / 13.6333332), float(30 * Dpm300 / 13.6333332));
  EXPECT_TRUE(SameBits(Applied(b, pic, Dpm300), whole));
  // Without this check the comparison above would also pass if the routine changed nothing.
  EXPECT_FALSE(SameBits(whole, pic));

  // Elevation 5 at 300 dpi: the bevel stays in a band of Round(25.99) = 26 pixels.
  b.SetElevation(5);
  const TBitmap32 band = Applied(b, pic, Dpm300);
  // Reference for the band alone: the routine lights the whole bitmap, while the effect gives the
  // source back in the middle.
  TBitmap32 softened = pic;
  BevelBitmap(softened, 30, float(5 * Dpm300 / 13.6333332), float(2 * Dpm300 / 13.6333332),
              float(30 * Dpm300 / 13.6333332));
  // The band counts from the bitmap's sides, transparent border included: columns 0 to 25 and 74
  // to 99 belong to it, so 26 and 73 are the outermost untouched ones.
  for (auto [x, y] : {std::pair{26, 26}, {50, 50}, {73, 73}, {26, 73}})
    EXPECT_EQ(band.Pixel(x, y), pic.Pixel(x, y)) << x << "," << y;
  for (auto [x, y] : {std::pair{25, 50}, {50, 25}, {74, 50}, {12, 12}})
    EXPECT_EQ(band.Pixel(x, y), softened.Pixel(x, y)) << x << "," << y;
  EXPECT_NE(band.Pixel(12, 50), pic.Pixel(12, 50)) << "the band is lit";
}

TEST_F(BevelTest, OnATextShapeGlyphEdgesKeepTheirAlpha) {
  // Being owned by a text shape selects another way of bevelling. The raw pointer is taken before
  // the move and stays valid as long as the shape keeps the effect.
  TdtpTextBaseShape text;
  auto made = std::make_unique<TdtpBevelEffect>();
  TdtpBevelEffect *b = made.get();
  text.AddEffect(std::move(made));
  TBitmap32 glyph = Picture(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const int edge = std::min({x, y, 39 - x, 39 - y});
      // Replaces the alpha byte and keeps the colour: distances 0, 1, 2 and 3 from the side get
      // alpha 0, 60, 120 and 180, like the soft edge of a glyph.
      if (edge < 4) glyph.Pixel(x, y) = TColor32((glyph.Pixel(x, y).ARGB & 0xFFFFFFu) | uint32_t(edge * 60) << 24);
    }
  const TBitmap32 out = Applied(*b, glyph, Dpm300);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (glyph.Pixel(x, y).A() < 254) {
        ASSERT_EQ(out.Pixel(x, y).A(), glyph.Pixel(x, y).A()) << x << "," << y;
      }
  // Alpha is held at the edge, yet the picture as a whole must still change.
  EXPECT_FALSE(SameBits(out, glyph));
  b->SetBlur(0);
  EXPECT_TRUE(SameBits(Applied(*b, glyph, Dpm300), glyph));
}

TEST_F(BevelTest, PencilRadiusFollowsTheResolution) {
  // Uses the start value 3, so a last-used pencil left over from another test would break these
  // numbers.
  TdtpPencilEffect p;
  EXPECT_EQ(p.BlurRadius(Dpm96), 1);
  EXPECT_EQ(p.BlurRadius(Dpm300), 3);
  p.SetPencil(40);
  // Pencil 3 gives 3 at this resolution, but 40 gives no more than 20; at the other end the radius
  // does not fall below 1.
  EXPECT_EQ(p.BlurRadius(Dpm300), 20);
  p.SetPencil(-5);
  EXPECT_EQ(p.BlurRadius(Dpm300), 1);
  EXPECT_EQ(p.Pencil(), -5) << "the radius is clamped, not the property";
}

TEST_F(BevelTest, PencilDodgesTheGreyPictureByItsBlurredNegative) {
  TdtpPencilEffect p;
  // A flat grey becomes white; black stays black (its negative is 255 everywhere).
  TBitmap32 flat(8, 8);
  flat.Clear(TColor32::FromChannels(100, 100, 100));
  // Colour dodge divides the grey by the inverse of the blurred negative. For grey 100 the
  // negative is 155, a flat area blurs to the same 155, and 100 * 255 / (255 - 155) = 255. For
  // black the divisor is 0, a case that must give 0.
  EXPECT_EQ(Applied(p, flat, Dpm300).Pixel(4, 4), clWhite32);
  TBitmap32 black(8, 8);
  black.Clear(clBlack32);
  EXPECT_EQ(Applied(p, black, Dpm300).Pixel(4, 4), clBlack32);
  // Colours turn grey first; alpha is kept; an edge between dark and light draws a line.
  TBitmap32 b(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      b.Pixel(x, y) = x < 10 ? TColor32::FromChannels(200, 40, 40, 200) : TColor32::FromChannels(250, 250, 250, 200);
  const TBitmap32 out = Applied(p, b, Dpm300);
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(out.Pixel(x, 10).A(), 200);
    EXPECT_EQ(out.Pixel(x, 10).R(), out.Pixel(x, 10).B()) << "grey";
  }
  // At column 9 the blur mixes in the light side's small negative, so the divisor grows and the
  // result falls below 255. Column 2 lies far enough from the edge to behave like a flat area.
  EXPECT_LT(out.Pixel(9, 10).R(), out.Pixel(2, 10).R()) << "darker at the edge than inside";
  EXPECT_EQ(out.Pixel(2, 10).R(), 255);
}

TEST(FastBlur, BoxPassesKeepFlatAreasAndSpreadAPoint) {
  TBitmap32 flat(16, 16);
  flat.Clear(TColor32(0x80406080u));
  TBitmap32 f = flat;
  // The flat area reaches the bitmap's sides, so the passes must not average in empty pixels from
  // beyond them.
  GaussianBlurFast(f, 5, f.BoundsRect());
  EXPECT_TRUE(SameBits(f, flat));

  // Below radius 1 nothing happens; radius 3 gives three passes of radius 1 (a 7-wide
  // spread); radius 10 gives three passes of radius Round(3.0) = 3.
  TBitmap32 dot(31, 1);
  dot.Pixel(15, 0) = TColor32(0xFFFFFFFFu);
  TBitmap32 d = dot;
  GaussianBlurFast(d, 0.9f, d.BoundsRect());
  EXPECT_TRUE(SameBits(d, dot));
  // Three passes of radius 1 reach 3 pixels from the dot at 15: column 12 is touched, column 11 is
  // not.
  GaussianBlurFast(d, 3, d.BoundsRect());
  EXPECT_GT(d.Pixel(12, 0).A(), 0);
  EXPECT_EQ(d.Pixel(11, 0).A(), 0);
  // The blur works in place, so the dot is restored first; otherwise the second spread would add
  // to the first.
  d = dot;
  GaussianBlurFast(d, 10, d.BoundsRect());
  // Three passes of radius 3 reach 9 pixels, to column 6. Its share is 255 / 343, about 0.74, so
  // it shows only if the passes round instead of cutting off.
  EXPECT_GT(d.Pixel(6, 0).A(), 0);
  EXPECT_EQ(d.Pixel(5, 0).A(), 0);
  // Only the rectangle changes.
  TBitmap32 r(10, 10);
  // A fixed seed gives the same noise in every run, and in noise a blurred pixel hardly keeps its
  // value by chance.
  std::mt19937 gen(5);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      r.Pixel(x, y) = TColor32(uint32_t(gen()));
  const TBitmap32 orig = r;
  GaussianBlurFast(r, 4, TRect{2, 2, 6, 6});
  // Both pixels lie outside the rectangle whether or not its right and bottom edges count as part
  // of it.
  EXPECT_EQ(r.Pixel(1, 1), orig.Pixel(1, 1));
  EXPECT_EQ(r.Pixel(7, 7), orig.Pixel(7, 7));
  EXPECT_NE(r.Pixel(2, 3), orig.Pixel(2, 3));
}

} // namespace
