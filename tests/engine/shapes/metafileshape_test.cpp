#include "engine/shapes/metafileshape.h"
#include "engine/storage/xmlbitmaps.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/emfwriter.h"
#include "tests/engine/shapetestkit.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <cstdlib>

namespace {

// COLORREF values (red in the low byte).
constexpr uint32_t RefRed = 0x0000FF, RefBlue = 0xFF0000, RefGreen = 0x00FF00;

// A 100 x 100 mm picture of 1000 x 1000 reference pixels: a red rectangle (200..800) outlined
// by a blue pen of 100 units, and a green line of 50 units at y 950, each drawn with its own
// pen selected by the records.
TEmfWriter BasicPicture() {
  TEmfWriter w(10000, 10000, 1000, 100);
  w.Pen(1, 0, 100, RefBlue).Brush(2, 0, RefRed).Select(1).Select(2).Rectangle(200, 200, 800, 800);
  w.Pen(3, 0, 50, RefGreen).Select(3).MoveTo(100, 950).LineTo(900, 950);
  return w;
}

TColor32 Opaque(uint8_t R, uint8_t G, uint8_t B) { return TColor32::FromChannels(R, G, B); }
const TColor32 Red = Opaque(255, 0, 0), Blue = Opaque(0, 0, 255), Green = Opaque(0, 255, 0);

bool Near(TColor32 A, TColor32 B, int Tolerance = 8) {
  return std::abs(A.A() - B.A()) <= Tolerance && std::abs(A.R() - B.R()) <= Tolerance &&
         std::abs(A.G() - B.G()) <= Tolerance && std::abs(A.B() - B.B()) <= Tolerance;
}

::testing::AssertionResult PixelIs(const TBitmap32 &B, int X, int Y, TColor32 C) {
  const TColor32 p = B.Pixel(X, Y);
  // A transparent pixel is transparent whatever colour it keeps.
  if (C.A() == 0 ? p.A() <= 8 : Near(p, C)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << X << ", " << Y << ") is " << std::hex << p.ARGB << ", expected "
                                       << C.ARGB;
}

// Plays a metafile into a 100 x 100 bitmap over the whole of it.
TBitmap32 Play(const QByteArray &Bytes, const TEnhMetaFileProc &Proc = nullptr) {
  TBitmap32 b(100, 100);
  TMetafile m(Bytes);
  if (Proc) EnumEnhMetaFile(b, m, TRect{0, 0, 100, 100}, Proc);
  else PlayEnhMetaFile(b, m, TRect{0, 0, 100, 100});
  return b;
}

void LoadPicture(TdtpExposedMetafile &S, const QByteArray &Bytes) {
  QByteArray copy = Bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  S.Image().LoadFromStream(&buffer, QStringLiteral(".emf"), 0);
}

class MetafileShapeTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterMetafileShapeClasses();
  }
};

} // namespace

// ---- Playback ---------------------------------------------------------------------------------

TEST(MetafilePlayer, FillOutlineAndLines) {
  const TBitmap32 b = Play(BasicPicture().Finish());
  EXPECT_TRUE(PixelIs(b, 50, 50, Red));
  EXPECT_TRUE(PixelIs(b, 20, 50, Blue)); // the outline is centred on the edge, 10 pixels wide
  EXPECT_TRUE(PixelIs(b, 50, 16, Blue));
  EXPECT_TRUE(PixelIs(b, 26, 50, Red));
  EXPECT_TRUE(PixelIs(b, 50, 95, Green));
  EXPECT_TRUE(PixelIs(b, 5, 5, clTransparent32));
  EXPECT_TRUE(PixelIs(b, 50, 88, clTransparent32));
}

