// Texture and reflection effects: tiling and stretching, coverage, XML with the picture,
// the mirror fade, margins and undo.

#include "effecttestkit.h"

#include "effects/textureeffect.h"
#include "engine/pictures/rasterformats.h"

#include <cstring>
#include <functional>

namespace {

constexpr TColor32 Red = TColor32(0xFFFF0000u);
constexpr TColor32 Blue = TColor32(0xFF0000FFu);
constexpr TColor32 Green = TColor32(0xFF00FF00u);
constexpr TColor32 Yellow = TColor32(0xFFFFFF00u);
// 300 dpi in pixels per millimetre: 300 / 25.4.
constexpr float Dpm300 = 11.811024f;

// A W x H picture whose pixel (0, 0) is red and whose other pixels are blue.
TBitmap32 MarkedPicture(int W, int H) {
  // The single red pixel marks the origin, so tests can see where a tile begins and how far it is
  // enlarged.
  TBitmap32 b(W, H);
  b.Clear(Blue);
  b.Pixel(0, 0) = Red;
  return b;
}

// A 4 x 4 picture of four quadrants: red, green / blue, yellow.
TBitmap32 QuadrantPicture() {
  // Four different corners show up a picture that is mirrored, turned or cut off, which a
  // symmetrical pattern would hide.
  TBitmap32 b(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      b.Pixel(x, y) = y < 2 ? (x < 2 ? Red : Green) : (x < 2 ? Blue : Yellow);
  return b;
}

class TextureTest : public ::testing::Test {
protected:
  // Runs before each test of the fixture, so both registrations have to tolerate being repeated in
  // one process.
  void SetUp() override {
    RegisterRasterFormats();
    RegisterTextureEffects();
  }
};

TEST_F(TextureTest, RegistrationAndValuesAfterConstruction) {
  for (auto [name, order] : {std::pair{"TdtpTextureEffect", 7}, {"TdtpReflectionEffect", 8}}) {
    ASSERT_TRUE(IsRegistered(name, true, "Dekor", order));
  }
  TdtpTextureEffect t;
  EXPECT_EQ(t.GetShortName(), QStringLiteral("Texture"));
  EXPECT_EQ(t.Replace(), 3);
  // The default resolution is 150 dpi in pixels per millimetre: 150 / 25.4.
  EXPECT_FLOAT_EQ(t.RenderDpm(), 5.9055118f);
  EXPECT_TRUE(t.Tiled());
  EXPECT_EQ(t.OffsetX(), 0);
  TdtpReflectionEffect f;
  EXPECT_EQ(f.GetShortName(), QStringLiteral("Reflection"));
  EXPECT_EQ(f.Category(), QStringLiteral("Dekor"));
  EXPECT_EQ(f.DeltaX(), 2);
  EXPECT_EQ(f.DeltaY(), 2.0f);
  EXPECT_EQ(f.DeltaZ(), 2);
}

// The size of a tile follows from two resolutions, the texture's RenderDpm and that of the output,
// here 150 and 300 dpi.
TEST_F(TextureTest, TilesAtTheTextureResolution) {
  TdtpTextureEffect t;
  TBitmap32 pic = MarkedPicture(100, 100);
  t.Texture().SetBitmap(&pic);
  // 100 pixels at 150 dpi, rendered at 300 dpi: tiles of 200 x 200.
  TBitmap32 b = AppliedToFill(t, 450, 450, Dpm300);
  // Enlarged twice, the red mark covers 2 x 2 pixels at each tile origin. (1, 1) and (201, 201)
  // are therefore still red, while (2, 2) and (202, 0) are blue.
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {200, 0}, {201, 201}, {400, 400}})
    EXPECT_EQ(b.Pixel(x, y), Red) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 2}, {199, 199}, {202, 0}, {0, 202}})
    EXPECT_EQ(b.Pixel(x, y), Blue) << x << "," << y;

  // An offset of one tile (picture width / RenderDpm in millimetres) changes nothing; half a
  // tile moves the origin by 100 pixels.
  t.SetOffsetX(100 / 5.9055118f);
  // 100 / 5.9055118 is 16.93 mm, or 200 pixels at 300 dpi, exactly one tile. The comparison covers
  // the whole bitmap at four bytes a pixel.
  EXPECT_EQ(std::memcmp(AppliedToFill(t, 450, 450, Dpm300).Bits(), b.Bits(), b.CellCount() * 4), 0);
  t.SetOffsetX(50 / 5.9055118f);
  t.SetOffsetY(0);
  TBitmap32 half = AppliedToFill(t, 450, 450, Dpm300);
  // The first origin is now at column 100, and column 0 shows the middle of a tile, which is blue.
  EXPECT_EQ(half.Pixel(100, 0), Red);
  EXPECT_EQ(half.Pixel(0, 0), Blue);

  // A resolution of 0 lays no tile: nothing is painted.
  t.SetRenderDpm(0);
  // The white fill must remain. The case matters because the tile size is worked out from this
  // resolution.
  EXPECT_EQ(AppliedToFill(t, 8, 8, Dpm300).Pixel(0, 0), clWhite32);
}

