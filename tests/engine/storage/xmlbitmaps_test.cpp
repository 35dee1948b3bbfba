/*
 * Checks how byte streams and bitmaps are stored as XML elements and read back. Store and Load
 * wrap the stream writer and reader; between the two calls the tests change the element's sizes or
 * packed bytes to see what the reader refuses. A refused stream read must leave its target alone,
 * which Load makes visible by filling the target beforehand. The bitmap tests build on the same
 * element, with the bitmap file's bytes first rearranged into planes.
 */
#include "engine/storage/xmlbitmaps.h"

#include "engine/storage/bytecodec.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/xmlbitmapkit.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <random>

namespace {

// The same arguments give the same bytes on each run, as the generator's sequence is fixed by its
// seed. Levels limits the values to 0..Levels-1, so 4 gives data that packs well and 256 data that
// hardly packs. Levels must not be 0, because it is the divisor.
QByteArray Noise(int Size, unsigned Start, int Levels = 256) {
  std::mt19937 Rng(Start);
  QByteArray B(Size, '\0');
  for (auto &C : B)
    C = char(Rng() % unsigned(Levels));
  return B;
}

// Data is taken by value because QBuffer works on the caller's array without owning it; the copy
// lives until the write is done.
void Store(TXmlNode *Node, const QString &Name, QByteArray Data) {
  QBuffer B(&Data);
  B.open(QIODevice::ReadOnly);
  // With 10 bytes the position is 5, so a writer that began at the current position would store
  // only the last 5.
  B.seek(Data.size() / 2); // the stream is packed from its start
  WriteXmlStream(Node, Name, &B);
}

// The bytes read back, or "unchanged" when the target kept its old content.
QByteArray Load(const TXmlNode *Node, const QString &Name, bool *Read = nullptr) {
  QBuffer B;
  B.open(QIODevice::ReadWrite);
  // This leaves the position at 9, so the check for position 0 below passes only if a successful
  // read rewinds the target.
  B.write("unchanged");
  const bool Ok = ReadXmlStream(Node, Name, &B);
  if (Read) *Read = Ok;
  if (Ok) {
    EXPECT_EQ(B.pos(), 0);
  }
  return B.data();
}

// A row of 37 pixels takes 111 bytes at 24 bits, which a bitmap file pads to 112, so row padding
// is covered too. Red and green peak at 252 and 242; only X * Y (up to 792) needs the mask.
QImage TestImage() {
  QImage I(37, 23, QImage::Format_RGB32);
  for (int Y = 0; Y < I.height(); ++Y)
    for (int X = 0; X < I.width(); ++X)
      I.setPixel(X, Y, qRgb(X * 7, Y * 11, (X * Y) & 0xFF));
  return I;
}

QByteArray BmpBytes(const QImage &I) {
  QBuffer B;
  B.open(QIODevice::WriteOnly);
  EXPECT_TRUE(I.save(&B, "BMP"));
  return B.data();
}

} // namespace

TEST(XmlBitmaps, StreamsRoundTripThroughTextXml) {
  for (int Size : {1, 10, 1000, 70000}) {
    for (int Levels : {4, 256}) {
      const QByteArray Data = Noise(Size, unsigned(Size + Levels), Levels);
      auto Doc = CreateXmlDocument(QStringLiteral("Document"));
      Store(Doc->Root(), QStringLiteral("BrushBitmap"), Data);
      const TXmlNode *E = Doc->Root()->NodeByName(u"BrushBitmap");
      ASSERT_NE(E, nullptr);
      EXPECT_EQ(E->ReadInteger(u"SourceSize"), Size);
      // The size counts packed bytes after decoding, not the characters of the element's text.
      EXPECT_EQ(E->ReadInteger(u"CompressedSize"), E->ReadBinary(u"Buffer").size());
      auto Again = CreateXmlDocument(QString());
      Again->ReadFromString(Doc->WriteToString());
      EXPECT_EQ(Load(Again->Root(), QStringLiteral("BrushBitmap")), Data) << Size;
    }
  }
}

