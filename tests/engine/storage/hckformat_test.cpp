/*
 * Tests saving and loading of HCK pictures through in-memory Qt devices, both seekable and
 * sequential. Save and Load give the round trips, while Header, Put32 and PackedPage build files
 * by hand for cases such as raw pages, several pages, unusual depths and false lengths. Failures
 * are compared by the message of the ERasterError, so a test also fixes which error is reported.
 * The picture cap set by SetPictureMaxPixels outlasts the call that sets it, so tests that lower
 * it put the default back before they end.
 */
#include "engine/storage/hckformat.h"

#include "engine/pixels/bitmapops.h"
#include "engine/storage/bytecodec.h"
#include "platform/imaging/pictureerror.h"

#include "tests/timebound.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

QByteArray Save(const TBitmap32 &B) {
  QByteArray Data;
  QBuffer Buf(&Data);
  Buf.open(QIODevice::WriteOnly);
  HckSaveToStream(&Buf, B);
  return Data;
}

// Bytes read as from a pipe: sequential, no seeking, no size.
class TPipe : public QIODevice {
public:
  explicit TPipe(const QByteArray &Data) : FData(Data) {}
  bool isSequential() const override { return true; }
  // QIODevice may read ahead into its own buffer, and FAt has then already moved past those bytes.
  // Adding the base class's count keeps them in the total.
  qint64 bytesAvailable() const override { return FData.size() - FAt + QIODevice::bytesAvailable(); }

protected:
  qint64 readData(char *Into, qint64 Max) override {
    // At the end of the data N is 0, and so is the result.
    const qint64 N = std::min<qint64>(Max, FData.size() - FAt);
    std::memcpy(Into, FData.constData() + FAt, size_t(N));
    FAt += N;
    return N;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  QByteArray FData;
  qint64 FAt = 0;
};

TBitmap32 Load(const QByteArray &Data, int MaxW = 0, int MaxH = 0, int Page = 0, bool Sequential = false) {
  // QBuffer needs an array it may change, so it gets a copy. Both devices are built but only the
  // chosen one is opened. A maximum of 0 means no limit on that side.
  QByteArray Copy = Data;
  TPipe Pipe(Data);
  QBuffer Buf(&Copy);
  QIODevice &Device = Sequential ? static_cast<QIODevice &>(Pipe) : Buf;
  Device.open(QIODevice::ReadOnly);
  TBitmap32 B;
  HckLoadFromStream(&Device, B, MaxW, MaxH, Page);
  return B;
}

// The message of the ERasterError raised by loading Data, or "" when it loads.
QString LoadError(const QByteArray &Data, int Page = 0) {
  // Only ERasterError is turned into text. Any other exception leaves this function and fails the
  // test that called it.
  try {
    Load(Data, 0, 0, Page);
  } catch (const ERasterError &E) {
    return E.Message();
  }
  return QString();
}

QByteArray ReadFile(const char *Name) {
  QFile F(QString::fromUtf8(ORV_TEST_DATA "/hck/") + QString::fromUtf8(Name));
  // The ASSERT macros cannot be used in a function that returns a value, so a missing file is
  // reported here and the test goes on with empty data.
  EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Name;
  return F.readAll();
}

void Put32(QByteArray &D, int32_t V) {
  // The low byte goes first. The cast to unsigned lets negative lengths through as two's
  // complement: -8 is written as F8 FF FF FF.
  for (int K = 0; K < 4; ++K)
    D.append(char(uint32_t(V) >> (8 * K)));
}

// A header with the given fields, followed by nothing.
QByteArray Header(int32_t W, int32_t H, int32_t Pages, std::array<uint8_t, 5> Depths, uint8_t Coding) {
  // Depths are given in the order alpha, red, green, blue, grey. Coding 0 means raw pages and 1
  // packed ones. The leading HCK mark is not set here but comes with THckHeader.
  THckHeader Hd;
  Hd.Width = W;
  Hd.Height = H;
  Hd.PageCount = Pages;
  Hd.AlphaDepth = Depths[0];
  Hd.RedDepth = Depths[1];
  Hd.GreenDepth = Depths[2];
  Hd.BlueDepth = Depths[3];
  Hd.GreyDepth = Depths[4];
  Hd.Coding = Coding;
  auto B = Hd.ToBytes();
  return QByteArray(reinterpret_cast<const char *>(B.data()), HckHeaderSize);
}

QByteArray PackedPage(const Bytes &Page) {
  QByteArray D;
  Bytes P = PackBuffer(Page);
  // A packed page starts with its unpacked size and its packed size, four bytes each, and the
  // packed bytes follow.
  Put32(D, int32_t(Page.size()));
  Put32(D, int32_t(P.size()));
  D.append(reinterpret_cast<const char *>(P.data()), qsizetype(P.size()));
  return D;
}

TBitmap32 Noise(int W, int H, uint32_t Variant, bool Alpha) {
  TBitmap32 B(W, H);
  std::mt19937 Rng(Variant);
  for (size_t I = 0; I < B.CellCount(); ++I) {
    uint32_t C = uint32_t(Rng());
    // Without alpha the top byte is forced to 255, so the picture is opaque.
    B.Bits()[I] = TColor32(Alpha ? C : (C | 0xFF000000u));
  }
  return B;
}

TBitmap32 Photo(int W, int H, bool Alpha) {
  TBitmap32 B(W, H);
  std::mt19937 Rng(99);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Adds noise from -2 to 2 and clamps the result to a byte. The order in which the arguments
      // below draw from Rng is not fixed by the language, so pixels can differ between compilers:
      // use this picture for round trips, not for stored bytes.
      auto Ch = [&](double V) { return uint8_t(std::clamp(int(V) + int(Rng() % 5) - 2, 0, 255)); };
      // Alpha rises from 0 at the left edge to 255 at the right. The max keeps a picture one pixel
      // wide from dividing by zero.
      uint8_t A = Alpha ? uint8_t(255 * X / std::max(1, W - 1)) : 255;
      B.Pixel(X, Y) = TColor32::FromChannels(Ch(30 + 200.0 * X / W), Ch(80 + 100 * std::sin(Y * 0.05)),
                                             Ch(220 - 150.0 * X * Y / (W * H)), A);
    }
  return B;
}