// The texture replaces colour but not coverage: how opaque a pixel is comes from the shape
// beneath.
TEST_F(TextureTest, CoverageAndMissingPictures) {
  TdtpTextureEffect t;
  TBitmap32 pic = MarkedPicture(2, 2);
  // No picture: nothing.
  EXPECT_EQ(AppliedToFill(t, 4, 4, 10).Pixel(1, 1), clWhite32);
  t.Texture().SetBitmap(&pic);
  // Row 0 of the picture repeats as red, blue, red, blue over the four pixels, so the expected
  // colour depends on the column.
  TBitmap32 b(4, 1);
  b.Pixel(0, 0) = clTransparent32;       // never textured
  b.Pixel(1, 0) = TColor32(0x80FFFFFFu); // keeps its alpha
  b.Pixel(2, 0) = clWhite32;
  b.Pixel(3, 0) = clWhite32;
  TDeviceContext dc = ScreenContext(5.9055118f); // one texture pixel per pixel
  t.Apply(b, dc);
  EXPECT_EQ(b.Pixel(0, 0), clTransparent32);
  // Column 1 takes the blue of the picture but keeps its alpha of 0x80.
  EXPECT_EQ(b.Pixel(1, 0), TColor32(0x800000FFu));
  EXPECT_EQ(b.Pixel(2, 0), Red);
  EXPECT_EQ(b.Pixel(3, 0), Blue);
}

TEST_F(TextureTest, XmlKeepsValuesAndThePicture) {
  TdtpTextureEffect t;
  t.SetOffsetX(1.5f);
  t.SetOffsetY(-2.25f);
  t.SetRenderDpm(11.811f);
  // A new effect is tiled and has Replace 3, so false and 4 prove that both values were really
  // read back.
  t.SetTiled(false);
  t.SetReplace(4);
  TBitmap32 pic = QuadrantPicture();
  // Embedded storage puts the picture into the XML itself, so the loaded effect needs no other
  // source for it.
  t.Texture().SetStorage(skEmbedded);
  t.Texture().SetBitmap(&pic);
  auto doc = SaveEffect(t);
  EXPECT_EQ(ChildNames(*doc->Root()),
            (QStringList{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source"),
                         QStringLiteral("Replace"), QStringLiteral("OffsetX"), QStringLiteral("OffsetY"),
                         QStringLiteral("RenderDpm"), QStringLiteral("Tiled"), QStringLiteral("Texture")}));
  auto back = RoundTrip(t);
  auto *b = dynamic_cast<TdtpTextureEffect *>(back.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->OffsetX(), 1.5f);
  EXPECT_EQ(b->OffsetY(), -2.25f);
  EXPECT_EQ(b->RenderDpm(), 11.811f);
  EXPECT_FALSE(b->Tiled());
  EXPECT_EQ(b->Replace(), 4);
  TdtpBitmapAccess a(b->Texture());
  // The access object may hold no bitmap, so it is tested before it is used.
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Width(), 4);
  // The last pixel is yellow only if the rows and columns came back in their order.
  EXPECT_EQ(a->Pixel(3, 3), Yellow);

  // Missing values read as 0 and false.
  TXmlNode empty(xeElement, QStringLiteral("Effect"));
  TdtpTextureEffect e;
  e.LoadFromXml(&empty);
  // Loading overwrites the constructed values: 5.9055118 becomes 0 and true becomes false when the
  // elements are absent.
  EXPECT_EQ(e.RenderDpm(), 0);
  EXPECT_FALSE(e.Tiled());
}