TEST(XmlBitmaps, WritingRulesAndMissingData) {
  auto Doc = CreateXmlDocument(QStringLiteral("Document"));
  TXmlNode *Root = Doc->Root();
  // An empty stream writes no element at all, so reading "Empty" further down is the same as
  // reading a missing name.
  Store(Root, QStringLiteral("Empty"), QByteArray());
  EXPECT_EQ(Root->NodeByName(u"Empty"), nullptr);
  Store(Root, QString(), "abc");
  Store(nullptr, QStringLiteral("X"), "abc");
  WriteXmlStream(Root, QStringLiteral("X"), nullptr);
  EXPECT_EQ(Root->ElementCount(), 0);

  Store(Root, QStringLiteral("X"), Noise(500, 1));
  // A second write under the same name replaces the element: one node with three children, not
  // six, and nothing left of the 500 bytes.
  Store(Root, QStringLiteral("X"), "second");
  EXPECT_EQ(Root->NodesByName(u"X").size(), 1u);
  EXPECT_EQ(Root->NodeByName(u"X")->ElementCount(), 3);
  EXPECT_EQ(Load(Root, QStringLiteral("X")), QByteArray("second"));

  EXPECT_EQ(Load(Root, QStringLiteral("Missing")), QByteArray("unchanged"));
  EXPECT_EQ(Load(nullptr, QStringLiteral("X")), QByteArray("unchanged"));
  EXPECT_EQ(Load(Root, QString()), QByteArray("unchanged"));
  EXPECT_FALSE(ReadXmlStream(Root, QStringLiteral("X"), nullptr));

  std::unique_ptr<QImage> Image;
  ReadXmlBitmap(Root, QStringLiteral("Empty"), Image);
  EXPECT_EQ(Image, nullptr);
  // A missing element must neither free nor resize a bitmap the caller already has.
  std::unique_ptr<TBitmap32> Bitmap = std::make_unique<TBitmap32>(3, 3);
  ReadXmlBitmap32(Root, QStringLiteral("Missing"), Bitmap);
  EXPECT_EQ(Bitmap->Width(), 3);

  // Byte planes: 10 bytes in 3 planes of 3 bytes, the last byte at the end.
  EXPECT_EQ(Planes(QByteArray("0123456789"), 3), QByteArray("0361472589"));
}

// Sizes that do not match the stored bytes give no data and never a large allocation.
TEST(XmlBitmaps, InconsistentSizesAreRefused) {
  const QByteArray Data = Noise(3000, 5, 16);
  // 2999 and 3001 miss the true size by one on either side, while 0x7FFFFFFF claims about 2 GB for
  // a 3000-byte source. The two INT64 extremes are commands to the loop below, not sizes to be
  // written.
  const struct {
    const char *Element;
    qint64 Value; // INT64_MIN: remove the element; INT64_MAX: bad base64
  } Cases[] = {
      {"CompressedSize", 1 << 20}, {"CompressedSize", -1},     {"CompressedSize", 0}, {"SourceSize", 0},
      {"SourceSize", -5},          {"SourceSize", 0x7FFFFFFF}, {"SourceSize", 2999},  {"SourceSize", 3001},
      {"Buffer", INT64_MIN},       {"SourceSize", INT64_MIN},  {"Buffer", INT64_MAX},
  };
  for (const auto &C : Cases) {
    auto Doc = CreateXmlDocument(QStringLiteral("Document"));
    Store(Doc->Root(), QStringLiteral("B"), Data);
    TXmlNode *E = Doc->Root()->NodeByName(u"B");
    const QString Name = QString::fromUtf8(C.Element);
    if (C.Value == INT64_MIN)
      E->NodeDelete(E->NodeIndexOf(E->NodeByName(Name)));
    else if (C.Value == INT64_MAX)
      E->WriteString(Name, QStringLiteral("@@not base64@@"));
    else
      E->WriteInt64(Name, C.Value);
    bool Read = true;
    EXPECT_EQ(Load(Doc->Root(), QStringLiteral("B"), &Read), QByteArray("unchanged")) << C.Element << " " << C.Value;
    EXPECT_FALSE(Read);
  }
  // A "CompressedSize" smaller than the buffer reads only that many packed bytes.
  auto Doc = CreateXmlDocument(QStringLiteral("Document"));
  Store(Doc->Root(), QStringLiteral("B"), Data);
  TXmlNode *E = Doc->Root()->NodeByName(u"B");
  // "CompressedSize" keeps its old value here, so the 8 added bytes lie beyond the count and must
  // be ignored.
  E->WriteBinary(QStringLiteral("Buffer"), E->ReadBinary(u"Buffer") + QByteArray("trailing"));
  EXPECT_EQ(Load(Doc->Root(), QStringLiteral("B")), Data);
}