TEST(MetafilePlayer, MappingTransformsAndPaths) {
  // Anisotropic mapping of a 100 x 100 window onto the 1000 x 1000 viewport, a world transform
  // that moves by 50 units, and a path filled with a stock black brush.
  TEmfWriter w(10000, 10000, 1000, 100);
  w.Add(17, {8}).Add(9, {100, 100}).Add(11, {1000, 1000});
  w.Add(35, {TEmfWriter::F(1), 0, 0, TEmfWriter::F(1), TEmfWriter::F(50), 0});
  w.Select(0x80000004).Select(0x80000008); // black brush, null pen
  w.Add(59, {}).Polygon({0, 0, 20, 0, 20, 20, 0, 20}).Add(60, {}).Add(62, {0, 0, 0, 0});
  // Saved and restored state: the red brush selected inside the bracket is gone afterwards.
  w.Add(33, {}).Brush(1, 0, RefRed).Select(1).Add(34, {TEmfWriter::W(-1)});
  w.Rectangle(0, 80, 20, 100);
  const TBitmap32 b = Play(w.Finish());
  EXPECT_TRUE(PixelIs(b, 60, 10, clBlack32)); // (0..20) + 50 units = pixels 50..70
  EXPECT_TRUE(PixelIs(b, 45, 10, clTransparent32));
  EXPECT_TRUE(PixelIs(b, 60, 90, clBlack32));
}

TEST(MetafilePlayer, CurvesPatternsAndSixteenBitRecords) {
  auto xy16 = [](int16_t X, int16_t Y) { return uint32_t(uint16_t(X)) | uint32_t(uint16_t(Y)) << 16; };
  TEmfWriter w(10000, 10000, 1000, 100);
  w.Select(0x80000008).Brush(1, 0, RefRed).Select(1).Ellipse(0, 0, 400, 400);
  // Even-odd poly-polygon: a square with a square hole.
  w.Brush(2, 0, RefBlue).Select(2);
  w.Add(91, {0, 0, 0, 0, 2, 8, 4, 4, xy16(500, 0), xy16(900, 0), xy16(900, 400), xy16(500, 400), xy16(600, 100),
             xy16(800, 100), xy16(800, 300), xy16(600, 300)});
  // A green cross hatch over a transparent background.
  w.Add(18, {1}).Brush(3, 2, RefGreen, 4).Select(3).Rectangle(0, 500, 400, 900);
  // A 2 x 2 pattern (bottom-up rows: blue, green / red, white), tiled from the device origin.
  w.Add(94, {4, 0, 32, 40, 72, 16, 40, 2, 2, 1 | (32 << 16), 0, 16, 0, 0, 0, 0, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000,
             0xFFFFFFFF});
  w.Select(4).Rectangle(500, 500, 900, 900);
  // A Bezier curve that is a straight line, stroked by the stock black pen made wide.
  w.Pen(5, 0, 50, 0).Select(5).Add(85, {0, 0, 0, 0, 4, xy16(0, 950), xy16(300, 950), xy16(600, 950), xy16(1000, 950)});
  const TBitmap32 b = Play(w.Finish());
  EXPECT_TRUE(PixelIs(b, 20, 20, Red));
  EXPECT_TRUE(PixelIs(b, 2, 2, clTransparent32));
  EXPECT_TRUE(PixelIs(b, 55, 5, Blue));
  EXPECT_TRUE(PixelIs(b, 70, 20, clTransparent32));
  EXPECT_TRUE(PixelIs(b, 8, 57, Green));
  EXPECT_TRUE(PixelIs(b, 9, 57, clTransparent32));
  EXPECT_TRUE(PixelIs(b, 60, 60, Red));
  EXPECT_TRUE(PixelIs(b, 61, 61, Green));
  EXPECT_TRUE(PixelIs(b, 50, 95, clBlack32));
}

TEST(MetafilePlayer, PiesFollowTheArcDirection) {
  // A pie from the right-hand point to the top one: the top-right quarter counter-clockwise,
  // the other three quarters clockwise.
  for (const bool clockwise : {false, true}) {
    TEmfWriter w(10000, 10000, 1000, 100);
    w.Select(0x80000008).Select(0x80000004);
    if (clockwise) w.Add(57, {2});
    w.Add(47, {0, 0, 1000, 1000, 1000, 500, 500, 0});
    const TBitmap32 b = Play(w.Finish());
    EXPECT_TRUE(PixelIs(b, 70, 30, clockwise ? clTransparent32 : clBlack32)) << clockwise;
    EXPECT_TRUE(PixelIs(b, 30, 30, clockwise ? clBlack32 : clTransparent32)) << clockwise;
    EXPECT_TRUE(PixelIs(b, 70, 70, clockwise ? clBlack32 : clTransparent32)) << clockwise;
  }
}