void ExpectSamePixels(const TBitmap32 &A, const TBitmap32 &B) {
  // A size mismatch returns before memcmp, which would otherwise read past the smaller bitmap.
  // ASSERT leaves only this helper, not the calling test.
  ASSERT_EQ(A.Width(), B.Width());
  ASSERT_EQ(A.Height(), B.Height());
  EXPECT_EQ(std::memcmp(A.Bits(), B.Bits(), A.CellCount() * 4), 0);
}

} // namespace

TEST(HckFormat, RoundTripsArePixelExact) {
  std::vector<TBitmap32> Pictures;
  Pictures.push_back(Noise(1, 1, 1, true));
  Pictures.push_back(Noise(2, 1, 2, true));
  Pictures.push_back(Noise(1, 2, 3, false));
  Pictures.push_back(Noise(37, 23, 4, true));
  Pictures.push_back(Noise(64, 64, 5, false));
  Pictures.push_back(Photo(320, 200, false));
  Pictures.push_back(Photo(201, 133, true));
  for (const TBitmap32 &P : Pictures) {
    SCOPED_TRACE(testing::Message() << P.Width() << "x" << P.Height());
    QByteArray Data = Save(P);
    ExpectSamePixels(Load(Data), P);
  }
}

TEST(HckFormat, WrittenLayout) {
  TBitmap32 B(2, 1);
  B.Pixel(0, 0) = TColor32(0xA0B0C0D0u);
  B.Pixel(1, 0) = TColor32(0xA1B1C1D1u);
  QByteArray Data = Save(B);
  const uint8_t *D = reinterpret_cast<const uint8_t *>(Data.constData());
  // After the mark come width 2, height 1 and one page, then the depths 8, 8, 8, 8, 0, coding 1
  // and two zero bytes.
  const uint8_t Head[24] = {'H', 'C', 'K', 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 8, 8, 8, 8, 0, 1, 0, 0};
  ASSERT_GE(Data.size(), 32);
  EXPECT_EQ(std::memcmp(D, Head, 24), 0);
  int32_t S, P;
  std::memcpy(&S, D + 24, 4);
  std::memcpy(&P, D + 28, 4);
  // Two pixels of four channels make 8 bytes. With a single page no page length is stored, so both
  // sizes follow the header at 24 and 28, and the packed bytes start at 32.
  EXPECT_EQ(S, 8);
  ASSERT_EQ(Data.size(), 32 + P);
  Bytes Page(8);
  UnpackBuffer(D + 32, P, Page.data(), 8);
  // The page holds whole planes, not pixels: both alphas, then both reds, greens and blues.
  EXPECT_EQ(Page, (Bytes{0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 0xD0, 0xD1}));

  // An empty bitmap is the header alone and reads back without touching the target.
  TBitmap32 Empty;
  QByteArray E = Save(Empty);
  ASSERT_EQ(E.size(), 24);
  QBuffer Buf(&E);
  Buf.open(QIODevice::ReadOnly);
  TBitmap32 Target = Noise(3, 3, 7, true), Before = Target;
  HckLoadFromStream(&Buf, Target);
  ExpectSamePixels(Target, Before);
  EXPECT_EQ(Buf.pos(), 24);
}