TEST(XmlBitmaps, DamagedPackedBytesNeverCrash) {
  std::mt19937 Rng(99);
  int Refused = 0;
  for (int Iter = 0; Iter < 400; ++Iter) {
    // Size and Levels both start at 1: an empty source would write no element and leave E null,
    // and zero levels would divide by zero.
    const QByteArray Data = Noise(1 + int(Rng() % 4000), Rng(), 1 + int(Rng() % 256));
    auto Doc = CreateXmlDocument(QStringLiteral("Document"));
    Store(Doc->Root(), QStringLiteral("B"), Data);
    TXmlNode *E = Doc->Root()->NodeByName(u"B");
    QByteArray Packed = E->ReadBinary(u"Buffer");
    for (unsigned n = 1 + Rng() % 3; n > 0; --n)
      Packed[Rng() % Packed.size()] ^= char(1 << (Rng() % 8));
    // The new length is 0 to size - 1, so a cut removes at least one byte.
    if (Rng() % 4 == 0) Packed.truncate(Rng() % Packed.size());
    E->WriteBinary(QStringLiteral("Buffer"), Packed);
    // Without this, a cut buffer is shorter than its stated size and can be refused on that alone;
    // matching the size lets the damage reach the unpacking.
    if (Rng() % 4 == 0) E->WriteInteger(QStringLiteral("CompressedSize"), int32_t(Packed.size()));
    bool Read = false;
    const QByteArray Got = Load(Doc->Root(), QStringLiteral("B"), &Read);
    // Flipped bits may cancel out or still unpack to other bytes of the right length, so only the
    // size is compared, not the content.
    if (Read) {
      EXPECT_EQ(Got.size(), Data.size());
    } else {
      EXPECT_EQ(Got, QByteArray("unchanged"));
      ++Refused;
    }
  }
  // Guards against a reader that accepts nearly everything: more than a quarter of the 400 rounds
  // must be refused.
  EXPECT_GT(Refused, 100);
}