TEST(MetafilePlayer, AnArcFarBeyondAnyPixelCountIsDrawnWithoutOverflow) {
  auto bits = [](float F) {
    uint32_t U;
    std::memcpy(&U, &F, 4);
    return U;
  };
  TEmfWriter w(10000, 10000, 1000, 100);
  // A world transform that scales by 10^15: the arc's radius leaves every integer range.
  w.Add(35, {bits(1e15f), 0, 0, bits(1e15f), 0, 0});
  w.Select(0x80000008).Select(0x80000004).Add(47, {0, 0, 1000, 1000, 1000, 500, 500, 0});
  const TBitmap32 b = Play(w.Finish());
  EXPECT_EQ(b.Width(), 100);
}

TEST(MetafilePlayer, DashedLinesNearAndFarBeyondTheTarget) {
  // A one-pixel dashed pen (18 on, 6 off) along a line inside the target, and along one that
  // reaches ten million pixels beyond it on both sides: both show three quarters of dash.
  for (const int32_t reach : {0, 1000000000}) {
    TEmfWriter w(10000, 10000, 1000, 100);
    w.Pen(1, 1, 0, 0).Select(1).MoveTo(-reach, 505).LineTo(1000 + reach, 505);
    const TBitmap32 b = Play(w.Finish());
    int on = 0;
    for (int x = 0; x < 96; ++x)
      on += b.Pixel(x, 50).A() > 128;
    EXPECT_NEAR(on, 72, 6) << reach;
  }
}

TEST(MetafilePlayer, DamagedRecordsAreSkipped) {
  TEmfWriter w(10000, 10000, 1000, 100, 4);
  w.Add(3, {0, 0, 0, 0, 0x7FFFFFFF, 1, 2});             // polygon with far more points than bytes
  w.Add(8, {0, 0, 0, 0, 2, 3, 1, 1, 0, 0, 9, 9, 5, 5}); // poly-polygon whose counts miss the total
  w.Pen(9999, 0, 1, 0);                                  // beyond the handle table
  w.Select(3);                                           // an empty slot
  w.Add(34, {TEmfWriter::W(-5)});                        // restore without a saved state
  w.Add(36, {0, 0, 0, 0, 0, 0, 7});                      // unknown world transform mode
  w.Add(200, {1, 2, 3});                                 // unknown record
  w.Brush(1, 0, RefRed).Select(1).Rectangle(200, 200, 800, 800);
  QByteArray bytes = w.Finish();
  // A record whose size is not a multiple of 4 ends the list: the black square after it is not
  // drawn.
  const QByteArray tail = bytes.right(20);
  bytes.chop(20);
  TEmfWriter black(10000, 10000, 1000, 100);
  black.Select(0x80000004).Rectangle(0, 0, 1000, 1000);
  const QByteArray blackBody = black.Finish().mid(88, -1).chopped(20);
  const char broken[] = {27, 0, 0, 0, 10, 0, 0, 0, 0, 0};
  bytes += QByteArray(broken, 10) + blackBody + tail;
  const TBitmap32 b = Play(bytes);
  EXPECT_TRUE(PixelIs(b, 50, 50, Red));
  EXPECT_TRUE(PixelIs(b, 5, 5, clTransparent32));
}