using TextureShapeTest = BoxEffectTest;

// Without tiling the picture is stretched over the shape's box, whatever the resolution, so its
// corners must meet the corners of the box.
TEST_F(TextureShapeTest, StretchedPictureCoversTheShapeExactly) {
  auto made = std::make_unique<TdtpTextureEffect>();
  TBitmap32 pic = QuadrantPicture();
  made->Texture().SetBitmap(&pic);
  made->SetTiled(false);
  // Ownership passes on here, and the returned pointer is what the test goes on using.
  TdtpTextureEffect *t = Add(std::move(made));
  // At 3 pixels per millimetre the 4 texture pixels spread over 30, which is 7.5 each, so this
  // also covers a scale that is no whole number.
  for (float dpm : {2.0f, 3.0f}) {
    const TBitmap32 &c = RenderCache(dpm);
    // Find the shape's box in the cache: the pixels it painted (all covered).
    int x0 = c.Width(), y0 = c.Height(), x1 = -1, y1 = -1;
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x)
        if (c.Pixel(x, y).A()) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    // The shape is 10 mm wide and high, which gives 20 and 30 pixels.
    const int side = int(10 * dpm);
    ASSERT_EQ(x1 - x0 + 1, side) << dpm;
    ASSERT_EQ(y1 - y0 + 1, side) << dpm;
    EXPECT_EQ(c.Pixel(x0, y0), Red) << dpm;
    EXPECT_EQ(c.Pixel(x1, y0), Green) << dpm;
    EXPECT_EQ(c.Pixel(x0, y1), Blue) << dpm;
    EXPECT_EQ(c.Pixel(x1, y1), Yellow) << dpm;
    // The colours must change exactly in the middle: at 20 pixels column 9 is the last red one and
    // column 10 the first green one.
    EXPECT_EQ(c.Pixel(x0 + side / 2 - 1, y0), Red) << dpm;
    EXPECT_EQ(c.Pixel(x0 + side / 2, y0), Green) << dpm;
  }
  // A new picture renders the shape again.
  ASSERT_TRUE(Shape->HasValidCache());
  TBitmap32 other = MarkedPicture(2, 2);
  t->Texture().SetBitmap(&other);
  // The cache was valid just before, so it is the new picture that made it invalid.
  EXPECT_FALSE(Shape->HasValidCache());
}

// The mirrored rows keep their colour, and their alpha grows from 0 at the far end towards the
// shape.
TEST_F(TextureTest, ReflectionMirrorsOpaqueRowsFadingIn) {
  TdtpReflectionEffect f;
  f.SetDeltaX(1);
  f.SetDeltaZ(0);
  // The shape fills the upper five rows; the lower five are left transparent for the mirror image.
  TBitmap32 b(3, 10);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x)
      b.Pixel(x, y) = TColor32::FromChannels(uint8_t(10 * y), 0, 0);
  b.Pixel(1, 0) = TColor32(0xC8FFFFFFu); // soft edge: not mirrored
  TDeviceContext dc = ScreenContext(Dpm300); // scaled step Round(0.866) = 1, start 0
  f.Apply(b, dc);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b.Pixel(0, i), TColor32::FromChannels(uint8_t(10 * i), 0, 0)) << "the shape itself stays";
    // Row i appears at row 9 - i with alpha i. Row 3 with red 30 lands at row 6 as 0x031E0000: the
    // colour is not reduced along with the alpha.
    EXPECT_EQ(b.Pixel(0, 9 - i), TColor32(uint32_t(i) << 24 | uint32_t(10 * i) << 16)) << i;
  }
  EXPECT_EQ(b.Pixel(1, 9).A(), 0);
  // Alpha is 0 in this row even for a mirrored pixel, so the red channel decides: a mirrored white
  // pixel would leave 255.
  EXPECT_EQ(b.Pixel(1, 9).R(), 0) << "a soft pixel is not reflected";

  // A step of 2 scaled rows: the alpha grows every second row.
  f.SetDeltaX(2); // Round(1.73) = 2
  // A fresh bitmap is used, since the first one already holds a reflection.
  TBitmap32 c(1, 10);
  for (int y = 0; y < 5; ++y)
    c.Pixel(0, y) = Red;
  f.Apply(c, dc);
  // Counted from the far end, the alpha is (i + 1) / 2 in whole numbers: rows 1 and 2 get 1, rows
  // 3 and 4 get 2.
  const int alphas[] = {0, 1, 1, 2, 2};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(c.Pixel(0, 9 - i).A(), alphas[i]) << i;
}