TEST(XmlBitmaps, PictureRoundTripGivesTheSameBitmapFile) {
  const QImage Source = TestImage();
  auto Doc = CreateXmlDocument(QStringLiteral("Document"));
  WriteXmlBitmap(Doc->Root(), QStringLiteral("DefaultBgrImage"), &Source);
  // The element holds the bitmap file in 3 byte planes.
  QBuffer Raw;
  Raw.open(QIODevice::ReadWrite);
  ASSERT_TRUE(ReadXmlStream(Doc->Root(), QStringLiteral("DefaultBgrImage"), &Raw));
  EXPECT_EQ(Raw.data(), Planes(BmpBytes(Source), 3));

  std::unique_ptr<QImage> Image;
  ReadXmlBitmap(Doc->Root(), QStringLiteral("DefaultBgrImage"), Image);
  ASSERT_NE(Image, nullptr);
  EXPECT_EQ(BmpBytes(*Image), BmpBytes(Source));
  QImage *Same = Image.get();
  ReadXmlBitmap(Doc->Root(), QStringLiteral("DefaultBgrImage"), Image);
  EXPECT_EQ(Image.get(), Same); // an existing bitmap loads the picture itself
  WriteXmlBitmap(Doc->Root(), QStringLiteral("None"), nullptr);
  EXPECT_EQ(Doc->Root()->NodeByName(u"None"), nullptr);

  // Bytes that are no bitmap raise and leave the bitmap as it was.
  Store(Doc->Root(), QStringLiteral("Junk"), Noise(300, 3));
  const std::pair<int, int> Size{Image->width(), Image->height()};
  // The junk unpacks properly and fails only as a bitmap, so it raises, whereas a missing element
  // returns quietly.
  EXPECT_THROW(ReadXmlBitmap(Doc->Root(), QStringLiteral("Junk"), Image), EInvalidFile);
  EXPECT_EQ(std::make_pair(Image->width(), Image->height()), Size);
}

TEST(XmlBitmaps, Bitmap32KeepsItsAlpha) {
  TBitmap32 Source(19, 7);
  // Row 0 and column 0 get alpha 0 with colour still set, such as (65, 0, 5, 0) at X = 5, Y = 0,
  // so colour must survive full transparency. Alpha wraps past 255: 18 * 6 * 3 = 324 becomes 68.
  for (int Y = 0; Y < 7; ++Y)
    for (int X = 0; X < 19; ++X)
      Source.Pixel(X, Y) = TColor32::FromChannels(uint8_t(X * 13), uint8_t(Y * 30), uint8_t(X + Y), uint8_t(X * Y * 3));
  auto Doc = CreateXmlDocument(QStringLiteral("Document"));
  // Both row orders must give the same upright pixels; the second pass replaces the element of the
  // first.
  for (bool TopDown : {false, true}) {
    Store(Doc->Root(), QStringLiteral("DefaultBgrImage"), Planes(Bitmap32File(Source, TopDown), 4));
    std::unique_ptr<TBitmap32> Read;
    ReadXmlBitmap32(Doc->Root(), QStringLiteral("DefaultBgrImage"), Read);
    ASSERT_NE(Read, nullptr);
    ASSERT_EQ(Read->Width(), 19);
    ASSERT_EQ(Read->Height(), 7);
    for (int Y = 0; Y < 7; ++Y)
      for (int X = 0; X < 19; ++X)
        ASSERT_EQ(Read->Pixel(X, Y), Source.Pixel(X, Y)) << X << "," << Y;
  }
  // A 24-bit bitmap file loads opaque; a cut 32-bit one raises.
  Store(Doc->Root(), QStringLiteral("Rgb"), Planes(BmpBytes(TestImage()), 4));
  std::unique_ptr<TBitmap32> Rgb;
  ReadXmlBitmap32(Doc->Root(), QStringLiteral("Rgb"), Rgb);
  ASSERT_NE(Rgb, nullptr);
  EXPECT_EQ(Rgb->Width(), 37);
  // From TestImage: 3 * 7 = 21, 2 * 11 = 22, 3 * 2 = 6, with alpha left at its opaque default.
  EXPECT_EQ(Rgb->Pixel(3, 2), TColor32::FromChannels(21, 22, 6));
  // The pixels alone need 19 * 7 * 4 = 532 bytes, so 200 bytes end inside them.
  Store(Doc->Root(), QStringLiteral("Cut"), Planes(Bitmap32File(Source, false).left(200), 4));
  std::unique_ptr<TBitmap32> Cut;
  EXPECT_THROW(ReadXmlBitmap32(Doc->Root(), QStringLiteral("Cut"), Cut), EInvalidFile);
  EXPECT_EQ(Cut, nullptr);
}
