// The crop bitmap: centred crops and margins, the resampler choice, CropDraw geometry, undo of
// crop changes, a new picture, box changes, XML with the picture's turn, a document save and
// load, and the converters.

#include "engine/document/cropconverters.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/rasterformats.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/polygontext.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/shapetestkit.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr TColor32 Red(0xFFFF0000u), Green(0xFF00FF00u), Blue(0xFF0000FFu), Yellow(0xFFFFFF00u);

void RegisterClasses() {
  RegisterShapeBaseClasses();
  RegisterEffectShapeClasses();
  RegisterPageClasses();
  RegisterPolygonShapeClasses();
  RegisterTextShapeClasses();
  RegisterBitmapShapeClasses();
  RegisterCropBitmapClass();
  RegisterRasterFormats();
  RegisterBitmapResourceClasses();
}

TBitmap32 Filled(int W, int H, TColor32 C) {
  TBitmap32 b(W, H);
  b.Clear(C);
  return b;
}

// Quadrants red, green / blue, yellow; W x H pixels.
TBitmap32 Quadrants(int W, int H) {
  TBitmap32 b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      b.Pixel(x, y) = y < H / 2 ? (x < W / 2 ? Red : Green) : (x < W / 2 ? Blue : Yellow);
  return b;
}

QByteArray PngOf(const TBitmap32 &B) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  B.AsQImage().save(&buf, "PNG");
  return bytes;
}

class CropBitmapTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterClasses();
    Root.SetDocument(&Doc);
    Root.SetBounds(0, 0, 300, 300);
  }
  // A crop bitmap of W x H mm on the root, without a document's undo recording the set-up.
  TdtpCropBitmap *AddCrop(float W, float H) {
    auto c = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap *raw = c.get();
    Root.AddShape(std::move(c));
    raw->SetBounds(0, 0, W, H);
    return raw;
  }
  void SetPicture(TdtpCropBitmap &C, const TBitmap32 &Picture) {
    ++Doc.Suspended;
    C.Image()->AssignBitmap(&Picture, QStringLiteral(".hck"));
    --Doc.Suspended;
  }

  // A large plain picture without encoding it: the resource's data stands for it and its
  // decode makes the bitmap.
  void SetLargePicture(TdtpCropBitmap &C, int W, int H) {
    C.Image()->OnDecode = [W, H](TdtpResource *, std::unique_ptr<TBitmap32> &B) {
      B = std::make_unique<TBitmap32>(W, H);
      B->Clear(Red);
    };
    QByteArray bytes("picture");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    ++Doc.Suspended;
    C.Image()->LoadFromStream(&buf, QStringLiteral(".hck"), 0);
    --Doc.Suspended;
  }

  TTestDocument Doc;
  TdtpShape Root;
};

