// Small hostile pictures, each made here, that once cost minutes or gigabytes: each is refused,
// or read, within a time bound and a bound on its peak memory; and memory that cannot be had
// is the picture's refusal, never an escaping allocation failure.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "tests/platform/allocationwatch.h"
#include "tests/platform/picturedecode.h"
#include "tests/platform/peakmemory.h"
#include "tests/platform/testbytes.h"
#include "tests/platform/tifffields.h"
#include "tests/timebound.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include <tiffio.h>
#include <zlib.h>

void PrintTo(const QString &S, std::ostream *Out) { *Out << '"' << S.toStdString() << '"'; }

namespace {
// Decodes Bytes at full size; the message of the picture error, else empty.
QString DecodeError(const QByteArray &Bytes, TBitmap32 *Into = nullptr) {
  TBitmap32 B;
  return DecodeInto(Bytes, Into ? *Into : B);
}

// A bilevel 64-pixel-wide G4 fax of Rows rows and Samples samples a pixel, all white.
QByteArray FaxOfSamples(const QString &Folder, uint16_t Samples, uint32_t Rows) {
  const QString Path = Folder + QStringLiteral("/fax.tif");
  TIFF *Out = TIFFOpen(QFile::encodeName(Path).constData(), "w");
  EXPECT_TRUE(Out);
  if (!Out) return {};
  SetTiffFields(Out, 64, Rows, 1, Samples, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(Out, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
  TIFFSetField(Out, TIFFTAG_ROWSPERSTRIP, Rows);
  std::vector<uint8_t> Row(size_t(TIFFScanlineSize(Out)));
  for (uint32_t Y = 0; Y < Rows; ++Y)
    TIFFWriteScanline(Out, Row.data(), Y, 0);
  TIFFClose(Out);
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly));
  return File.readAll();
}

// A grey 8-bit picture of 3 x 2 pixels with 16 extra samples (not alpha), each sample in a
// plane of its own; the strips of the extra samples lie past the end of the file.
QByteArray GreyWithUnreadablePlanes() {
  constexpr int Planes = 17;
  const QByteArray Grey("\x00\x40\x80\xC0\xFF\x20", 6);
  TBytes T;
  T.Raw(QByteArray("II*\0", 4)).Le(8, 4);
  const uint32_t Entries = 10, Ifd = 8, Arrays = Ifd + 2 + Entries * 12 + 4;
  const uint32_t Offsets = Arrays, Counts = Offsets + 4 * Planes, Extra = Counts + 4 * Planes, Data = Extra + 2 * (Planes - 1);
  auto Entry = [&](uint32_t Tag, uint32_t Type, uint32_t Count, uint32_t Value) {
    T.Le(Tag, 2).Le(Type, 2).Le(Count, 4).Le(Value, 4);
  };
  T.Le(Entries, 2);
  Entry(256, 3, 1, 3);
  Entry(257, 3, 1, 2);
  Entry(258, 3, 1, 8);
  Entry(259, 3, 1, 1);
  Entry(262, 3, 1, PHOTOMETRIC_MINISBLACK);
  Entry(273, 4, Planes, Offsets);
  Entry(277, 3, 1, Planes);
  Entry(279, 4, Planes, Counts);
  Entry(284, 3, 1, PLANARCONFIG_SEPARATE);
  Entry(338, 3, Planes - 1, Extra);
  T.Le(0, 4);
  T.Le(Data, 4);
  for (int P = 1; P < Planes; ++P)
    T.Le(0x7FFF0000u, 4);
  for (int P = 0; P < Planes; ++P)
    T.Le(6, 4);
  for (int P = 1; P < Planes; ++P)
    T.Le(EXTRASAMPLE_UNSPECIFIED, 2);
  return T.Raw(Grey).B;
}

// An 8-bit grey PSD header of Channels channels of Width x Height pixels, coded by runs, whose
// row lengths stop after Counts bytes.
QByteArray PsdOfChannels(uint32_t Channels, uint32_t Width, uint32_t Height, int Counts) {
  TBytes P;
  P.Raw(QByteArray("8BPS", 4)).Be(1, 2).Be(0, 6).Be(Channels, 2).Be(Height, 4).Be(Width, 4).Be(8, 2).Be(1, 2);
  P.Be(0, 4).Be(0, 4).Be(0, 4).Be(1, 2);
  return P.Raw(QByteArray(Counts, '\x01')).B;
}

// A DICOM file of the deflated explicit little endian syntax whose data set is the raw deflate
// stream Deflated.
QByteArray DeflatedDicom(const QByteArray &Deflated) {
  const QByteArray Syntax("1.2.840.10008.1.2.1.99", 22);
  TBytes F;
  F.Raw(QByteArray(128, '\0')).Raw("DICM");
  F.Le(0x0002, 2).Le(0x0000, 2).Raw("UL").Le(4, 2).Le(8 + Syntax.size(), 4);
  F.Le(0x0002, 2).Le(0x0010, 2).Raw("UI").Le(Syntax.size(), 2).Raw(Syntax);
  return F.Raw(Deflated).B;
}

// Raw deflate of Head, then Zeros zero bytes, then Tail; the zeros are packed once and their
// blocks repeated, so that a gigabyte takes a moment.
QByteArray Deflate(const QByteArray &Head, uint64_t Zeros, const QByteArray &Tail) {
  z_stream Z{};
  deflateInit2(&Z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  QByteArray Out;
  auto Pack = [&](const QByteArray &In, int Flush) {
    QByteArray Part(int(deflateBound(&Z, uLong(In.size())) + 64), '\0');
    Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
    Z.avail_in = uInt(In.size());
    Z.next_out = reinterpret_cast<Bytef *>(Part.data());
    Z.avail_out = uInt(Part.size());
    deflate(&Z, Flush);
    Part.truncate(Part.size() - int(Z.avail_out));
    return Part;
  };
  Out += Pack(Head, Z_FULL_FLUSH);
  constexpr uint64_t Block = uint64_t(1) << 20;
  const QByteArray ZeroBlock = Pack(QByteArray(int(Block), '\0'), Z_FULL_FLUSH);
  for (uint64_t I = 0; I < Zeros / Block; ++I)
    Out += ZeroBlock;
  Out += Pack(QByteArray(int(Zeros % Block), '\0') + Tail, Z_FINISH);
  deflateEnd(&Z);
  return Out;
}

// Explicit little endian elements of a 64 x 64 grey 16-bit picture, up to its pixel data's
// header announcing Length bytes.
QByteArray PictureElements(uint32_t Length) {
  TBytes D;
  auto Us = [&](uint32_t Element, uint32_t V) { D.Le(0x0028, 2).Le(Element, 2).Raw("US").Le(2, 2).Le(V, 2); };
  D.Le(0x0028, 2).Le(0x0002, 2).Raw("US").Le(2, 2).Le(1, 2);
  D.Le(0x0028, 2).Le(0x0004, 2).Raw("CS").Le(12, 2).Raw("MONOCHROME2 ");
  Us(0x0010, 64), Us(0x0011, 64), Us(0x0100, 16), Us(0x0101, 16), Us(0x0102, 15), Us(0x0103, 0);
  D.Le(0x7FE0, 2).Le(0x0010, 2).Raw("OW").Le(0, 2).Le(Length, 4);
  return D.B;
}

// An icon of the given entries (each its bytes), in this order.
QByteArray Icon(const std::vector<QByteArray> &Entries) {
  TBytes F;
  F.Le(0, 2).Le(1, 2).Le(Entries.size(), 2);
  uint32_t At = 6 + 16 * uint32_t(Entries.size());
  for (const QByteArray &E : Entries) {
    F.Le(0, 1).Le(0, 1).Le(0, 1).Le(0, 1).Le(1, 2).Le(32, 2).Le(E.size(), 4).Le(At, 4);
    At += uint32_t(E.size());
  }
  for (const QByteArray &E : Entries)
    F.Raw(E);
  return F.B;
}

// The start of a PNG stating Width x Height: its signature and header chunk.
QByteArray PngHeader(uint32_t Width, uint32_t Height) {
  TBytes P;
  P.Raw(QByteArray("\x89PNG\r\n\x1A\n", 8)).Be(13, 4).Raw("IHDR").Be(Width, 4).Be(Height, 4);
  return P.Raw(QByteArray("\x08\x06\0\0\0", 5)).Be(0, 4).B;
}

// A bitmap entry of 32 bits, 1 pixel high and 1 wide unless it states another width: one
// opaque red pixel and its mask.
QByteArray RedBitmapEntry(uint32_t Width = 1) {
  TBytes B;
  B.Le(40, 4).Le(Width, 4).Le(2, 4).Le(1, 2).Le(32, 2).Le(0, 4).Le(8, 4).Le(0, 4).Le(0, 4).Le(0, 4).Le(0, 4);
  return B.Le(0xFFFF0000u, 4).Le(0, 4).B;
}

// The sanitizers' own bookkeeping grows with what a test allocates and frees.
#ifdef ORV_SLOW_CHECKS
constexpr qint64 PeakBoundKb = 512 * 1024;
#else
constexpr qint64 PeakBoundKb = 128 * 1024;
#endif
} // namespace

// Each file as it was found, or its kind: its message (empty when it is read), within 2 s, its
// peak memory under the bound and no single allocation of 64 MB.
TEST(HostilePictures, SmallFilesAreRefusedOrReadWithinBoundedTimeAndMemory) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Corrupted = PictureMessages::Corrupted();
  std::mt19937 Rng(5);
  QByteArray Noise(2 << 20, '\0');
  for (char &C : Noise)
    C = char(Rng());
  const struct {
    const char *Why;
    QByteArray File;
    QString Said;
    QSize Size; // of a picture that is read
  } Rows[] = {
      {"a G4 fax of 7,937 samples a pixel", FaxOfSamples(Dir.path(), 7937, 11565),
       PictureMessages::UnsupportedKind(QStringLiteral("TIFF")), {}},
      {"a G4 fax of a grey sample and 16 more", FaxOfSamples(Dir.path(), 17, 46260), {}, {64, 46260}},
      {"extra samples in planes past the file's end", GreyWithUnreadablePlanes(), {}, {3, 2}},
      {"a PSD of 32,771 channels stating 2.2 GB of row lengths", PsdOfChannels(32771, 1, 8400, 491), Corrupted, {}},
      {"a PSD of 65,535 channels of 65,536 rows", PsdOfChannels(65535, 1, 65536, 491), Corrupted, {}},
      {"a PSD of 56 channels without its rows", PsdOfChannels(56, 4, 4, 56 * 4 * 2), Corrupted, {}},
      {"a deflated DICOM of 1 MB inflating to 1 GB as the pixels it states",
       DeflatedDicom(Deflate(PictureElements(1000u << 20), uint64_t(1000) << 20, {})), PictureMessages::TooLarge(), {}},
      {"a deflated DICOM running on 2 MB past its pixel data",
       DeflatedDicom(Deflate(PictureElements(64 * 64 * 2), 64 * 64 * 2, Noise)), Corrupted, {}},
      {"an icon whose PNG entry states 2^32 - 1 a side", Icon({PngHeader(0xFFFFFFFFu, 0xFFFFFFFFu)}),
       PictureMessages::TooLarge(), {}},
      {"an icon whose bitmap entry states 65,537 a side", Icon({RedBitmapEntry(65537)}), PictureMessages::TooLarge(), {}},
      {"a huge PNG entry beside a bitmap entry", Icon({PngHeader(0xFFFFFFFFu, 0xFFFFFFFFu), RedBitmapEntry()}), {}, {1, 1}},
  };
  const bool Memory = ResetPeakMemory();
  for (const auto &R : Rows) {
    SCOPED_TRACE(R.Why);
    std::printf("%s: %lld bytes\n", R.Why, static_cast<long long>(R.File.size()));
    ASSERT_FALSE(R.File.isEmpty());
    ResetPeakMemory();
    const qint64 Before = PeakMemoryKb();
    ResetLargestAllocation();
    QElapsedTimer Clock;
    Clock.start();
    TBitmap32 B;
    EXPECT_EQ(DecodeError(R.File, &B), R.Said);
    EXPECT_EQ(QSize(B.Width(), B.Height()), R.Size.isValid() ? R.Size : QSize(0, 0));
    EXPECT_LT(Clock.elapsed(), TimeBoundMs(2000));
    EXPECT_LT(LargestAllocation(), size_t(64) << 20);
    if (Memory && Before > 0) {
      EXPECT_LT(PeakMemoryKb() - Before, PeakBoundKb);
      std::printf("  %lld ms, peak %lld KB above the start\n", static_cast<long long>(Clock.elapsed()),
                  PeakMemoryKb() - Before);
    }
  }
  // Only the grey sample is read, and only its plane.
  TBitmap32 Grey;
  ASSERT_EQ(DecodeError(GreyWithUnreadablePlanes(), &Grey), QString());
  EXPECT_EQ(Grey.Pixel(1, 0).ARGB, TColor32::FromChannels(0x40, 0x40, 0x40).ARGB);
  EXPECT_EQ(Grey.Pixel(2, 1).ARGB, TColor32::FromChannels(0x20, 0x20, 0x20).ARGB);
  TBitmap32 Red;
  ASSERT_EQ(DecodeError(Icon({PngHeader(0xFFFFFFFFu, 0xFFFFFFFFu), RedBitmapEntry()}), &Red), QString());
  EXPECT_EQ(Red.Pixel(0, 0).ARGB, TColor32::FromChannels(255, 0, 0).ARGB);
}

