#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/imagefiler.h"
#include "engine/pictures/pictureprobe.h"
#include "engine/pictures/rasterformats.h"
#include "engine/storage/hckformat.h"
#include "engine/storage/hckimageplugin.h"
#include "platform/imaging/pictureerror.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {
class TBitmapResourceTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterRasterFormats(); }
};

QByteArray JpegOf(int W, int H) {
  QImage img(W, H, QImage::Format_RGB32);
  img.fill(qRgb(200, 100, 50));
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG", 90);
  return bytes;
}

// A photo-like JPEG of W x H whose data is long enough to be decoded on the row pool.
QByteArray NoisyJpegOf(int W, int H) {
  QImage img(W, H, QImage::Format_RGB32);
  std::mt19937 rng(7);
  for (int y = 0; y < H; ++y) {
    auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < W; ++x) {
      const uint32_t r = rng();
      row[x] = qRgb((x + int(r >> 27)) & 255, (y + int(r >> 26 & 31)) & 255, int(r >> 24));
    }
  }
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG", 90);
  return bytes;
}

// A resource holding Bytes as a 100 x 75 mm picture at 300 dpi (the full decode of a 4:3 picture
// is 1181 x 885).
void LoadPhoto(TdtpBitmapResource &R, const QByteArray &Bytes, const QString &Extension = QStringLiteral(".jpg")) {
  QBuffer stream;
  stream.setData(Bytes);
  stream.open(QIODevice::ReadOnly);
  R.LoadFromStream(&stream, Extension, 0);
  R.BitmapWidth = 100, R.BitmapHeight = 75, R.BitmapDpi = 300;
}

bool SameImage(const TBitmap32 *A, const TBitmap32 *B) {
  return A && B && A->Width() == B->Width() && A->Height() == B->Height() &&
         std::equal(A->Bits(), A->Bits() + A->CellCount(), B->Bits());
}
} // namespace

TEST_F(TBitmapResourceTest, DecodesAtTheRecordedSize) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("photo.jpg"));
  {
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(JpegOf(4000, 3000));
  }
  TdtpBitmapResource r;
  r.LoadFromFile(file, 100, 80, 150);
  TdtpBitmapAccess access(r);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->Width(), 591);
  EXPECT_EQ(access->Height(), 3000 * 591 / 4000);
  EXPECT_EQ(r.DecodedSize(), int64_t(591) * 443 * 4);
}

TEST_F(TBitmapResourceTest, TheScreenGetsASmallerDecodeUntilTheFullOneIsMade) {
  const QByteArray jpeg = JpegOf(1600, 1200);
  QBuffer stream;
  stream.setData(jpeg);
  stream.open(QIODevice::ReadOnly);
  TdtpBitmapResource r;
  r.LoadFromStream(&stream, QStringLiteral(".jpg"), 0);
  r.BitmapWidth = 100, r.BitmapHeight = 75, r.BitmapDpi = 300; // the full decode: 1181 x 885
  {
    TResourceGuard g(r);
    const TBitmap32 *view = r.ViewBitmap(50.8f); // 2 dots per mm: 200 x 150
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Width(), 200);
    EXPECT_EQ(view->Height(), 150);
    EXPECT_EQ(view->Pixel(100, 75).R(), 200);
    // Kept for the next paint at that resolution or below; a finer one decodes again.
    EXPECT_EQ(r.ViewBitmap(40), view);
    EXPECT_EQ(r.ViewBitmap(101.6f)->Width(), 400);
  }
  // The resource holds data only: the view is no decoded form, but its memory counts.
  EXPECT_EQ(r.GetState(), 1);
  EXPECT_EQ(r.DecodedSize(), int64_t(400) * 300 * 4);
  // The trim gives it back.
  r.Release();
  EXPECT_EQ(r.DecodedSize(), 0);
  {
    TResourceGuard g(r);
    // At the full resolution or above the decoded bitmap itself serves.
    EXPECT_EQ(r.ViewBitmap(300)->Width(), 1181);
    EXPECT_EQ(r.GetState(), 2);
    EXPECT_EQ(r.ViewBitmap(50.8f), r.GetBitmap());
  }
  EXPECT_EQ(r.DecodedSize(), int64_t(1181) * 885 * 4);
}