TEST(MetafilePlayer, HeadersThatAreRefused) {
  const QByteArray good = BasicPicture().Finish();
  QByteArray signature = good;
  signature[40] = 'X';
  QByteArray huge = good;
  huge[4] = char(0xFF), huge[5] = char(0xFF);
  const QByteArray cases[] = {QByteArray(), QByteArray("not a metafile at all, just some bytes of text..."),
                              good.left(87), signature, huge};
  for (const QByteArray &c : cases)
    EXPECT_THROW(TMetafile m(c), EMetafileError);
  // The truncated file keeps the records that are whole.
  TMetafile cut(good.left(good.size() - 30));
  EXPECT_LT(cut.RecordCount(), TMetafile(good).RecordCount());
  EXPECT_EQ(TMetafile(good).Width(), 591); // 100 mm at 150 dpi
}

// ---- The shape ------------------------------------------------------------------------------

TEST_F(MetafileShapeTest, StartValues) {
  TdtpExposedMetafile s;
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("TdtpExposedMetafile")), &TdtpExposedMetafile::StaticClass());
  EXPECT_FALSE(s.OverrideBrush());
  EXPECT_FALSE(s.OverridePen());
  EXPECT_TRUE(s.ForceCached());
  EXPECT_TRUE(s.UsesCanvas());
  EXPECT_EQ(s.Pen().Color(), TColor(0));
  EXPECT_EQ(s.Pen().Mode(), 4);
  EXPECT_EQ(s.Pen().Style(), 0);
  EXPECT_EQ(s.Pen().Width(), 1);
  EXPECT_EQ(s.Brush().Color(), TColor(0xFFFFFF));
  EXPECT_EQ(s.Brush().Style(), 0);
  EXPECT_EQ(s.Brush().Bitmap(), nullptr);
  EXPECT_EQ(s.Image().GetState(), 0);
  // Margins of at least 10 mm; a larger stored one stays.
  EXPECT_EQ(s.GetCurbRect(), (TFloatRect{-10, -10, 10, 10}));
  s.SetCurbs(12, 0, 0, 0);
  EXPECT_EQ(s.GetCurbRect(), (TFloatRect{-12, -10, 10, 10}));
}

TEST_F(MetafileShapeTest, SizeFromTheMetafile) {
  TEmfWriter wide(20000, 10000, 1000, 100);
  wide.Rectangle(0, 0, 100, 100);
  TdtpExposedMetafile s;
  LoadPicture(s, wide.Finish());
  EXPECT_NEAR(s.DocWidth(), 1181 / 5.9055118, 1e-3); // 200 mm at 150 dpi is 1181 pixels
  EXPECT_NEAR(s.DocHeight(), 591 / 5.9055118, 1e-3);
  EXPECT_TRUE(s.PreserveAspect());
  EXPECT_NEAR(s.AspectRatio(), 1181.0 / 591.0, 1e-4);

  TdtpExposedMetafile sized;
  sized.SetSize(50, 50);
  LoadPicture(sized, wide.Finish());
  EXPECT_EQ(sized.DocWidth(), 50);
  EXPECT_EQ(sized.DocHeight(), 50);
  EXPECT_FALSE(sized.PreserveAspect());

  // No metafile: no size.
  TdtpExposedMetafile bad;
  LoadPicture(bad, QByteArray(200, 'x'));
  EXPECT_EQ(bad.DocWidth(), 0);
  EXPECT_EQ(bad.Image().DecodedPicture(), nullptr);
}