namespace {
// The side of the pictures below: each needs one allocation of more than 64 KB.
constexpr int Side = 300;

// An indexed PSD with raw channels, which ImageMagick refuses and the merged-picture reader
// reads while the reader is opened.
QByteArray IndexedPsd() {
  TBytes P;
  P.Raw(QByteArray("8BPS", 4)).Be(1, 2).Be(0, 6).Be(1, 2).Be(Side, 4).Be(Side, 4).Be(8, 2).Be(2, 2);
  P.Be(768, 4).Raw(QByteArray(768, '\x40')).Be(0, 4).Be(0, 4).Be(0, 2);
  return P.Raw(QByteArray(Side * Side, '\x01')).B;
}

// A YCbCr TIFF, which libtiff's conversion reads when the picture is decoded.
QByteArray YCbCrTiff(const QString &Folder) {
  const QString Path = Folder + QStringLiteral("/ycbcr.tif");
  TIFF *Out = TIFFOpen(QFile::encodeName(Path).constData(), "w");
  EXPECT_TRUE(Out);
  if (!Out) return {};
  SetTiffFields(Out, uint32_t(Side), uint32_t(Side), 8, 3, PHOTOMETRIC_YCBCR);
  TIFFSetField(Out, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(1), uint16_t(1));
  TIFFSetField(Out, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
  TIFFSetField(Out, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
  std::vector<uint8_t> Row(3 * Side, 128);
  for (uint32_t Y = 0; Y < uint32_t(Side); ++Y)
    TIFFWriteScanline(Out, Row.data(), Y, 0);
  TIFFClose(Out);
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly));
  return File.readAll();
}
} // namespace

// With no allocation above 64 KB to be had, a picture that needs one is refused as too large,
// whether the memory is asked for while the reader opens or while it decodes; with the memory
// there it reads.
TEST(HostilePictures, MemoryThatCannotBeHadIsThePicturesRefusal) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const struct {
    const char *Why;
    QByteArray File;
  } Rows[] = {
      {"opening: an indexed PSD", IndexedPsd()},
      {"decoding: a YCbCr TIFF", YCbCrTiff(Dir.path())},
  };
  for (const auto &R : Rows) {
    SCOPED_TRACE(R.Why);
    ASSERT_FALSE(R.File.isEmpty());
    RefuseAllocationsAbove(64 << 10);
    QString Said;
    EXPECT_NO_THROW(Said = DecodeError(R.File));
    RefuseAllocationsAbove(0);
    EXPECT_EQ(Said, PictureMessages::TooLarge());
    TBitmap32 B;
    EXPECT_EQ(DecodeError(R.File, &B), QString());
    EXPECT_EQ(B.Width(), Side);
  }
}