TEST_F(CropBitmapTest, DefaultsCentredCropAndMargin) {
  TdtpCropBitmap *c = AddCrop(100, 100);
  EXPECT_EQ(c->CropRect(), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(c->StoredCropRect(), (TRect{-1, -1, -1, -1}));
  EXPECT_EQ(c->ImageRotate(), 0);
  EXPECT_FALSE(c->AdaptAspectToImage());
  EXPECT_TRUE(c->ForceCached());
  EXPECT_EQ(c->GetStorageMode(), TdtpStorageMode::smEmbedded);
  EXPECT_EQ(c->GetCenteredCropRect(), (TRect{0, 0, 0, 0}));

  // The picture arrives: whole picture first, then centred in the box's proportions.
  SetLargePicture(*c, 4000, 3000);
  EXPECT_EQ(c->GetCenteredCropRect(), (TRect{500, 0, 3500, 3000}));
  EXPECT_EQ(c->CropRect(), (TRect{500, 0, 3500, 3000}));
  EXPECT_EQ(c->GetDocRect(), (TFloatRect{0, 0, 100, 100}));
  EXPECT_FALSE(c->GetPlaceholderFrame()->Visible());

  TdtpCropBitmap *m = AddCrop(100, 50);
  SetPicture(*m, Filled(400, 300, Red));
  EXPECT_EQ(m->GetCropMargin(), 80);
  // The margin stops at 300 dots per inch.
  TdtpCropBitmap *big = AddCrop(10, 10);
  SetPicture(*big, Filled(400, 300, Red));
  EXPECT_EQ(big->GetCropMargin(), 236);
}

TEST_F(CropBitmapTest, ResamplerChoice) {
  struct TRow {
    bool Draft, Printing;
    int W, H, Quality;
  } rows[] = {
      {false, false, 1000, 500, 2}, {false, true, 1000, 500, 0}, {false, false, 999, 500, 0},
      {true, true, 10, 10, 2},      {true, false, 10, 10, 2},
  };
  for (const TRow &r : rows)
    EXPECT_EQ(CropResamplerQuality(r.Draft, r.Printing, r.W, r.H), r.Quality) << r.W << " " << r.Printing;
}

TEST_F(CropBitmapTest, CropDrawPullsTheDestinationInFromItsOwnEdges) {
  const TBitmap32 picture = Filled(800, 1000, Red);
  struct TRow {
    TRect Dest;
    int FirstRed, EndRed;
  } rows[] = {{TRect{0, 0, 200, 250}, 20, 180}, {TRect{50, 10, 250, 260}, 70, 230}};
  for (const TRow &r : rows) {
    TBitmap32 target = Filled(300, 300, Blue);
    CropDraw(target, r.Dest, 200, 250, picture, TRect{-100, 0, 900, 1000}, TResamplerKind::rkDraft);
    const int y = r.Dest.Top + 100;
    EXPECT_EQ(target.Pixel(r.FirstRed - 1, y), Blue) << r.Dest.Left;
    EXPECT_EQ(target.Pixel(r.FirstRed, y), Red) << r.Dest.Left;
    EXPECT_EQ(target.Pixel(r.EndRed - 1, y), Red) << r.Dest.Left;
    EXPECT_EQ(target.Pixel(r.EndRed, y), Blue) << r.Dest.Left;
    EXPECT_EQ(target.Pixel(r.FirstRed, r.Dest.Top - 1 >= 0 ? r.Dest.Top - 1 : 299), Blue);
  }
  // A crop inside the picture draws that part only: the right half of the quadrants.
  TBitmap32 target = Filled(10, 10, Blue);
  CropDraw(target, TRect{0, 0, 10, 10}, 10, 10, Quadrants(20, 20), TRect{10, 0, 20, 20}, TResamplerKind::rkNearest);
  EXPECT_EQ(target.Pixel(2, 2), Green);
  EXPECT_EQ(target.Pixel(2, 7), Yellow);
}

// A crop past the picture's edges leaves the box's strips beyond them as they were, each as
// wide as its part of the crop on the box: crops of the box's proportions and of others, so
// that rows are pulled in by the vertical scale and columns by the horizontal one.
TEST_F(CropBitmapTest, CropsPastThePictureShowItsRowsOverThePartOfTheBoxTheyCover) {
  const TBitmap32 picture = Filled(100, 100, Red);
  const TRect box{10, 20, 210, 120}; // 200 x 100 pixels
  struct TRow {
    const char *Why;
    TRect Crop, Red;
  } rows[] = {
      {"the box's proportions, past left and right", {-50, 0, 150, 100}, {60, 20, 160, 120}},
      {"the box's proportions, past every edge", {-100, -25, 200, 125}, {77, 37, 143, 103}},
      {"taller than the box, past top and bottom", {0, -50, 100, 150}, {10, 45, 210, 95}},
      {"past the top only", {0, -20, 100, 100}, {10, 37, 210, 120}},
      {"past the bottom only", {0, 0, 100, 130}, {10, 20, 210, 97}},
      {"past the left only", {-50, 0, 100, 100}, {77, 20, 210, 120}},
      {"past the right only", {0, 0, 150, 100}, {10, 20, 143, 120}},
      {"wider than the box, past every edge", {-300, -10, 400, 110}, {96, 28, 124, 112}},
  };
  for (const TRow &r : rows) {
    SCOPED_TRACE(r.Why);
    TBitmap32 target = Filled(300, 200, Blue);
    CropDraw(target, box, box.Width(), box.Height(), picture, r.Crop, TResamplerKind::rkNearest);
    TRect red{300, 200, 0, 0};
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x)
        if (target.Pixel(x, y) == Red)
          red = TRect{std::min(red.Left, x), std::min(red.Top, y), std::max(red.Right, x + 1), std::max(red.Bottom, y + 1)};
    EXPECT_EQ(red, r.Red);
  }
}