// The view keeps a reduced JPEG decode up to twice the size it needs (the paint stretches it);
// a format that cannot decode reduced is still shrunk to that size, and the full decode is exact.
TEST_F(TBitmapResourceTest, TheViewKeepsAReducedDecodeAsTheReaderMadeIt) {
  QImage png(1600, 1200, QImage::Format_RGB32);
  png.fill(qRgb(10, 20, 30));
  QByteArray pngBytes;
  {
    QBuffer b(&pngBytes);
    b.open(QIODevice::WriteOnly);
    png.save(&b, "PNG");
  }
  struct TRow {
    const char *Extension;
    QByteArray Data;
    int ViewWidth, ViewHeight;
  } rows[] = {{".jpg", JpegOf(1600, 1200), 400, 300}, {".png", pngBytes, 236, 177}};
  for (const TRow &row : rows) {
    QBuffer stream;
    stream.setData(row.Data);
    stream.open(QIODevice::ReadOnly);
    TdtpBitmapResource r;
    r.LoadFromStream(&stream, QString::fromLatin1(row.Extension), 0);
    r.BitmapWidth = 100, r.BitmapHeight = 75, r.BitmapDpi = 300;
    TResourceGuard g(r);
    // 60 dpi over 100 mm: 236 x 177.
    const TBitmap32 *view = r.ViewBitmap(60);
    ASSERT_NE(view, nullptr) << row.Extension;
    EXPECT_EQ(view->Width(), row.ViewWidth) << row.Extension;
    EXPECT_EQ(view->Height(), row.ViewHeight) << row.Extension;
    r.BitmapDpi = 60;
    EXPECT_EQ(r.GetBitmap()->Width(), 236) << row.Extension;
  }
}

// A view decode started ahead is the one the view would make, taken by the view that it is fine
// enough for; a finer view gives it up and decodes for itself.
TEST_F(TBitmapResourceTest, AViewDecodeStartedAheadIsTheOneTheViewWouldMake) {
  const QByteArray jpeg = NoisyJpegOf(2400, 1800);
  TdtpBitmapResource plain;
  LoadPhoto(plain, jpeg);
  for (const float viewDpi : {40.0f, 101.6f}) {
    TdtpBitmapResource r;
    LoadPhoto(r, jpeg);
    r.StartViewDecode(50.8f);
    EXPECT_TRUE(r.ViewDecodeUnderWay());
    r.StartViewDecode(45); // one fine enough is under way already
    // Running until it ends; under way until it is taken.
    while (r.ViewDecodeRunning())
      std::this_thread::yield();
    EXPECT_TRUE(r.ViewDecodeUnderWay());
    TResourceGuard g(r), p(plain);
    const TBitmap32 *view = r.ViewBitmap(viewDpi);
    EXPECT_FALSE(r.ViewDecodeUnderWay());
    EXPECT_TRUE(SameImage(view, plain.ViewBitmap(std::max(viewDpi, 50.8f)))) << viewDpi;
    EXPECT_EQ(r.GetState(), 1);
    // Held now: nothing more is started.
    r.StartViewDecode(viewDpi);
    EXPECT_FALSE(r.ViewDecodeUnderWay());
  }
  // Nothing is started where the view shows the decoded bitmap, or for a format the common
  // reader does not read.
  TdtpBitmapResource full;
  LoadPhoto(full, jpeg);
  full.StartViewDecode(300);
  EXPECT_FALSE(full.ViewDecodeUnderWay());
  EXPECT_FALSE(full.ViewDecodeRunning());
  TdtpBitmapResource other;
  LoadPhoto(other, jpeg, QStringLiteral(".hck"));
  other.StartViewDecode(50.8f);
  EXPECT_FALSE(other.ViewDecodeUnderWay());
}