// Files built by an independent implementation of the packed layout.
TEST(HckFormat, GoldenFiles) {
  TBitmap32 Two(2, 1);
  Two.Pixel(0, 0) = TColor32::FromChannels(0x10, 0x20, 0x30, 0xFF);
  Two.Pixel(1, 0) = TColor32::FromChannels(0x40, 0x50, 0x60, 0x80);
  TBitmap32 Grid(4, 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X)
      Grid.Pixel(X, Y) =
          TColor32::FromChannels(uint8_t(40 * X), uint8_t(60 * Y), uint8_t((X * Y * 37) & 255), (X + Y) % 3 ? 255 : 0);
  struct {
    const char *Name;
    const TBitmap32 *Picture;
  } Rows[] = {{"2x1.hck", &Two}, {"4x3.hck", &Grid}};
  for (const auto &Row : Rows) {
    SCOPED_TRACE(Row.Name);
    QByteArray Golden = ReadFile(Row.Name);
    EXPECT_EQ(Save(*Row.Picture), Golden);
    ExpectSamePixels(Load(Golden), *Row.Picture);
  }
}

TEST(HckFormat, Recognition) {
  QByteArray Good = ReadFile("2x1.hck");
  QBuffer Buf(&Good);
  Buf.open(QIODevice::ReadOnly);
  Buf.seek(0);
  EXPECT_TRUE(HckCanRead(&Buf));
  // Recognition must put the read position back, so that a load can follow on the same device.
  EXPECT_EQ(Buf.pos(), 0);
  EXPECT_FALSE(HckCanRead(nullptr));
  QByteArray Bad = Good;
  // The fourth byte belongs to the mark and must be 0.
  Bad[3] = 1;
  QBuffer BadBuf(&Bad);
  BadBuf.open(QIODevice::ReadOnly);
  EXPECT_FALSE(HckCanRead(&BadBuf));
  // One byte short of the 24-byte header.
  QByteArray Short = Good.left(23);
  QBuffer ShortBuf(&Short);
  ShortBuf.open(QIODevice::ReadOnly);
  EXPECT_FALSE(HckCanRead(&ShortBuf));
  EXPECT_EQ(LoadError(Bad), QStringLiteral("Image file is corrupted"));
}

