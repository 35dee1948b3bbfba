// Inserting pictures by kind: where each kind goes, how new shapes are sized, and files that
// give no picture.

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/rasterformats.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"
#include "tests/engine/shapetestkit.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DocumentInsertTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterPageClasses();
    RegisterPolygonShapeClasses();
    RegisterTextShapeClasses();
    RegisterBitmapShapeClasses();
    RegisterCropBitmapClass();
    RegisterRasterFormats();
    RegisterBitmapResourceClasses();
    Doc.SetRenderDPI(300);
    Page = Doc.GetCurrentPage();
    ASSERT_NE(Page, nullptr);
    ASSERT_EQ(Page->DocWidth(), 210);
  }
  QString Png(const char *Name, int W, int H) {
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    img.save(path, "PNG");
    return path;
  }
  // The screen point of a page point in mm.
  TPoint At(float X, float Y) const {
    const TFloatPoint p = Doc.DocToScreen(TFloatPoint{Page->DocLeft() + X, Page->DocTop() + Y});
    return TPoint{int(std::lround(p.X)), int(std::lround(p.Y))};
  }
  TdtpCropBitmap *Crop(int Index) const { return dynamic_cast<TdtpCropBitmap *>(Page->GetShapes(Index)); }
  std::vector<QString> Names() const {
    std::vector<QString> n;
    for (int i = 0; i < Page->GetShapeCount(); ++i)
      n.push_back(Page->GetShapes(i)->GetName());
    return n;
  }

  QTemporaryDir Dir;
  TdtpDocument Doc;
  TdtpPage *Page = nullptr;
};

TEST_F(DocumentInsertTest, FirstPhotoOnAnEmptyPageIsSizedByItsPicture) {
  struct TRow {
    int W, H;
    TFloatRect Want;
  } rows[] = {{3000, 2000, {0, 0, 210, 297}}, {600, 400, {0, 0, 50.8f, 33.8667f}}};
  for (const TRow &r : rows) {
    Page->DeleteAll();
    Doc.InsertImageByKind(Png("p.png", r.W, r.H), At(20, 20), 1, true, QStringLiteral("Photo"));
    ASSERT_EQ(Page->GetShapeCount(), 1) << r.W;
    TdtpCropBitmap *c = Crop(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), QStringLiteral("Photo"));
    EXPECT_EQ(c->Tag(), 1450);
    EXPECT_TRUE(c->PreserveAspect());
    EXPECT_EQ(c->StoredCropRect(), (TRect{-1, -1, -1, -1}));
    const TFloatRect b = c->GetDocRect();
    EXPECT_NEAR(b.Left, r.Want.Left, 0.01) << r.W;
    EXPECT_NEAR(b.Top, r.Want.Top, 0.01) << r.W;
    EXPECT_NEAR(b.Right, r.Want.Right, 0.01) << r.W;
    EXPECT_NEAR(b.Bottom, r.Want.Bottom, 0.01) << r.W;
    EXPECT_EQ(c->CropRect(), c->GetCenteredCropRect());
  }
}