// Whatever changes or drops the picture gives a decode under way up: the resource then shows
// what it holds, and one going away waits for nothing but the decode's stop.
TEST_F(TBitmapResourceTest, AViewDecodeUnderWayIsGivenUpWithThePicture) {
  const QByteArray jpeg = NoisyJpegOf(2400, 1800);
  TBitmap32 small(8, 6);
  small.Clear(clWhite32);
  {
    TdtpBitmapResource destroyed;
    LoadPhoto(destroyed, jpeg);
    destroyed.StartViewDecode(50.8f);
  }
  const std::vector<std::pair<const char *, std::function<void(TdtpBitmapResource &)>>> steps = {
      {"decoded in full",
       [](TdtpBitmapResource &R) {
         TdtpBitmapAccess access(R);
         ASSERT_TRUE(access);
         EXPECT_EQ(access->Width(), 1181);
         TResourceGuard g(R);
         EXPECT_EQ(R.ViewBitmap(50.8f), access.Bitmap());
       }},
      {"replaced",
       [&small](TdtpBitmapResource &R) {
         R.SetBitmap(&small);
         TResourceGuard g(R);
         EXPECT_EQ(R.ViewBitmap(50.8f)->Width(), 8);
       }},
      {"released",
       [](TdtpBitmapResource &R) {
         R.Release();
         EXPECT_EQ(R.DecodedSize(), 0);
         TResourceGuard g(R);
         EXPECT_NE(R.ViewBitmap(50.8f), nullptr);
       }},
      {"cleared",
       [](TdtpBitmapResource &R) {
         R.Clear();
         TResourceGuard g(R);
         EXPECT_EQ(R.ViewBitmap(50.8f), nullptr);
       }},
  };
  for (const auto &[name, step] : steps) {
    TdtpBitmapResource r;
    LoadPhoto(r, jpeg);
    r.StartViewDecode(50.8f);
    ASSERT_TRUE(r.ViewDecodeUnderWay()) << name;
    step(r);
    EXPECT_FALSE(r.ViewDecodeUnderWay()) << name;
  }
}

// A decode made ahead fails as the view's own: the same error when it is taken, and an
// incomplete picture is told once, by the view that takes it.
TEST_F(TBitmapResourceTest, AViewDecodeMadeAheadFailsAndWarnsAsTheViewsOwn) {
  auto viewError = [](bool Ahead) {
    TdtpBitmapResource r;
    LoadPhoto(r, QByteArray("\xFF\xD8\xFF\xE0 not a picture"));
    if (Ahead) r.StartViewDecode(50.8f);
    TResourceGuard g(r);
    try {
      r.ViewBitmap(50.8f);
    } catch (const Exception &E) {
      return E.Message();
    }
    return QStringLiteral("no error");
  };
  EXPECT_NE(viewError(false), QStringLiteral("no error"));
  EXPECT_EQ(viewError(true), viewError(false));

  QTemporaryDir folder;
  const QString cut = folder.filePath(QStringLiteral("cut.jpg"));
  {
    const QByteArray jpeg = NoisyJpegOf(2400, 1800);
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg.left(jpeg.size() / 2));
  }
  QStringList told;
  SetIncompletePictureHandler([&told](const QString &Name, const QString &) { told << Name; });
  TdtpBitmapResource r;
  r.LoadFromFile(cut, 100, 75, 300);
  r.StartViewDecode(50.8f);
  EXPECT_TRUE(told.isEmpty()); // not before the view takes it
  for (int again = 0; again < 2; ++again) {
    TResourceGuard g(r);
    EXPECT_NE(r.ViewBitmap(50.8f), nullptr);
  }
  SetIncompletePictureHandler(nullptr);
  EXPECT_EQ(told.size(), 1);
}

TEST_F(TBitmapResourceTest, EmptyDataGivesNoBitmap) {
  TdtpBitmapResource r;
  EXPECT_EQ(r.GetBitmap(), nullptr);
  TBitmap32 b(100, 50);
  r.SetBitmap(&b);
  EXPECT_EQ(r.DecodedSize(), 20000);
}

TEST_F(TBitmapResourceTest, TransparentPicturesAreStoredAsPng) {
  TdtpBitmapResource r;
  TBitmap32 b(8, 8);
  b.Clear(clWhite32);
  b.Pixel(3, 3) = TColor32(0x00000000);
  r.AssignBitmap(&b, QStringLiteral(".jpg"));
  EXPECT_EQ(r.Filename, QStringLiteral(".jpg"));
  const QByteArray data = r.Data().ToByteArray();
  ASSERT_GT(data.size(), 8);
  EXPECT_EQ(data.left(4), QByteArray("\x89PNG", 4));
  r.SetState(1); // drop the decoded form and read the data again
  TdtpBitmapAccess access(r);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->Pixel(3, 3).A(), 0);
  EXPECT_EQ(access->Pixel(0, 0), clWhite32);
}