// Raw pages of every depth combination, multi-page files and page selection.
TEST(HckFormat, RawPagesAndDepths) {
  // 3 x 1 pixels; 1-bit planes take one byte, most significant bit first.
  struct {
    std::array<uint8_t, 5> Depths;
    Bytes Page;
    uint32_t Expected[3];
  } Rows[] = {
      {{8, 8, 8, 8, 0}, {1, 2, 3, 10, 11, 12, 20, 21, 22, 30, 31, 32}, {0x010A141E, 0x020B151F, 0x030C1620}},
      {{0, 8, 8, 8, 0}, {10, 11, 12, 20, 21, 22, 30, 31, 32}, {0xFF0A141E, 0xFF0B151F, 0xFF0C1620}},
      {{1, 0, 0, 0, 8}, {0xA0, 5, 6, 7, 0, 0}, {0xFF050505, 0x00060606, 0xFF070707}},
      {{0, 0, 0, 0, 1}, {0x40, 0, 0}, {0xFF000000, 0xFFFFFFFF, 0xFF000000}},
      {{8, 0, 8, 0, 0}, {9, 8, 7, 1, 2, 3, 0xEE}, {0x09000100, 0x08000200, 0x07000300}},
      {{0, 0, 0, 0, 0}, {}, {0, 0, 0}}, // no planes: page size 0, nothing read
  };
  for (const auto &Row : Rows) {
    QByteArray File = Header(3, 1, 1, Row.Depths, 0);
    File.append(reinterpret_cast<const char *>(Row.Page.data()), qsizetype(Row.Page.size()));
    THckHeader H = THckHeader::FromBytes(reinterpret_cast<const uint8_t *>(File.constData()));
    // A page size of 0 leaves the bitmap empty, so there are no pixels to compare.
    if (H.PageSize() == 0) {
      EXPECT_TRUE(Load(File).Empty());
      continue;
    }
    TBitmap32 B = Load(File);
    ASSERT_EQ(B.Width(), 3);
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(B.Pixel(X, 0).ARGB, Row.Expected[X]) << int(Row.Depths[0]) << " " << X;
  }

  // Three pages, each preceded by its length; the second is packed.
  TBitmap32 P0 = Noise(2, 2, 1, true), P1 = Noise(2, 2, 2, true), P2 = Noise(2, 2, 3, true);
  Bytes Raw0 = HckBitmapToPlanes(P0), Raw2 = HckBitmapToPlanes(P2);
  QByteArray Multi = Header(2, 2, 3, {8, 8, 8, 8, 0}, 0);
  // Each page has 2 x 2 pixels of 4 bytes, 16 in all.
  Put32(Multi, 16);
  Multi.append(reinterpret_cast<const char *>(Raw0.data()), 16);
  Put32(Multi, 16);
  Multi.append(reinterpret_cast<const char *>(Raw2.data()), 16);
  Put32(Multi, 16);
  Multi.append(reinterpret_cast<const char *>(Raw2.data()), 16);
  ExpectSamePixels(Load(Multi, 0, 0, 0), P0);
  ExpectSamePixels(Load(Multi, 0, 0, 2), P2);
  EXPECT_EQ(LoadError(Multi, 3), QStringLiteral("Requested non-existing page"));
  EXPECT_EQ(LoadError(Multi, -1), QStringLiteral("Requested non-existing page"));
  QByteArray Packed = Header(2, 2, 2, {8, 8, 8, 8, 0}, 1);
  QByteArray Page1 = PackedPage(HckBitmapToPlanes(P1));
  // The first page is five bytes that are no valid page. Loading page 1 works only if the reader
  // passes over page 0 by its length without decoding it.
  Put32(Packed, 5);
  Packed.append("12345");
  Put32(Packed, int32_t(Page1.size()));
  Packed.append(Page1);
  ExpectSamePixels(Load(Packed, 0, 0, 1), P1);

  // Pages count from 0, so index 1 does not exist in a file with one page.
  EXPECT_EQ(LoadError(Save(P0), 1), QStringLiteral("Requested non-existing page"));
}

TEST(HckFormat, PicturesBeyondThePictureCapAreRefused) {
  const QByteArray File = Save(Photo(20, 20, false));
  // 20 x 20 is 400 pixels, one more than this cap.
  SetPictureMaxPixels(399);
  EXPECT_EQ(LoadError(File), QStringLiteral("Picture is too large"));
  SetPictureMaxPixels(DefaultPictureMaxPixels);
  EXPECT_EQ(LoadError(File), QString());
}