TEST_F(CropBitmapTest, PaintShowsTheCropOverTheBox) {
  TdtpCropBitmap *c = AddCrop(20, 20);
  SetPicture(*c, Quadrants(40, 20));
  // A square box over a 2:1 picture: the centred crop is the middle square.
  EXPECT_EQ(c->CropRect(), (TRect{10, 0, 30, 20}));
  c->SetCropRect(TRect{20, 0, 40, 20});
  std::unique_ptr<TBitmap32> r = c->RenderToBitmap(20, 20, TDeviceType::dtScreen, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Pixel(r->Width() / 2, r->Height() / 4), Green);
  EXPECT_EQ(r->Pixel(r->Width() / 2, r->Height() * 3 / 4), Yellow);
}

// A crop shrunk onto its box is painted from the picture kept at the size shown: the same
// pixels again after the paint caches are dropped, and new ones once the picture changes
// (replaced, or edited in place).
TEST_F(CropBitmapTest, AShrunkCropIsPaintedFromThePictureKeptAtTheSizeShown) {
  TdtpCropBitmap *c = AddCrop(20, 15);
  TBitmap32 picture(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      picture.Pixel(x, y) = TColor32::FromChannels(uint8_t(x * 7 ^ y), uint8_t(y * 3 + x), uint8_t((x * y) >> 3));
  SetPicture(*c, picture);
  // Reaching outside the picture on the left: the destination is pulled in.
  const TRect crop{-40, 10, 360, 310};
  c->SetCropRect(crop);
  // The box, 20 x 15 mm at 0, 0, shown at 4 dots per mm: 80 x 60 pixels.
  auto rendered = [&] {
    Root.FreeCaches();
    TBitmap32 target(80, 60);
    target.Clear(TColor32(0));
    TDeviceContext dc;
    dc.DeviceType = TDeviceType::dtScreen;
    dc.Dpm = dc.TargetDpm = 4;
    dc.ExactDpm = true;
    Root.Render(target, TFloatRect{0, 0, 20, 15}, dc);
    return target;
  };
  auto pixels = [](const TBitmap32 &B) { return std::vector<TColor32>(B.Bits(), B.Bits() + B.CellCount()); };
  const TBitmap32 first = rendered();
  EXPECT_EQ(first.Pixel(2, 30), TColor32(0)); // pulled in
  EXPECT_EQ(first.Pixel(40, 30).A(), 255);
  EXPECT_GT(c->Image()->DecodedSize(), int64_t(400) * 300 * 4);
  EXPECT_EQ(pixels(rendered()), pixels(first));

  TBitmap32 other = picture;
  other.Clear(Blue);
  SetPicture(*c, other);
  c->SetCropRect(crop);
  EXPECT_EQ(rendered().Pixel(40, 30), Blue);
  {
    TdtpBitmapAccess access(*c->Image());
    access->Clear(Green);
  }
  c->Image()->BitmapChanged();
  EXPECT_EQ(rendered().Pixel(40, 30), Green);
}

TEST_F(CropBitmapTest, OneUndoStepPerCropChange) {
  TdtpCropBitmap *c = AddCrop(100, 100);
  SetPicture(*c, Filled(400, 300, Red));
  const TRect before = c->CropRect();
  Doc.Undos.clear();
  c->SetCropRect(TRect{1, 2, 301, 302});
  ASSERT_EQ(Doc.Undos.size(), 4u);
  c->SetCropRect(TRect{1, 2, 301, 302});
  EXPECT_EQ(Doc.Undos.size(), 4u);
  Doc.Undo(Root);
  EXPECT_EQ(c->CropRect(), before);
  EXPECT_TRUE(Doc.Undos.empty());
  Doc.Redo(Root);
  EXPECT_EQ(c->CropRect(), (TRect{1, 2, 301, 302}));

  c->SetImageRotate(90);
  Doc.Undo(Root);
  EXPECT_EQ(c->ImageRotate(), 0);
}

// Every recorded command fails.
class TFailingDocument : public TTestDocument {
public:
  void AddUndoCommand(std::unique_ptr<TdtpCommand>) override { throw Exception(QStringLiteral("Out of undo space")); }
};

TEST_F(CropBitmapTest, AFailingCropChangeKeepsThePreviousCrop) {
  TdtpCropBitmap *c = AddCrop(100, 100);
  SetPicture(*c, Filled(400, 300, Red));
  const TRect before = c->CropRect();
  TFailingDocument failing;
  c->SetDocument(&failing);
  EXPECT_NO_THROW(c->SetCropRect(TRect{0, 0, 10, 10}));
  EXPECT_EQ(c->CropRect(), before);
  c->SetDocument(&Doc);
}

TEST_F(CropBitmapTest, NewPictureKeepsUndoOnAndAdaptsTheBoxWhenAsked) {
  TdtpCropBitmap *c = AddCrop(120, 80);
  c->SetDocPosition(10, 10);
  c->SetAdaptAspectToImage(true);
  Doc.Undos.clear();
  const TBitmap32 square = Filled(1000, 1000, Red);
  c->Image()->AssignBitmap(&square, QStringLiteral(".hck"));
  EXPECT_TRUE(Doc.UndoEnabled());
  EXPECT_TRUE(Doc.Undos.empty());
  EXPECT_NEAR(c->DocWidth(), 97.98, 0.01);
  EXPECT_NEAR(c->DocLeft() + c->DocWidth() / 2, 70, 0.01);
  EXPECT_EQ(c->CropRect(), (TRect{0, 0, 1000, 1000}));
  // An empty picture shows the placeholder and leaves undo on.
  c->Image()->AssignBitmap(nullptr, QStringLiteral(".hck"));
  EXPECT_TRUE(Doc.UndoEnabled());
  EXPECT_TRUE(c->GetPlaceholderFrame()->Visible());
}

TEST_F(CropBitmapTest, EdgeResizeOfAPhotoRefitsItsCropAndABackgroundLosesItsAspect) {
  TdtpCropBitmap *c = AddCrop(100, 100);
  c->SetName(QStringLiteral("Photo"));
  SetLargePicture(*c, 4000, 3000);
  c->ActiveHandle = 0;
  c->SetDocSize(100, 50);
  EXPECT_EQ(c->CropRect(), (TRect{500, 0, 3500, 3000}));
  c->ActiveHandle = 3;
  c->SetDocSize(100, 60);
  EXPECT_EQ(c->CropRect(), (TRect{0, 300, 4000, 2700}));

  TdtpCropBitmap *b = AddCrop(100, 100);
  b->SetName(QStringLiteral("BackGr"));
  b->SetPreserveAspect(true);
  b->SetDocSize(50, 100);
  EXPECT_FALSE(b->PreserveAspect());
}

TEST_F(CropBitmapTest, XmlRoundTripWithTheTurnOfAnExternalPicture) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("q.png"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PngOf(Quadrants(4, 2)));
  }
  TdtpCropBitmap c;
  c.Image()->SetStorage(skExternal);
  c.Image()->LoadFromFile(file, 0, 0, 0);
  c.SetCropRect(TRect{-1, 0, 3, 2});
  c.SetAdaptAspectToImage(true);
  c.SetModifiedEditor(true);
  c.SetImageRotate(90);
  const QByteArray text = SaveText(c);
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(text);
  const std::vector<QString> names = ElementNames(*doc->Root());
  const std::vector<QString> tail(names.end() - 7, names.end());
  EXPECT_EQ(tail, (std::vector<QString>{QStringLiteral("CropRectLeft"), QStringLiteral("CropRectTop"),
                                        QStringLiteral("CropRectRight"), QStringLiteral("CropRectBottom"),
                                        QStringLiteral("AdaptAspectToImage"), QStringLiteral("ModifiedEditor"),
                                        QStringLiteral("ImageRotate")}));

  std::unique_ptr<TdtpShape> s = LoadShape(text);
  auto *copy = dynamic_cast<TdtpCropBitmap *>(s.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->CropRect(), (TRect{-1, 0, 3, 2}));
  EXPECT_TRUE(copy->AdaptAspectToImage());
  EXPECT_TRUE(copy->ModifiedEditor());
  EXPECT_EQ(copy->ImageRotate(), 90);
  EXPECT_FALSE(copy->GetPlaceholderFrame()->Visible());
  // Turned clockwise: the bottom-left blue quadrant comes to the top-left.
  {
    TdtpBitmapAccess a(*copy->Image());
    ASSERT_TRUE(a);
    ASSERT_EQ(a->Width(), 2);
    ASSERT_EQ(a->Height(), 4);
    EXPECT_EQ(a->Pixel(0, 0), Blue);
    EXPECT_EQ(a->Pixel(1, 0), Red);
  }
  // A trim and a decode again keep the turn.
  copy->Image()->SetState(1);
  {
    TdtpBitmapAccess a(*copy->Image());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Width(), 2);
    EXPECT_EQ(a->Pixel(0, 0), Blue);
  }

  // Embedded pictures hold turned pixels already: the turn is not read.
  TdtpCropBitmap e;
  const TBitmap32 q = Quadrants(4, 2);
  e.Image()->AssignBitmap(&q, QStringLiteral(".hck"));
  e.SetImageRotate(90);
  std::unique_ptr<TdtpShape> es = LoadShape(SaveText(e));
  auto *ecopy = dynamic_cast<TdtpCropBitmap *>(es.get());
  ASSERT_NE(ecopy, nullptr);
  EXPECT_EQ(ecopy->ImageRotate(), 0);
  TdtpBitmapAccess a(*ecopy->Image());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Width(), 4);
}