TEST_F(TBitmapResourceTest, HckDataForPicturesWithoutAFormat) {
  TdtpBitmapResource r;
  TBitmap32 b(5, 3);
  b.Clear(TColor32::FromChannels(1, 2, 3, 200));
  r.SetBitmap(&b); // a fresh resource is named ".hck" and keeps .hck data
  EXPECT_EQ(r.Filename, QStringLiteral(".hck"));
  EXPECT_EQ(r.Data().ToByteArray().left(4), QByteArray("HCK\0", 4));
  r.SetState(1);
  TdtpBitmapAccess access(r);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->Pixel(4, 2), TColor32::FromChannels(1, 2, 3, 200));
}

TEST_F(TBitmapResourceTest, LargeHckShrinksToTheDefaultMaximum) {
  TBitmap32 big(4100, 10);
  big.Clear(clWhite32);
  QBuffer bytes;
  bytes.open(QIODevice::ReadWrite);
  TdtpImageFiler writer;
  writer.SetStream(&bytes);
  writer.SetExtension(QStringLiteral(".hck"));
  writer.SaveBitmap(&big);
  TdtpBitmapResource r;
  bytes.seek(0);
  r.LoadFromStream(&bytes, QStringLiteral(".hck"), 0);
  TdtpBitmapAccess access(r);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->Width(), 4000);
  EXPECT_EQ(access->Height(), 10);
}

TEST_F(TBitmapResourceTest, QtReadsHckThroughThePlugin) {
  RegisterHckImagePlugin();
  TBitmap32 b(3, 2);
  b.Clear(TColor32::FromChannels(10, 20, 30, 255));
  QBuffer bytes;
  bytes.open(QIODevice::ReadWrite);
  HckSaveToStream(&bytes, b);
  bytes.seek(0);
  EXPECT_EQ(QImageReader::imageFormat(&bytes), QByteArray("hck"));
  bytes.seek(0);
  QImageReader reader(&bytes);
  QImage img = reader.read();
  ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(img.pixel(2, 1), 0xFF0A141Eu);
}

// A picture file brought in cut short tells the program's listener once, at its first decode;
// decoding it again (the screen's smaller decode, the full one after the memory was given
// back, a copy of the resource) tells nothing; a trial load tells nothing; bringing the file in
// again tells again; a whole picture never tells.
TEST_F(TBitmapResourceTest, AnIncompletePictureBroughtInIsToldOnce) {
  QTemporaryDir dir;
  const QString cut = dir.filePath(QStringLiteral("cut.jpg")), whole = dir.filePath(QStringLiteral("whole.jpg"));
  {
    QImage img(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    QFile c(cut), w(whole);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly) && w.open(QIODevice::WriteOnly));
    c.write(bytes.left(bytes.size() / 2));
    w.write(bytes);
  }
  QStringList told;
  SetIncompletePictureHandler([&](const QString &File, const QString &Warning) { told << File + u'|' + Warning; });
  const QString expected = QFileInfo(cut).absoluteFilePath() + u'|' + PictureMessages::Incomplete();

  TdtpBitmapResource r;
  r.LoadFromFile(cut, 100, 75, 300);
  {
    TResourceGuard g(r);
    ASSERT_NE(r.ViewBitmap(50.8f), nullptr); // the screen's smaller decode comes first
  }
  EXPECT_EQ(told, QStringList{expected});
  for (int again = 0; again < 2; ++again) {
    {
      TdtpBitmapAccess access(r);
      ASSERT_TRUE(access);
    }
    r.Release(); // the memory given back; the next use decodes anew
    TResourceGuard g(r);
    ASSERT_NE(r.ViewBitmap(50.8f), nullptr);
  }
  TdtpBitmapResource copy;
  copy.Assign(r);
  {
    TdtpBitmapAccess access(copy);
    ASSERT_TRUE(access);
  }
  EXPECT_TRUE(DecodesToPicture(cut, 100, 75, 300));
  EXPECT_EQ(told.size(), 1) << told.join(u',').toStdString();

  r.LoadFromFile(cut, 0, 0, 0);
  {
    TdtpBitmapAccess access(r);
    ASSERT_TRUE(access);
  }
  EXPECT_EQ(told, QStringList({expected, expected}));
  r.LoadFromFile(whole, 0, 0, 0);
  {
    TdtpBitmapAccess access(r);
    ASSERT_TRUE(access);
  }
  EXPECT_EQ(told.size(), 2);
  SetIncompletePictureHandler(nullptr);
}