TEST(HckFormat, MaximumSizeShrinksWhileDecoding) {
  // The reduced picture is BoxDownsample's of the full one, for packed and raw pages, from
  // seekable and sequential streams, on every page of a file.
  const TBitmap32 Big = Noise(500, 200, 5, true);
  // The larger side decides the scale: 500 to 400 is 0.8, so the height goes from 200 to 160.
  TBitmap32 Expected(400, 160);
  BoxDownsample(Expected, Expected.BoundsRect(), Big, Big.BoundsRect());
  const Bytes Planes = HckBitmapToPlanes(Big);
  QByteArray Raw = Header(500, 200, 1, {8, 8, 8, 8, 0}, 0);
  Raw.append(reinterpret_cast<const char *>(Planes.data()), qsizetype(Planes.size()));
  QByteArray TwoPages = Header(500, 200, 2, {8, 8, 8, 8, 0}, 0);
  // The three bytes of page 0 have to be skipped. The sequential device cannot seek, so there they
  // must be read and dropped.
  Put32(TwoPages, 3);
  TwoPages.append("abc");
  Put32(TwoPages, int32_t(Planes.size()));
  TwoPages.append(reinterpret_cast<const char *>(Planes.data()), qsizetype(Planes.size()));
  for (bool Sequential : {false, true}) {
    SCOPED_TRACE(Sequential);
    ExpectSamePixels(Load(Save(Big), 400, 400, 0, Sequential), Expected);
    ExpectSamePixels(Load(Raw, 400, 400, 0, Sequential), Expected);
    ExpectSamePixels(Load(TwoPages, 400, 400, 1, Sequential), Expected);
  }
  // 1-bit planes whose rows do not start on a byte.
  QByteArray Bits = Header(5, 3, 1, {1, 0, 0, 0, 1}, 0);
  Bits.append(QByteArray("\xA5\x5A\x00\x0F", 4)).append(QByteArray(11, '\0')); // alpha, grey, padding to S
  // Fitting 5 x 3 into 2 x 2 scales by 0.4, so the height of 1.2 becomes 1.
  TBitmap32 Full = Load(Bits), Small(2, 1);
  BoxDownsample(Small, Small.BoundsRect(), Full, Full.BoundsRect());
  ExpectSamePixels(Load(Bits, 2, 2), Small);
  EXPECT_EQ(Full.Pixel(0, 1).ARGB, 0xFF000000u); // bit 5: alpha set, grey not
  EXPECT_EQ(Full.Pixel(3, 1).ARGB, 0x00000000u); // bit 8: neither
  EXPECT_EQ(Full.Pixel(2, 2).ARGB, 0xFFFFFFFFu); // bit 12: both

  // No maximum, or a maximum the picture fits in, keeps the full size.
  EXPECT_EQ(Load(Save(Big), 0, 0).Width(), 500);
  EXPECT_EQ(Load(Save(Big), 600, 200).Width(), 500);
  // A thin picture never shrinks to nothing.
  TBitmap32 Thin(4000, 1);
  Thin.Clear(clWhite32);
  TBitmap32 T = Load(Save(Thin), 100, 100);
  EXPECT_EQ(T.Width(), 100);
  // Scaled exactly, the height would be 1 / 40 of a pixel, so it is held at 1.
  EXPECT_EQ(T.Height(), 1);
  EXPECT_EQ(T.Pixel(99, 0).ARGB, clWhite32.ARGB);
}