TEST_F(CropBitmapTest, PropertiesByName) {
  TdtpCropBitmap *c = AddCrop(100, 100);
  c->SetPropertyByName(QStringLiteral("croprectright"), QStringLiteral("40"));
  c->SetPropertyByName(QStringLiteral("CropRectBottom"), QStringLiteral("30"));
  c->SetPropertyByName(QStringLiteral("ImageRotate"), QStringLiteral("180"));
  c->SetPropertyByName(QStringLiteral("DocWidth"), QStringLiteral("50"));
  EXPECT_EQ(c->CropRect(), (TRect{0, 0, 40, 30}));
  EXPECT_EQ(c->ImageRotate(), 180);
  EXPECT_EQ(c->DocWidth(), 50);
}

// A document of one page with an archived plain picture shape and an embedded one.
class CropDocumentTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterClasses(); }
};

TEST_F(CropDocumentTest, ConvertSaveReloadKeepsEveryPictureAndCrop) {
  const TBitmap32 picture = Quadrants(30, 20);
  QBuffer project;
  project.open(QIODevice::ReadWrite);
  {
    TdtpDocument doc;
    for (TdtpStorageMode mode : {TdtpStorageMode::smArchive, TdtpStorageMode::smEmbedded}) {
      auto pic = std::make_unique<TdtpBitmapShape>();
      TdtpBitmapShape *p = pic.get();
      doc.AddShape(std::move(pic));
      p->SetStorageMode(mode);
      p->Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
      p->SetName(QStringLiteral("Photo"));
    }
    doc.AddShape(std::make_unique<TdtpRectangleShape>());
    doc.BeginUndo();
    ConvertBitmapShapesToCropBitmaps(doc);
    doc.EndUndo();
    TdtpPage *page = doc.Pages(0);
    ASSERT_EQ(page->GetShapeCount(), 3);
    for (int i = 0; i < 2; ++i) {
      auto *c = dynamic_cast<TdtpCropBitmap *>(page->GetShapes(i));
      ASSERT_NE(c, nullptr) << i;
      EXPECT_EQ(c->GetName(), QStringLiteral("Photo"));
      EXPECT_EQ(c->CropRect(), (TRect{0, 0, 30, 20}));
      EXPECT_EQ(c->PictureSize(), QSize(30, 20)) << i;
    }
    EXPECT_EQ(&page->GetShapes(2)->GetClass(), &TdtpRectangleShape::StaticClass());
    // Undoing the deletions of the originals must not take the copies' pictures.
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(&page->GetShapes(0)->GetClass(), &TdtpBitmapShape::StaticClass());
    ASSERT_TRUE(doc.Redo());
    ASSERT_EQ(&page->GetShapes(0)->GetClass(), &TdtpCropBitmap::StaticClass());
    doc.SaveToStream(project);
  }
  project.seek(0);
  TdtpDocument doc;
  doc.LoadFromStream(project);
  TdtpPage *page = doc.Pages(0);
  ASSERT_EQ(page->GetShapeCount(), 3);
  for (int i = 0; i < 2; ++i) {
    auto *c = dynamic_cast<TdtpCropBitmap *>(page->GetShapes(i));
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(c->CropRect(), (TRect{0, 0, 30, 20}));
    TdtpBitmapAccess a(*c->Image());
    ASSERT_TRUE(a) << i;
    EXPECT_EQ(a->AsQImage(), picture.AsQImage()) << i;
  }
  ConvertCropBitmapsToProjectiveBitmaps(doc);
  for (int i = 0; i < 2; ++i) {
    auto *p = dynamic_cast<TdtpProjectiveBitmap *>(page->GetShapes(i));
    ASSERT_NE(p, nullptr) << i;
    TdtpBitmapAccess a(*p->Image());
    ASSERT_TRUE(a) << i;
    EXPECT_EQ(a->Width(), 30);
  }
}

} // namespace