using ReflectionShapeTest = BoxEffectTest;

// Uses one effect throughout, so its values at each point depend on the steps before.
TEST_F(ReflectionShapeTest, MarginsGrowAndSettersRecordUndo) {
  auto *f = Add(std::make_unique<TdtpReflectionEffect>());
  EXPECT_FLOAT_EQ(Shape->CurbBottom(), 12) << "DeltaY plus the shape's height";
  EXPECT_FLOAT_EQ(Shape->CurbTop(), 0);
  const TBitmap32 &c = RenderCache(2);
  // 10 mm of shape and 12 mm of margin at 2 pixels per millimetre need at least 44 rows.
  EXPECT_GE(c.Height(), 2 * 22);
  // The shape's mirror image lies below it.
  int below = 0;
  // The shape itself ends at row 19, so a painted pixel from row 22 on can only belong to the
  // reflection.
  for (int y = 22; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x)
      below += c.Pixel(x, y).A() > 0;
  EXPECT_GT(below, 0);

  struct Row {
    const char *Name;
    // Wraps a setter call, so the three properties with their different types can run through the
    // same loop.
    std::function<void()> Set;
    QString Old;
  } rows[] = {{"DeltaX", [&] { f->SetDeltaX(5); }, QStringLiteral("2")},
              {"DeltaZ", [&] { f->SetDeltaZ(-1); }, QStringLiteral("2")},
              {"DeltaY", [&] { f->SetDeltaY(3.5f); }, QStringLiteral("2")}};
  for (Row &r : rows) {
    // Cleared for each row, so exactly one step must come from this setter.
    Doc.Undos.clear();
    r.Set();
    ASSERT_EQ(Doc.Undos.size(), 1u) << r.Name;
    EXPECT_EQ(Doc.Undos[0]->Name, QStringLiteral("0.") + QLatin1String(r.Name));
    EXPECT_EQ(Doc.Undos[0]->Value, r.Old);
    // Taken back at once, so the checks after the loop can expect the constructed values again.
    Doc.Undo(Root);
  }
  EXPECT_EQ(f->DeltaX(), 2);
  EXPECT_EQ(f->DeltaZ(), 2);
  EXPECT_EQ(f->DeltaY(), 2.0f);
  Doc.Undos.clear();
  f->SetDeltaY(2.0f);
  EXPECT_TRUE(Doc.Undos.empty()) << "an unchanged value records nothing";
  f->SetPropertyByName(QStringLiteral("DeltaY"), QStringLiteral("4.25"));
  EXPECT_EQ(f->DeltaY(), 4.25f);
  // Setting by name must update the margin just like the setter: 4.25 plus the height of 10.
  EXPECT_FLOAT_EQ(Shape->CurbBottom(), 14.25f);
  EXPECT_THROW(f->SetPropertyByName(QStringLiteral("DeltaX"), QStringLiteral("x")), EConvertError);
  EXPECT_EQ(f->DeltaX(), 2);

  // XML: "DeltaX", "DeltaZ", "DeltaY"; missing values read as 0.
  auto doc = SaveEffect(*f);
  // Skips ClassName, Enabled and Source, which come before the effect's own values. DeltaZ is
  // written before DeltaY.
  EXPECT_EQ(ChildNames(*doc->Root()).mid(3),
            (QStringList{QStringLiteral("DeltaX"), QStringLiteral("DeltaZ"), QStringLiteral("DeltaY")}));
  auto back = RoundTrip(*f);
  EXPECT_EQ(static_cast<TdtpReflectionEffect *>(back.get())->DeltaY(), 4.25f);
  TXmlNode empty(xeElement, QStringLiteral("Effect"));
  TdtpReflectionEffect e;
  // A new effect starts with 2 for these values, so the zeros below come from loading the empty
  // element.
  e.LoadFromXml(&empty);
  EXPECT_EQ(e.DeltaX(), 0);
  EXPECT_EQ(e.DeltaY(), 0);
}

} // namespace