TEST_F(MetafileShapeTest, OverridesTakeThePlaceOfTheRecordsTools) {
  TdtpExposedMetafile s;
  auto proc = [&s](TMetafileDC &DC, THandleTable &T, const TMetafileRecord &R, int N) {
    return s.PlayRecord(DC, T, R, N);
  };
  const QByteArray bytes = BasicPicture().Finish();
  s.Pen().SetColor(TColor(RefRed));
  s.Pen().SetWidth(100);
  s.Brush().SetColor(TColor(0x00FFFF)); // yellow

  TBitmap32 plain = Play(bytes, proc);
  EXPECT_TRUE(PixelIs(plain, 20, 50, Blue));

  s.SetOverridePen(true);
  TBitmap32 pen = Play(bytes, proc);
  EXPECT_TRUE(PixelIs(pen, 20, 50, Red)); // every line drawn with the selected pen is red
  EXPECT_TRUE(PixelIs(pen, 50, 95, Red));
  EXPECT_TRUE(PixelIs(pen, 50, 50, Red)); // the fill keeps the metafile's red brush

  s.SetOverridePen(false);
  s.SetOverrideBrush(true);
  TBitmap32 brush = Play(bytes, proc);
  EXPECT_TRUE(PixelIs(brush, 50, 50, Opaque(255, 255, 0)));
  EXPECT_TRUE(PixelIs(brush, 20, 50, Blue));
  EXPECT_TRUE(PixelIs(brush, 50, 95, Green));

  // A pattern bitmap takes the place of colour and style: a 2 x 2 checkerboard.
  auto pattern = std::make_unique<QImage>(2, 2, QImage::Format_RGB32);
  pattern->setPixel(0, 0, 0xFF000000u), pattern->setPixel(1, 1, 0xFF000000u);
  pattern->setPixel(1, 0, 0xFFFFFFFFu), pattern->setPixel(0, 1, 0xFFFFFFFFu);
  s.Brush().SetBitmap(std::move(pattern));
  TBitmap32 tiled = Play(bytes, proc);
  EXPECT_TRUE(PixelIs(tiled, 50, 50, clBlack32));
  EXPECT_TRUE(PixelIs(tiled, 51, 50, clWhite32));

  // Clear styles hide what they replace.
  s.Brush().SetBitmap(nullptr);
  s.Brush().SetStyle(1);
  s.SetOverridePen(true);
  s.Pen().SetStyle(5);
  TBitmap32 clear = Play(bytes, proc);
  EXPECT_TRUE(PixelIs(clear, 50, 50, clTransparent32));
  EXPECT_TRUE(PixelIs(clear, 20, 50, clTransparent32));
}

TEST_F(MetafileShapeTest, RendersStretchedOverItsBox) {
  TdtpExposedMetafile s;
  LoadPicture(s, BasicPicture().Finish());
  s.SetPreserveAspect(false);
  s.SetSize(100, 50); // stretched to half the height
  std::unique_ptr<TBitmap32> b = s.RenderToBitmap(200, 100, TDeviceType::dtScreen, 0);
  ASSERT_TRUE(b);
  EXPECT_TRUE(PixelIs(*b, 100, 50, Red));
  EXPECT_TRUE(PixelIs(*b, 40, 50, Blue));
  EXPECT_TRUE(PixelIs(*b, 100, 95, Green));
  EXPECT_TRUE(PixelIs(*b, 10, 10, clTransparent32));

  // The override is seen by the next render.
  s.Pen().SetColor(TColor(RefRed));
  s.Pen().SetWidth(100);
  s.SetOverridePen(true);
  b = s.RenderToBitmap(200, 100, TDeviceType::dtScreen, 0);
  EXPECT_TRUE(PixelIs(*b, 40, 50, Red));

  // No decodable picture paints nothing.
  TdtpExposedMetafile bad;
  bad.SetSize(50, 50);
  LoadPicture(bad, QByteArray(500, '\1'));
  b = bad.RenderToBitmap(50, 50, TDeviceType::dtScreen, 0);
  ASSERT_TRUE(b);
  for (int y = 0; y < 50; y += 7)
    for (int x = 0; x < 50; x += 7)
      EXPECT_EQ(b->Pixel(x, y).A(), 0);
}