// The screen shows a JPEG photo from a decode made for its resolution, never the full one, with
// the crop (in pixels of the full decode) scaled to it; a print takes the full decode.
TEST_F(CropBitmapTest, TheScreenPaintsACropFromAReducedDecode) {
  TdtpCropBitmap *c = AddCrop(40, 30);
  const TBitmap32 picture = Quadrants(1600, 1200);
  QByteArray jpeg;
  {
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    WriteJpeg(&buf, picture, {95, TJpegSubsampling::jss444});
  }
  {
    QBuffer buf(&jpeg);
    buf.open(QIODevice::ReadOnly);
    ++Doc.Suspended;
    c->Image()->LoadFromStream(&buf, QStringLiteral(".jpg"), 0);
    --Doc.Suspended;
  }
  // The full decode is made for 40 x 30 mm at 300 dpi: 472 x 354 pixels.
  c->Image()->BitmapWidth = 40;
  c->Image()->BitmapHeight = 30;
  c->Image()->BitmapDpi = 300;
  c->Image()->Release();
  ASSERT_FALSE(c->Image()->HasDecodedBitmap());
  EXPECT_EQ(c->Image()->FullBitmapSize(), QSize(472, 354));
  ++Doc.Suspended;
  c->SetCropRect(TRect{236, 0, 472, 354}); // the right half: green over yellow
  --Doc.Suspended;
  auto rendered = [&](TDeviceType Type) {
    Root.FreeCaches();
    TBitmap32 target(80, 120);
    target.Clear(TColor32(0));
    TDeviceContext dc;
    dc.DeviceType = Type;
    dc.Dpm = dc.TargetDpm = 4;
    dc.ExactDpm = true;
    Root.Render(target, TFloatRect{0, 0, 20, 30}, dc);
    return target;
  };
  auto near = [](TColor32 A, TColor32 B) {
    return std::abs(A.R() - B.R()) <= 8 && std::abs(A.G() - B.G()) <= 8 && std::abs(A.B() - B.B()) <= 8;
  };
  const TBitmap32 screen = rendered(TDeviceType::dtScreen);
  EXPECT_FALSE(c->Image()->HasDecodedBitmap()) << "the screen made the full decode";
  EXPECT_TRUE(near(screen.Pixel(40, 20), Green));
  EXPECT_TRUE(near(screen.Pixel(40, 100), Yellow));
  const TBitmap32 print = rendered(TDeviceType::dtPrinter);
  EXPECT_TRUE(c->Image()->HasDecodedBitmap());
  for (const QPoint p : {QPoint(5, 5), QPoint(40, 20), QPoint(75, 55), QPoint(40, 100), QPoint(75, 115)})
    EXPECT_TRUE(near(screen.Pixel(p.x(), p.y()), print.Pixel(p.x(), p.y()))) << p.x() << "," << p.y();
}