TEST(HckFormat, ThePictureCapHoldsForTheSizeLoaded) {
  const TBitmap32 Pic = Photo(20, 20, true);
  const Bytes Planes = HckBitmapToPlanes(Pic);
  QByteArray Raw = Header(20, 20, 1, {8, 8, 8, 8, 0}, 0);
  Raw.append(reinterpret_cast<const char *>(Planes.data()), qsizetype(Planes.size()));
  const QByteArray Packed = Save(Pic);
  auto Error = [](const QByteArray &File, int Max, bool Sequential = false) {
    try {
      Load(File, Max, Max, 0, Sequential);
    } catch (const ERasterError &E) {
      return E.Message();
    }
    return QString();
  };
  const QString TooLarge = QStringLiteral("Picture is too large");
  SetPictureMaxPixels(399);
  // With no maximum the full 400 pixels count against the cap of 399.
  EXPECT_EQ(Error(Raw, 0), TooLarge);
  EXPECT_EQ(Error(Raw, 10), QString()); // read row by row: never held at 20 x 20
  // A page held in memory may take four bytes per pixel of the cap: 1600 > 1596.
  EXPECT_EQ(Error(Packed, 10), TooLarge);
  // A raw page from a sequential device meets the limit for pages held in memory, unlike the same
  // page from a seekable one.
  EXPECT_EQ(Error(Raw, 10, true), TooLarge);
  SetPictureMaxPixels(400);
  // Now the page's 1600 bytes equal four times the cap, so the limit itself is allowed.
  EXPECT_EQ(Error(Packed, 10), QString());
  // 10 x 10 is 100 pixels, one too many.
  SetPictureMaxPixels(99); // the reduced size itself is over the cap
  EXPECT_EQ(Error(Raw, 10), TooLarge);
  SetPictureMaxPixels(DefaultPictureMaxPixels);
  // A packed grey page of 23170 x 23170 (one byte a pixel, under four bytes a pixel of the cap)
  // would be unpacked whole: refused from its header at once.
  QByteArray Grey = Header(23170, 23170, 1, {0, 0, 0, 0, 8}, 1);
  // The product is 536848900, which still fits in 32 bits with sign.
  const int32_t GreyPage = 23170 * 23170;
  Grey.append(reinterpret_cast<const char *>(&GreyPage), 4).append("\x10\0\0\0", 4).append(QByteArray(16, '\0'));
  QElapsedTimer Clock;
  Clock.start();
  EXPECT_EQ(Error(Grey, 1000), TooLarge);
  // The time limit makes sure the refusal comes before the page is unpacked.
  EXPECT_LT(Clock.elapsed(), TimeBoundMs(1000));
}