TEST_F(MetafileShapeTest, XmlRoundTrip) {
  TdtpExposedMetafile s;
  LoadPicture(s, BasicPicture().Finish());

  // Overrides off: neither tool is written.
  auto off = CreateXmlDocument(QStringLiteral("shape"));
  s.SaveToXml(off->Root());
  const TXmlNode &o = *off->Root();
  EXPECT_EQ(o.ReadString(u"OverridePen"), QStringLiteral("false"));
  EXPECT_EQ(o.ReadString(u"OverrideBrush"), QStringLiteral("false"));
  EXPECT_EQ(o.NodeByName(u"Pen"), nullptr);
  EXPECT_EQ(o.NodeByName(u"Brush"), nullptr);
  EXPECT_EQ(o.NodeByName(u"BrushBitmap"), nullptr);
  ASSERT_NE(o.NodeByName(u"Image"), nullptr);

  s.SetOverridePen(true);
  s.SetOverrideBrush(true);
  s.Pen().SetColor(TColor(RefRed));
  s.Pen().SetMode(9);
  s.Pen().SetStyle(2);
  s.Pen().SetWidth(7);
  s.Brush().SetColor(TColor(0x123456));
  s.Brush().SetStyle(4);
  auto pattern = std::make_unique<QImage>(3, 2, QImage::Format_RGB32);
  pattern->fill(0xFF102030u);
  s.Brush().SetBitmap(std::move(pattern));
  auto on = CreateXmlDocument(QStringLiteral("shape"));
  s.SaveToXml(on->Root());
  const TXmlNode &n = *on->Root();
  ASSERT_NE(n.NodeByName(u"Pen"), nullptr);
  EXPECT_EQ(n.NodeByName(u"Pen")->ReadString(u"Color"), QStringLiteral("$000000FF"));
  ASSERT_NE(n.NodeByName(u"BrushBitmap"), nullptr);

  TdtpExposedMetafile r;
  r.LoadFromXml(on->Root());
  EXPECT_TRUE(r.OverridePen());
  EXPECT_TRUE(r.OverrideBrush());
  EXPECT_EQ(r.Pen().Color(), TColor(RefRed));
  EXPECT_EQ(r.Pen().Mode(), 9);
  EXPECT_EQ(r.Pen().Style(), 2);
  EXPECT_EQ(r.Pen().Width(), 7);
  EXPECT_EQ(r.Brush().Color(), TColor(0x123456));
  EXPECT_EQ(r.Brush().Style(), 4);
  ASSERT_NE(r.Brush().Bitmap(), nullptr);
  EXPECT_EQ(r.Brush().Bitmap()->size(), QSize(3, 2));
  EXPECT_EQ(r.Brush().Bitmap()->pixel(2, 1), 0xFF102030u);
  EXPECT_NEAR(r.DocWidth(), s.DocWidth(), 1e-3);
  {
    TResourceGuard g(r.Image());
    ASSERT_NE(r.Image().DecodedPicture(), nullptr); // the embedded picture came back
  }

  // Missing tool elements read as the defaults; a damaged pattern is dropped, not the shape.
  TXmlNode *root = on->Root();
  root->NodeExtract(root->NodeByName(u"Pen"));
  root->NodeExtract(root->NodeByName(u"Brush"));
  root->NodeByName(u"BrushBitmap")->WriteString(QStringLiteral("Buffer"), QStringLiteral("!!"));
  r.LoadFromXml(root);
  EXPECT_EQ(r.Pen().Color(), TColor(0));
  EXPECT_EQ(r.Pen().Mode(), 4);
  EXPECT_EQ(r.Pen().Style(), 0);
  EXPECT_EQ(r.Pen().Width(), 1);
  EXPECT_EQ(r.Brush().Color(), TColor(0xFFFFFF));
  EXPECT_EQ(r.Brush().Style(), 0);
  EXPECT_EQ(r.Brush().Bitmap(), nullptr);
}

TEST_F(MetafileShapeTest, ArchivedPictureIsListed) {
  TTestDocument doc;
  doc.HasArchive = true;
  TdtpShape page;
  page.SetDocument(&doc);
  auto owned = std::make_unique<TdtpExposedMetafile>();
  TdtpExposedMetafile *s = owned.get();
  page.AddShape(std::move(owned));
  s->Image().SetStorage(skArchive);
  LoadPicture(*s, BasicPicture().Finish());
  QStringList names;
  s->ListStorageNames(names);
  ASSERT_EQ(names.size(), 1);
  EXPECT_TRUE(doc.Archive.StreamExists(names[0]));
}