TEST_F(DocumentInsertTest, EachKindFindsItsPlace) {
  const QString a = Png("a.png", 60, 40), b = Png("b.png", 40, 40), bad = Dir.filePath(QStringLiteral("bad.png"));
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
  }
  Doc.InsertImageByKind(a, At(10, 10), 1, true, QStringLiteral("Photo"));
  ASSERT_EQ(Names(), (std::vector<QString>{QStringLiteral("Photo")}));
  TdtpCropBitmap *photo = Crop(0);
  photo->SetBounds(10, 10, 100, 50);
  // A file that no format reads adds nothing and changes no picture.
  Doc.InsertImageByKind(bad, At(300, 300), 1, true, QStringLiteral("Photo"));
  Doc.InsertImageByKind(bad, At(50, 30), 1, true, QStringLiteral("Photo"));
  EXPECT_EQ(Page->GetShapeCount(), 1);
  EXPECT_EQ(photo->PictureSize(), QSize(60, 40));

  // A photo onto the photo: picture replaced, box kept, crop centred again.
  Doc.InsertImageByKind(b, At(50, 30), 1, true, QStringLiteral("Photo"));
  ASSERT_EQ(Page->GetShapeCount(), 1);
  EXPECT_EQ(photo->PictureSize(), QSize(40, 40));
  EXPECT_EQ(photo->GetDocRect(), (TFloatRect{10, 10, 110, 60}));
  EXPECT_EQ(photo->CropRect(), (TRect{0, 10, 40, 30}));

  // Frames: page-size, fixed, on top; a second one replaces the first.
  Doc.InsertImageByKind(a, At(150, 200), 1, true, QStringLiteral("Frame"));
  Doc.InsertImageByKind(b, At(150, 200), 1, true, QStringLiteral("Frame"));
  ASSERT_EQ(Names(), (std::vector<QString>{QStringLiteral("Photo"), QStringLiteral("Frame")}));
  TdtpCropBitmap *frame = Crop(1);
  EXPECT_EQ(frame->PictureSize(), QSize(40, 40));
  EXPECT_EQ(frame->GetDocRect(), (TFloatRect{0, 0, 210, 297}));
  EXPECT_FALSE(frame->AllowMove());
  EXPECT_FALSE(frame->AllowResize());
  EXPECT_FALSE(frame->AllowRotate());
  EXPECT_TRUE(frame->AllowSelect());

  // A background goes to the bottom; a second onto empty space adds another; one dropped on
  // a photo shape replaces the last background's picture.
  Doc.InsertImageByKind(a, At(150, 200), 1, false, QStringLiteral("BackGr"));
  Doc.InsertImageByKind(a, At(150, 200), 1, false, QStringLiteral("BackGr"));
  ASSERT_EQ(Names(), (std::vector<QString>{QStringLiteral("BackGr"), QStringLiteral("BackGr"), QStringLiteral("Photo"),
                                           QStringLiteral("Frame")}));
  Doc.InsertImageByKind(b, At(50, 30), 1, true, QStringLiteral("BackGr"));
  EXPECT_EQ(Page->GetShapeCount(), 4);
  EXPECT_EQ(Crop(1)->PictureSize(), QSize(40, 40));
  EXPECT_EQ(Crop(0)->PictureSize(), QSize(60, 40));
  EXPECT_EQ(Crop(1)->GetDocRect(), (TFloatRect{0, 0, 210, 297}));

  // A second photo on a page with photos goes below the frame, sized by the page.
  Doc.InsertImageByKind(a, At(150, 250), 1, false, QStringLiteral("Photo"));
  ASSERT_EQ(Page->GetShapeCount(), 5);
  TdtpCropBitmap *second = Crop(3);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetName(), QStringLiteral("Photo"));
  EXPECT_TRUE(second->AdaptAspectToImage());
  const double k = std::sqrt(60.0 * 40 / (297.0 * 210)) / 4;
  EXPECT_NEAR(second->DocWidth(), 60 / 300.0 * 25.4 / k, 0.01);
  EXPECT_NEAR(second->DocHeight(), 40 / 300.0 * 25.4 / k, 0.01);
  EXPECT_EQ(Page->GetShapes(4)->GetName(), QStringLiteral("Frame"));

  // Clip-art dropped left of the page lands at an eighth of the page, on top.
  Doc.InsertImageByKind(b, At(-30, 100), 1, true, QStringLiteral("Clipart"));
  ASSERT_EQ(Page->GetShapeCount(), 6);
  TdtpCropBitmap *clip = Crop(5);
  EXPECT_EQ(clip->GetName(), QStringLiteral("Clipart"));
  EXPECT_NEAR(clip->DocLeft(), 210 / 8.0, 0.01);
  EXPECT_NEAR(clip->DocTop(), 297 / 8.0, 0.01);
}

} // namespace