// A file that gives no picture is told with the reason the reader gives, on a line of its own.
TEST_F(TBitmapResourceTest, AFileWithoutAPictureIsToldWhy) {
  QTemporaryDir folder;
  const QString name = folder.filePath(QStringLiteral("directory.psd"));
  {
    // A Photoshop header of a multichannel picture of one 16-bit channel.
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("8BPS\0\1\0\0\0\0\0\0\0\1\0\0\0\2\0\0\0\2\0\x10\0\7", 26) + QByteArray(14 + 8, '\0'));
  }
  QString reason;
  EXPECT_FALSE(DecodesToPicture(name, 0, 0, 0, &reason));
  EXPECT_EQ(reason, QStringLiteral("This kind of PSD picture is not supported"));
  EXPECT_EQ(PictureUnreadableText(name, reason),
            QStringLiteral("The picture cannot be read: %1\nThis kind of PSD picture is not supported").arg(name));
  EXPECT_EQ(PictureUnreadableText(name), QStringLiteral("The picture cannot be read: %1").arg(name));
}

// A picture tried before it is brought in is decoded once: the load takes the trial's decode
// where it would make the same (not where it turns the picture or decodes at another
// resolution), an incomplete one is told once, and a copy takes its original's decode.
TEST_F(TBitmapResourceTest, ATriedPictureIsTakenWhereItDecodesTheSame) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("photo.jpg")), cut = dir.filePath(QStringLiteral("cut.jpg"));
  {
    const QByteArray bytes = NoisyJpegOf(400, 300);
    QFile w(file), c(cut);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly) && c.open(QIODevice::WriteOnly));
    w.write(bytes);
    c.write(bytes.left(bytes.size() / 2));
  }
  TdtpBitmapResource fresh;
  fresh.LoadFromFile(file, 100, 75, 150);
  TdtpBitmapAccess expected(fresh);
  ASSERT_TRUE(expected);

  std::unique_ptr<TdtpBitmapResource> trial = TryPicture(file, 100, 75, 150);
  ASSERT_NE(trial, nullptr);
  TdtpBitmapResource taken;
  taken.LoadFromTrial(*trial);
  EXPECT_TRUE(taken.HasDecodedBitmap());
  EXPECT_FALSE(trial->HasDecodedBitmap());
  {
    TdtpBitmapAccess picture(taken);
    EXPECT_TRUE(SameImage(picture.Bitmap(), expected.Bitmap()));
  }

  // A resource that turns its External file decodes it itself.
  trial = TryPicture(file, 100, 75, 150);
  ASSERT_NE(trial, nullptr);
  TdtpBitmapResource turned;
  turned.SetStorage(skExternal);
  turned.DecodeRotation = 90;
  turned.LoadFromTrial(*trial);
  EXPECT_FALSE(turned.HasDecodedBitmap());
  {
    TdtpBitmapAccess picture(turned);
    ASSERT_TRUE(picture);
    EXPECT_EQ(QSize(picture->Width(), picture->Height()), QSize(expected->Height(), expected->Width()));
  }

  // A copy takes the decode of the same data at the same resolution, not at another.
  TdtpBitmapResource copy, other;
  copy.Assign(taken);
  other.Assign(taken);
  other.BitmapDpi = 300;
  EXPECT_FALSE(other.TakeDecodedPicture(taken));
  EXPECT_TRUE(copy.TakeDecodedPicture(taken));
  EXPECT_TRUE(copy.HasDecodedBitmap());
  {
    TdtpBitmapAccess picture(copy);
    EXPECT_TRUE(SameImage(picture.Bitmap(), expected.Bitmap()));
  }

  QStringList told;
  SetIncompletePictureHandler([&](const QString &File, const QString &) { told << File; });
  for (const int rotation : {0, 90}) {
    trial = TryPicture(cut, 100, 75, 150);
    ASSERT_NE(trial, nullptr);
    TdtpBitmapResource incomplete;
    incomplete.SetStorage(skExternal);
    incomplete.DecodeRotation = rotation;
    incomplete.LoadFromTrial(*trial);
    TdtpBitmapAccess picture(incomplete);
    ASSERT_TRUE(picture);
  }
  SetIncompletePictureHandler(nullptr);
  EXPECT_EQ(told, QStringList({QFileInfo(cut).absoluteFilePath(), QFileInfo(cut).absoluteFilePath()}));
}