TEST(HckFormat, BadHeadersAndPagesRaise) {
  const QString Corrupt = QStringLiteral("Image file is corrupted");
  const QString Decompress = QStringLiteral("Unable to decompress");
  QByteArray Good = Save(Noise(5, 4, 11, true));
  // Page starts with the unpacked and packed sizes, so the rows below can join it to another
  // header or change its length bytes.
  QByteArray Page = Good.mid(24);
  auto With = [&](QByteArray Head, const QByteArray &Rest) { return Head.append(Rest); };
  struct {
    const char *What;
    QByteArray File;
    QString Message;
  } Rows[] = {
      {"coding 2", With(Header(5, 4, 1, {8, 8, 8, 8, 0}, 2), Page), QStringLiteral("No suitable codec found")},
      {"alpha depth 4", With(Header(5, 4, 1, {4, 8, 8, 8, 0}, 1), Page), Corrupt},
      {"red depth 1", With(Header(5, 4, 1, {8, 1, 8, 8, 0}, 1), Page), Corrupt},
      {"negative width", With(Header(-5, 4, 1, {8, 8, 8, 8, 0}, 1), Page), Corrupt},
      {"negative height", With(Header(5, -4, 1, {8, 8, 8, 8, 0}, 1), Page), Corrupt},
      {"page size past 32 bits", With(Header(65536, 65536, 1, {8, 8, 8, 8, 0}, 1), Page), Corrupt},
      {"size overflowing 32-bit products", With(Header(0x40000000, 0x40000000, 1, {8, 8, 8, 8, 8}, 1), Page), Corrupt},
      {"size past 63 bits", With(Header(0x7FFFFFFF, 0x7FFFFFFF, 1, {255, 255, 255, 255, 255}, 1), Page), Corrupt},
      {"side too long", With(Header(70000, 1, 1, {0, 0, 0, 0, 8}, 1), Page), Corrupt},
      {"header cut", Good.left(20), Corrupt},
      {"S and P cut", Good.left(28), Corrupt},
      {"packed bytes cut", Good.left(Good.size() - 1), Corrupt},
      {"page far larger than its packed bytes could give",
       With(Header(12000, 12000, 1, {8, 8, 8, 0, 0}, 1),
            [] {
              QByteArray D;
              Put32(D, 16384 * 16384 * 3);
              Put32(D, 40);
              return D.append(QByteArray(40, 0));
            }()),
       Decompress},
      {"other page size", With(Header(5, 4, 1, {8, 8, 8, 8, 0}, 1), PackedPage(Bytes(81))), Decompress},
      {"raw page cut", With(Header(5, 4, 1, {8, 8, 8, 8, 0}, 0), QByteArray(79, 0)), Corrupt},
      {"planes past the page", With(Header(1, 1, 1, {1, 0, 0, 0, 1}, 0), QByteArray(1, 0)), Corrupt},
      {"page length past the stream",
       With(Header(5, 4, 2, {8, 8, 8, 8, 0}, 1),
            [&] {
              QByteArray D;
              Put32(D, 1000);
              return D.append(Page);
            }()),
       Corrupt},
      {"negative page length",
       With(Header(5, 4, 2, {8, 8, 8, 8, 0}, 1),
            [&] {
              QByteArray D;
              // With two pages in the header, a page length comes before the sizes.
              Put32(D, -8);
              return D.append(Page);
            }()),
       Corrupt},
      {"page shorter than its data",
       With(Header(5, 4, 2, {8, 8, 8, 8, 0}, 1),
            [&] {
              QByteArray D;
              // Ten bytes leave room for both sizes and only two packed bytes.
              Put32(D, 10);
              return D.append(Page);
            }()),
       Corrupt},
      {"negative P",
       With(Header(5, 4, 1, {8, 8, 8, 8, 0}, 1),
            [&] {
              QByteArray D = Page;
              // Bytes 4 to 7 hold the packed size, which becomes -1.
              D[4] = char(0xFF), D[5] = char(0xFF), D[6] = char(0xFF), D[7] = char(0xFF);
              return D;
            }()),
       Corrupt},
      {"P past the stream",
       With(Header(5, 4, 1, {8, 8, 8, 8, 0}, 1),
            [&] {
              QByteArray D = Page;
              // The third byte of the packed size is worth 65536, far more than the file holds.
              D[6] = 1;
              return D;
            }()),
       Corrupt},
  };
  for (const auto &Row : Rows)
    EXPECT_EQ(LoadError(Row.File), Row.Message) << Row.What;

  // A failed load leaves the target as it was.
  QByteArray Cut = Good.left(Good.size() - 3);
  QBuffer Buf(&Cut);
  Buf.open(QIODevice::ReadOnly);
  TBitmap32 Target = Noise(2, 2, 5, true), Before = Target;
  EXPECT_THROW(HckLoadFromStream(&Buf, Target), ERasterError);
  ExpectSamePixels(Target, Before);

  TBitmap32 B;
  EXPECT_THROW(HckLoadFromStream(nullptr, B), ERasterError);
  EXPECT_THROW(HckSaveToStream(nullptr, B), ERasterError);
  // The device is open, so the failure comes from the write itself.
  QBuffer ReadOnly;
  ReadOnly.open(QIODevice::ReadOnly);
  try {
    HckSaveToStream(&ReadOnly, Noise(2, 2, 1, true));
    ADD_FAILURE() << "writing to a read-only device succeeded";
  } catch (const ERasterError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Unable to compress"));
  }
}

// Truncations and bit flips anywhere in written files raise ERasterError or load; they
// never crash or touch memory outside the buffers (checked under the sanitizers).
TEST(HckFormat, CorruptFilesNeverCrash) {
  std::mt19937 Rng(4242);
  std::vector<QByteArray> Files{Save(Noise(9, 7, 1, true)), Save(Photo(40, 30, false)), ReadFile("4x3.hck")};
  // Other exceptions are not caught, so an ECodecError that got out of the loader would fail the
  // test.
  auto Try = [](const QByteArray &F) {
    try {
      Load(F);
    } catch (const ERasterError &) {
    }
  };
  for (const QByteArray &F : Files) {
    // The cuts stop one byte short of the whole file, so all the prefixes are incomplete.
    for (qsizetype Len = 0; Len < F.size(); ++Len)
      Try(F.left(Len));
    for (int Round = 0; Round < 400; ++Round) {
      QByteArray C = F;
      int Flips = 1 + int(Rng() % 3);
      for (int K = 0; K < Flips; ++K) {
        // Half the flips hit the header and lengths, where checks matter most.
        qsizetype At = Round % 2 ? qsizetype(Rng() % 32) : qsizetype(Rng() % C.size());
        C[At] = char(C[At] ^ (1 << (Rng() % 8)));
      }
      Try(C);
    }
  }
}
