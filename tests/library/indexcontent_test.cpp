/*
 * Checks what the index takes from a picture file: whether it counts as a picture, whether its
 * keywords can be read, and which thumbnail is stored. The test pictures are generated and padded
 * to exact sizes, so each case meets one condition of the thumbnail rule at a time.
 */
#include "engine/pictures/raster.h"
#include "engine/pictures/rasterformats.h"
#include "library/imagesearch.h"
#include "library/indexcontent.h"
#include "platform/gfx/bitmap32.h"
#include "tests/platform/testpictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

namespace {

class IndexContentTest : public ::testing::Test {
protected:
  // IsPictureFile goes by the registered formats, so they have to be in place before a test asks.
  void SetUp() override { RegisterRasterFormats(); }
  QTemporaryDir Dir;
  QString Write(const char *Name, const QByteArray &Bytes) {
    const QString Path = Dir.filePath(QString::fromLatin1(Name));
    EXPECT_TRUE(WriteBytes(Path, Bytes));
    return Path;
  }
};

// Masks the alpha of the left half, turning 0xFF into 0x40, and leaves the colours as they are.
TBitmap32 HalfTransparent(int W, int H) {
  TBitmap32 B = PhotoLike(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W / 2; ++X)
      B.Pixel(X, Y) = TColor32(B.Pixel(X, Y).ARGB & 0x40FFFFFF);
  return B;
}

} // namespace

TEST_F(IndexContentTest, PictureFilesAreTheRegisteredExtensionsAndKeywordFormatsNeedAgreeingContent) {
  for (const char *Name : {"a.jpg", "b.JPEG", "c.png", "d.tif", "e.hck", "f.psd", "g.bmp", "h.webp", "i.WebP"})
    EXPECT_TRUE(IsPictureFile(QString::fromLatin1(Name))) << Name;
  // The last extension decides, so d.jpg.bak is no picture.
  for (const char *Name : {"a.txt", "b", "c.ovp", "d.jpg.bak"})
    EXPECT_FALSE(IsPictureFile(QString::fromLatin1(Name))) << Name;

  const QByteArray Jpeg = JpegOf(PhotoLike(32, 32));
  EXPECT_EQ(KeywordFormatOf(Write("real.JPG", Jpeg)), TPictureFormat::pfJpeg);
  // The bytes are a JPEG but the name says otherwise; with no agreement the format is unknown, and
  // the same holds the other way round below.
  EXPECT_EQ(KeywordFormatOf(Write("named.png", Jpeg)), TPictureFormat::pfUnknown);
  EXPECT_EQ(KeywordFormatOf(Write("named.tif", Jpeg)), TPictureFormat::pfUnknown);
  EXPECT_EQ(KeywordFormatOf(Write("png.jpg", PngOf(PhotoLike(8, 8)))), TPictureFormat::pfUnknown);
}

TEST_F(IndexContentTest, ThumbnailRuleBySizeExifThumbnailAndAlpha) {
  const QByteArray Photo = JpegOf(PhotoLike(800, 600), 95);
  // Photo is over the size limit, so when exif.jpg gets no thumbnail, the embedded one must be the
  // reason.
  ASSERT_GT(Photo.size(), 100001);
  const QByteArray Small = JpegOf(PhotoLike(300, 200), 80);
  // The picture has to start below the limit, since padding can only lengthen it to 100000 and
  // 100001 bytes.
  ASSERT_LT(Small.size(), 100000);
  const QString AtLimit = Write("limit.jpg", PaddedTo(Small, 100000));
  const QString OverLimit = Write("over.jpg", PaddedTo(Small, 100001));
  const QString WithExif = Write("exif.jpg", Photo);
  SetTestMetadata(WithExif, {"beach", "sun"}, JpegOf(PhotoLike(40, 30), 70), QStringLiteral("xp words"));
  const QString Alpha = Write("alpha.png", PngOf(HalfTransparent(900, 450)));
  ASSERT_GT(QFileInfo(Alpha).size(), 100000);

  EXPECT_TRUE(ReadIndexedContent(AtLimit).Thumb.isEmpty());
  const TIndexedContent Exif = ReadIndexedContent(WithExif);
  EXPECT_TRUE(Exif.HasExifThumbnail);
  EXPECT_TRUE(Exif.Thumb.isEmpty());
  EXPECT_EQ(SplitKeywords(Exif.Keywords),
            (QStringList{QStringLiteral("beach"), QStringLiteral("sun"), QStringLiteral("xp words")}));

  // Both are reduced to a width of 60: 300 x 200 gives a height of 40, and 900 x 450 gives 30.
  const struct {
    QString Path;
    const char *Format;
    int Height;
  } Cases[] = {{OverLimit, "JPG", 40}, {Alpha, "PNG", 30}};
  for (const auto &Case : Cases) {
    const QByteArray Thumb = ReadIndexedContent(Case.Path).Thumb;
    QImage Image;
    ASSERT_TRUE(Image.loadFromData(Thumb)) << Case.Format;
    EXPECT_EQ(Thumb.startsWith("\x89PNG") ? "PNG" : "JPG", QByteArray(Case.Format));
    EXPECT_EQ(Image.width(), 60);
    EXPECT_EQ(Image.height(), Case.Height);
  }
  // Column 5 of 60 lies well inside the transparent left half, away from the blended edge at 30.
  EXPECT_LT(QImage::fromData(ReadIndexedContent(Alpha).Thumb).pixelColor(5, 15).alpha(), 255);

  // Starts like a JPEG and is large enough to need a thumbnail, but cannot be decoded. The result
  // is empty fields rather than an exception.
  const QString Broken = Write("broken.jpg", PaddedTo(QByteArray("\xFF\xD8\xFF\xE0", 4), 150000));
  const TIndexedContent Bad = ReadIndexedContent(Broken);
  EXPECT_TRUE(Bad.Thumb.isEmpty());
  EXPECT_TRUE(Bad.Keywords.isEmpty());
}
