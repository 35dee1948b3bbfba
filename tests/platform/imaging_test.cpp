/*
 * Checks the picture readers and writers, the resampler and format detection. Test pictures are
 * made in memory and encoded by the program's own writers, by Qt, by the codec libraries or byte
 * by byte. Decode then reads them back and MaxDiff compares the pixels, or DecodeError returns the
 * refusal's message for comparison. Random input comes from fixed seeds, so a failure repeats. The
 * pixel cap and the row pool's worker count belong to the whole process, so the tests that change
 * them set them back for those that follow.
 */
#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jp2codec.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/pictureformat.h"
#include "platform/imaging/picturereader.h"
#include "platform/imaging/pngcodec.h"
#include "platform/imaging/resample.h"
#include "tests/timebound.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <csetjmp>
#include <functional>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <openjpeg.h>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed namespace below. With it a failed comparison
// shows the text itself.
void PrintTo(const QString &S, std::ostream *Out) { *Out << '"' << S.toStdString() << '"'; }

namespace {
// A smooth picture with a little reproducible noise, so that lossy coders keep it close.
TBitmap32 Pattern(int W, int H, bool Alpha = false, unsigned Start = 1) {
  // The same size, Alpha and Start give the same pixels on each call, so a test may build its
  // reference picture separately from the one it encoded.
  std::mt19937 Rng(Start);
  TBitmap32 B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // N runs from -4 to 4 and shifts all three colours together; blue, at 128 + 8N, runs from 96
      // to 160. The divisors W - 1 and H - 1 are held at 1 or more, so pictures one pixel wide or
      // high do not divide by zero. With Alpha the opacity wraps at 256: X + Y = 37 gives 259,
      // stored as 3.
      const int N = int(Rng() % 9) - 4;
      B.Pixel(X, Y) =
          TColor32::FromChannels(uint8_t(std::clamp(X * 255 / std::max(W - 1, 1) + N, 0, 255)),
                                 uint8_t(std::clamp(Y * 255 / std::max(H - 1, 1) + N, 0, 255)),
                                 uint8_t(std::clamp(128 + N * 8, 0, 255)), Alpha ? uint8_t((X + Y) * 7) : 255);
    }
  return B;
}

// The buffer writes straight into Bytes, so the result is complete once Write returns. The writer
// sees only an open, write-only device and cannot read back what it wrote.
QByteArray Encode(const std::function<void(QIODevice *)> &Write) {
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Write(&Buffer);
  return Bytes;
}

QByteArray JpegBytes(const TBitmap32 &B, TJpegWriteSettings S = {}) {
  return Encode([&](QIODevice *D) { WriteJpeg(D, B, S); });
}

QByteArray PngBytes(const TBitmap32 &B, TPngWriteSettings S = {}) {
  return Encode([&](QIODevice *D) { WritePng(D, B, S); });
}

QByteArray QtBytes(const QImage &Image, const char *Format) {
  // ASSERT_TRUE returns from the function it stands in, which must return void; the lambda gives
  // it such a function. After a failed write the test is marked as failed, but QtBytes still
  // returns whatever bytes were written.
  return Encode([&](QIODevice *D) {
    QImageWriter W(D, Format);
    ASSERT_TRUE(W.write(Image)) << Format << ": " << W.errorString().toStdString();
  });
}

// A 24-bit uncompressed TGA 2.0, written by hand (Qt reads TGA but does not write it, and
// reads only files with the TGA 2.0 footer).
QByteArray TgaBytes(const TBitmap32 &B) {
  // The 18-byte header holds type 2 for uncompressed true colour, then width and height with the
  // low byte first. The footer takes 26 bytes: two zero 32-bit offsets, the signature, a dot and a
  // zero. A 24 x 16 picture therefore makes 18 + 1152 + 26 = 1196 bytes.
  QByteArray T(18, '\0');
  T[2] = 2;
  T[12] = char(B.Width() & 255), T[13] = char(B.Width() >> 8);
  T[14] = char(B.Height() & 255), T[15] = char(B.Height() >> 8);
  T[16] = 24;
  T[17] = 0x20; // top-left origin
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      // TGA stores a pixel as blue, green, red. Alpha is dropped, so only an opaque picture comes
      // back unchanged.
      const TColor32 C = B.Pixel(X, Y);
      T.append(char(C.B())).append(char(C.G())).append(char(C.R()));
    }
  return T.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
}

// A GIF of four colours written by hand (Qt reads GIF but does not write it). The LZW
// stream sends a clear code before every pair of pixels, so codes stay 3 bits wide.
QByteArray GifBytes(const TBitmap32 &B) {
  const TColor32 Palette[4] = {clBlack32, TColor32::FromChannels(255, 0, 0), TColor32::FromChannels(0, 0, 255),
                               clWhite32};
  // Bit 0 stands for red and bit 1 for blue, which is the order of Palette: black 0, red 1, blue
  // 2, white 3. Reordering the palette without this would swap colours, and any colour outside the
  // four is mapped to one of them.
  auto Index = [&](TColor32 C) { return (C.R() > 127 ? 1 : 0) | (C.B() > 127 ? 2 : 0); };
  QByteArray G("GIF89a");
  auto U16 = [&](int V) { G.append(char(V & 255)).append(char(V >> 8)); };
  U16(B.Width()), U16(B.Height());
  // In 0x81 the top bit announces a global colour table and the low three bits, 1, give its size
  // as 2^(1 + 1) = 4 entries.
  G.append(char(0x81)).append('\0').append('\0'); // global table of 4 entries
  for (TColor32 C : Palette)
    G.append(char(C.R())).append(char(C.G())).append(char(C.B()));
  G.append(',');
  U16(0), U16(0), U16(B.Width()), U16(B.Height());
  G.append('\0').append(char(2)); // no local table; minimum code size 2
  QByteArray Data;
  uint32_t Acc = 0;
  int Bits = 0;
  // Codes are packed from the low bit up and whole bytes leave as soon as they are full. Codes 4,
  // 1, 0 build 4 + (1 << 3) = 12; the third code brings Bits to 9, so the byte 0x0C goes out and
  // one bit stays for the next code.
  auto Put = [&](int Code) {
    Acc |= uint32_t(Code) << Bits;
    for (Bits += 3; Bits >= 8; Bits -= 8, Acc >>= 8)
      Data.append(char(Acc & 255));
  };
  // With a minimum code size of 2, code 4 clears the table and code 5 ends the data. After a clear
  // the first pixel adds no entry and the second adds entry 6, so the table stays below 8 entries
  // and a decoder has no reason to widen its codes. Longer runs between clears would need 4-bit
  // codes.
  for (size_t I = 0; I < B.CellCount(); ++I) {
    if (I % 2 == 0) Put(4);
    Put(Index(B.Bits()[I]));
  }
  Put(5);
  if (Bits > 0) Data.append(char(Acc & 255));
  // A sub-block's length is a single byte, so the data is cut into pieces of at most 255 bytes.
  // The zero appended after the loop is the empty block that ends the image data, and the
  // semicolon closes the file.
  for (int At = 0; At < Data.size(); At += 255) {
    const QByteArray Block = Data.mid(At, 255);
    G.append(char(Block.size())).append(Block);
  }
  return G.append('\0').append(';');
}

// Blocks of 3 x 2 pixels step through the four colours: pixel (4, 2) gives 4 / 3 + 2 / 2 = 2,
// blue. These are exactly the colours of the palette in GifBytes, so a GIF of this picture can be
// compared with no tolerance.
TBitmap32 FourColours(int W, int H) {
  const TColor32 C[4] = {clBlack32, TColor32::FromChannels(255, 0, 0), TColor32::FromChannels(0, 0, 255), clWhite32};
  TBitmap32 B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      B.Pixel(X, Y) = C[(X / 3 + Y / 2) % 4];
  return B;
}

// A JPEG written straight through libjpeg from Components-byte pixels in colour space In,
// coded as Coded (CMYK and YCCK files carry the Adobe marker, as Photoshop writes them).
QByteArray RawJpeg(const std::vector<uint8_t> &Pixels, int W, int H, int Components, J_COLOR_SPACE In,
                   J_COLOR_SPACE Coded) {
  jpeg_compress_struct C;
  jpeg_error_mgr E;
  // The standard error manager ends the process on a fatal error, so no failure path is needed
  // below. E has to outlive C, which keeps a pointer to it.
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  unsigned char *Out = nullptr;
  unsigned long Size = 0;
  // Out starts null, so libjpeg allocates the output buffer itself and enlarges it as needed. Out
  // and Size are final only after jpeg_finish_compress, and the buffer is the caller's to free.
  jpeg_mem_dest(&C, &Out, &Size);
  C.image_width = JDIMENSION(W);
  C.image_height = JDIMENSION(H);
  C.input_components = Components;
  C.in_color_space = In;
  // The order matters: jpeg_set_defaults chooses its parameters from in_color_space, so that is
  // set first, and it would overwrite a coded colour space or quality that had been set before it.
  jpeg_set_defaults(&C);
  jpeg_set_colorspace(&C, Coded);
  jpeg_set_quality(&C, 98, TRUE);
  jpeg_start_compress(&C, TRUE);
  for (int Y = 0; Y < H; ++Y) {
    JSAMPROW Row = const_cast<JSAMPROW>(Pixels.data() + size_t(Y) * W * Components);
    jpeg_write_scanlines(&C, &Row, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  QByteArray Bytes(reinterpret_cast<const char *>(Out), qsizetype(Size));
  free(Out);
  return Bytes;
}

// The JPEG without its segments of the marker FF Marker.
QByteArray WithoutSegment(QByteArray Jpeg, uint8_t Marker) {
  // The walk starts behind the two-byte start marker and stops at the scan header, past which the
  // bytes are coded data and no longer segments with lengths. A segment's length counts its own
  // two bytes but not the marker: a field of 14 means 16 bytes in all. After a removal At stays,
  // because the next segment has moved to that place.
  for (qsizetype At = 2; At + 4 <= Jpeg.size() && uint8_t(Jpeg[At]) == 0xFF && uint8_t(Jpeg[At + 1]) != 0xDA;) {
    const qsizetype Length = 2 + (uint8_t(Jpeg[At + 2]) << 8 | uint8_t(Jpeg[At + 3]));
    if (uint8_t(Jpeg[At + 1]) == Marker) Jpeg.remove(At, Length);
    else At += Length;
  }
  return Jpeg;
}

// An Adam7-interlaced RGBA PNG written straight through libpng.
QByteArray InterlacedPng(const TBitmap32 &B) {
  QByteArray Bytes;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  png_set_write_fn(
      Png, &Bytes,
      [](png_structp P, png_bytep Data, size_t Len) {
        static_cast<QByteArray *>(png_get_io_ptr(P))->append(reinterpret_cast<const char *>(Data), qsizetype(Len));
      },
      nullptr);
  png_set_IHDR(Png, Info, png_uint_32(B.Width()), png_uint_32(B.Height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  // The bitmap's rows hold blue before red, while PNG stores red first, so libpng is told to swap
  // them while writing. Without this the two colours would change places in the file.
  png_set_bgr(Png);
  // png_write_image makes all seven Adam7 passes itself and so needs the pointers to all rows at
  // once. The pointers lead into B, which must stay alive and unchanged until the image is
  // written.
  std::vector<png_bytep> Rows;
  for (int Y = 0; Y < B.Height(); ++Y)
    Rows.push_back(const_cast<png_bytep>(reinterpret_cast<const png_byte *>(B.ScanLine(Y))));
  png_write_image(Png, Rows.data());
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  return Bytes;
}

// MinW and MinH are the least size the caller wants; with 0 for both the picture is read at full
// size. A picture error from Open or Read passes through to the caller.
TBitmap32 Decode(const QByteArray &Bytes, int MinW = 0, int MinH = 0, TPictureInfo *Info = nullptr) {
  QBuffer Buffer;
  Buffer.setData(Bytes);
  Buffer.open(QIODevice::ReadOnly);
  auto Reader = TPictureReader::Open(&Buffer);
  TBitmap32 B;
  Reader->Read(B, MinW, MinH);
  // The information is taken after Read, so that it includes a warning raised while decoding. If
  // opening or reading throws, the caller's Info keeps what it held before.
  if (Info) *Info = Reader->Info();
  return B;
}

// An empty string means that the picture was read, with or without a warning. Only EPictureError
// is caught: any other exception escapes and fails the test, so each refusal checked through this
// function is also a check of the exception's type.
QString DecodeError(const QByteArray &Bytes) {
  try {
    Decode(Bytes);
  } catch (const EPictureError &E) {
    return E.Message();
  }
  return QString();
}

int MaxDiff(const TBitmap32 &A, const TBitmap32 &B) {
  // Different sizes give 1000, which is more than two 8-bit channels can differ, so they fail each
  // tolerance used here. It also keeps the loop from reading past the smaller picture.
  if (A.Width() != B.Width() || A.Height() != B.Height()) return 1000;
  int D = 0;
  for (size_t I = 0; I < A.CellCount(); ++I) {
    const TColor32 P = A.Bits()[I], Q = B.Bits()[I];
    D = std::max(
        {D, std::abs(P.R() - Q.R()), std::abs(P.G() - Q.G()), std::abs(P.B() - Q.B()), std::abs(P.A() - Q.A())});
  }
  return D;
}

TBitmap32 FromQImage(const QImage &I) {
  TBitmap32 B;
  B.Assign(I);
  return B;
}

// A JPEG with an APP1 Exif segment carrying the orientation tag, spliced in after SOI.
QByteArray WithExifOrientation(const QByteArray &Jpeg, int Orientation, bool BigEndian) {
  // The header is the byte order, the number 42 (the asterisk) and the offset 8 of the first
  // directory, right behind it. The explicit length of 8 is needed because the bytes contain
  // zeros, at which a plain string would end.
  QByteArray Tiff = BigEndian ? QByteArray("MM\0*\0\0\0\x08", 8) : QByteArray("II*\0\x08\0\0\0", 8);
  auto U16 = [&](uint32_t V) {
    if (BigEndian)
      Tiff.append(char(V >> 8 & 255)).append(char(V & 255));
    else
      Tiff.append(char(V & 255)).append(char(V >> 8 & 255));
  };
  // The halves swap places with the byte order, as the bytes in U16 do. The orientation entry's
  // value is a SHORT, which fills the first two bytes of the four-byte value field in either
  // order, so it is written with U16 and a zero U16 behind it rather than with U32.
  auto U32 = [&](uint32_t V) {
    if (BigEndian)
      U16(V >> 16), U16(V & 0xFFFF);
    else
      U16(V & 0xFFFF), U16(V >> 16);
  };
  U16(2);                                                          // entries
  U16(0x010F), U16(2), U32(4), U32(0);                             // Make: ASCII, 4 bytes inline (ignored)
  U16(0x0112), U16(3), U32(1), U16(uint32_t(Orientation)), U16(0); // SHORT, inline
  U32(0);                                                          // no next IFD
  const QByteArray Payload = QByteArray("Exif\0\0", 6) + Tiff;
  QByteArray Segment("\xFF\xE1", 2);
  // The segment's length includes its own two bytes but not the marker. Here the payload is 6 + 8
  // + 2 + 2 * 12 + 4 = 44 bytes, so Len is 46.
  const int Len = int(Payload.size()) + 2;
  Segment.append(char(Len >> 8)).append(char(Len & 255)).append(Payload);
  return Jpeg.left(2) + Segment + Jpeg.mid(2);
}
} // namespace

TEST(Resample, FastPathMatchesReference) {
  std::mt19937 Rng(5);
  for (int Case = 0; Case < 300; ++Case) {
    const int SW = 1 + int(Rng() % 40), SH = 1 + int(Rng() % 40);
    const int TW = 1 + int(Rng() % 50), TH = 1 + int(Rng() % 50);
    TBitmap32 Src(SW, SH);
    for (size_t I = 0; I < Src.CellCount(); ++I) {
      const uint32_t V = Rng();
      // Mostly opaque, some transparent, some translucent pixels.
      const uint8_t A = (V & 3) == 0 ? 0 : (V & 3) == 1 ? uint8_t(V >> 24) : 255;
      // The random colour is kept even under an alpha of 0. If the fast path let the colour of a
      // transparent pixel into its neighbours, the result would drift from the reference.
      Src.Bits()[I] = TColor32((V & 0x00FFFFFFu) | uint32_t(A) << 24);
    }
    TBitmap32 Fast, Ref;
    ResampleLinear(Src, Fast, TW, TH);
    ResampleLinearReference(Src, Ref, TW, TH);
    ASSERT_LE(MaxDiff(Fast, Ref), 1) << SW << "x" << SH << " to " << TW << "x" << TH;
  }
}

TEST(Resample, RowByRowGivesTheSamePixels) {
  // Random sizes, shrinking and enlarging; each row given once, or a repeat of the one before.
  std::mt19937 Rng(8);
  for (int Case = 0; Case < 200; ++Case) {
    const int SW = 1 + int(Rng() % 60), SH = 1 + int(Rng() % 60);
    const int TW = 1 + int(Rng() % 40), TH = 1 + int(Rng() % 40);
    TBitmap32 Src(SW, SH);
    // Each pixel below the first row copies the one above it with a chance of one in three, so
    // whole repeated rows turn up mostly in narrow pictures: about every third row at width 1, one
    // in 27 at width 3. Wide pictures go almost wholly through AddRow.
    for (int Y = 0; Y < SH; ++Y)
      for (int X = 0; X < SW; ++X)
        Src.Pixel(X, Y) = Y > 0 && Rng() % 3 == 0 ? Src.Pixel(X, Y - 1) : TColor32(uint32_t(Rng()));
    TBitmap32 Whole, Rows;
    ResampleLinear(Src, Whole, TW, TH);
    // The resampler gets only the sizes and the target bitmap here and the source rows one at a
    // time later. Each of the SH rows must be reported in order, by AddRow or RepeatRow, for the
    // target to be complete.
    TRowResampler Resampler(SW, SH, Rows, TW, TH);
    for (int Y = 0; Y < SH; ++Y) {
      // The rows themselves are compared, so RepeatRow is called only when the row truly equals
      // the one before it.
      const bool Same = Y > 0 && std::equal(Src.ScanLine(Y), Src.ScanLine(Y) + SW, Src.ScanLine(Y - 1));
      if (Same)
        Resampler.RepeatRow();
      else
        Resampler.AddRow(Src.ScanLine(Y));
    }
    Resampler.AddRow(Src.ScanLine(0)); // past the last row: ignored
    ASSERT_EQ(Rows.Width(), TW);
    ASSERT_EQ(Rows.Height(), TH);
    // The bytes must be identical, without the difference of 1 allowed against the reference
    // above. A change to the arithmetic of one path therefore has to be made in the other as well.
    ASSERT_EQ(std::memcmp(Rows.Bits(), Whole.Bits(), Whole.CellCount() * 4), 0)
        << SW << "x" << SH << " to " << TW << "x" << TH;
  }
}

TEST(Resample, KeepsFlatAreasAndIgnoresTransparentColour) {
  TBitmap32 Src(9, 7);
  Src.Clear(TColor32::FromChannels(200, 100, 50));
  TBitmap32 Same, Small;
  // Resampling to the same size must return the picture unchanged. The flat picture shrunk to 2 x
  // 3, at ratios that are not whole numbers, must keep its exact colour, which fails if the
  // weights of a target pixel do not add up to one.
  ResampleLinear(Src, Same, 9, 7);
  EXPECT_EQ(MaxDiff(Same, Src), 0);
  ResampleLinear(Src, Small, 2, 3);
  for (size_t I = 0; I < Small.CellCount(); ++I)
    EXPECT_EQ(Small.Bits()[I], Src.Bits()[0]);
  // Transparent black beside opaque red: the colour stays red, only alpha falls.
  TBitmap32 Edge(4, 1);
  // Two of the four pixels stay transparent. Alpha averages (255 + 255 + 0 + 0) / 4 = 127.5, hence
  // 128 give or take 2, while colour is weighted by alpha and stays at 255; a plain average would
  // darken red to about 127.
  Edge.Pixel(0, 0) = Edge.Pixel(1, 0) = TColor32::FromChannels(255, 0, 0);
  TBitmap32 Half;
  ResampleLinear(Edge, Half, 1, 1);
  EXPECT_EQ(Half.Pixel(0, 0).R(), 255);
  EXPECT_NEAR(Half.Pixel(0, 0).A(), 128, 2);
  TBitmap32 None;
  // An empty source gives an empty target, even though 5 x 5 pixels were asked for.
  ResampleLinear(TBitmap32(), None, 5, 5);
  EXPECT_TRUE(None.Empty());
}

TEST(PictureFormat, SignaturesAreRecognised) {
  struct TRow {
    QByteArray Head;
    TPictureFormat Format;
  } Rows[] = {
      {QByteArray("\xFF\xD8\xFF\xE0", 4), TPictureFormat::pfJpeg},
      {QByteArray("\x89PNG\r\n\x1A\n", 8), TPictureFormat::pfPng},
      {QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12), TPictureFormat::pfJp2},
      {QByteArray("\xFF\x4F\xFF\x51", 4), TPictureFormat::pfJ2k},
      {QByteArray("GIF89a"), TPictureFormat::pfGif},
      {QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), TPictureFormat::pfWebp},
      {QByteArray("II*\0", 4), TPictureFormat::pfTiff},
      {QByteArray("MM\0*", 4), TPictureFormat::pfTiff},
      {QByteArray("BM") + QByteArray(30, '\0'), TPictureFormat::pfBmp},
      {QByteArray("\0\0\1\0\1\0", 6) + QByteArray(16, '\0'), TPictureFormat::pfIco},
      {QByteArray("\0\0\2\0\0\0", 6) + QByteArray(16, '\0'), TPictureFormat::pfUnknown}, // TGA
      {QByteArray("P6\n3 2\n255\n"), TPictureFormat::pfPnm},
      {QByteArray("P6#made by hand\n3 2\n255\n"), TPictureFormat::pfPnm},
      {QByteArray("\xFF\xD8\x00\x01\x02", 5), TPictureFormat::pfJpeg}, // stray bytes before the first marker
      {QByteArray("8BPS\0\1", 6), TPictureFormat::pfPsd},
      {QByteArray("%PDF-1.4"), TPictureFormat::pfPdf},
      {QByteArray("%!PS-Adobe"), TPictureFormat::pfPostScript},
      {QByteArray("\xD7\xCD\xC6\x9A", 4), TPictureFormat::pfWmf},
      {QByteArray(128, '\0') + "DICM", TPictureFormat::pfDicom},
      {QByteArray("Pz"), TPictureFormat::pfUnknown},
      {QByteArray(), TPictureFormat::pfUnknown},
  };
  // Both overloads must agree on each head. The one that takes a device must also leave it at
  // position 0, so that a reader opened afterwards still finds the signature. The empty head makes
  // sure that neither needs a first byte.
  for (const TRow &R : Rows) {
    EXPECT_EQ(DetectPictureFormat(R.Head.constData(), R.Head.size()), R.Format) << R.Head.toHex().toStdString();
    QBuffer B;
    B.setData(R.Head);
    B.open(QIODevice::ReadOnly);
    EXPECT_EQ(DetectPictureFormat(&B), R.Format);
    EXPECT_EQ(B.pos(), 0);
  }
}

// A known signature with nothing usable behind it counts as corrupted, while content without a
// known signature, an empty file included, counts as an unknown format. Both go through
// DecodeError, so both must arrive as picture errors.
TEST(PictureReader, RefusesUnsupportedAndUnknownContent) {
  // Damaged files of the formats read through libraries (a PostScript file that draws no page).
  EXPECT_EQ(DecodeError(QByteArray("%!PS-Adobe-3.0\n")), QStringLiteral("Picture data is corrupted"));
  EXPECT_EQ(DecodeError(QByteArray(128, '\0') + "DICM"), QStringLiteral("Picture data is corrupted"));
  EXPECT_EQ(DecodeError(QByteArray("8BPS\0\1\0\0\0\0\0\0", 12)), QStringLiteral("Picture data is corrupted"));
  EXPECT_EQ(DecodeError(QByteArray("%PDF-1.4\n")), QStringLiteral("Picture data is corrupted"));
  EXPECT_EQ(DecodeError(QByteArray("just some text, not a picture at all")), QStringLiteral("Unknown picture format"));
  EXPECT_EQ(DecodeError(QByteArray()), QStringLiteral("Unknown picture format"));
}

TEST(JpegScale, SmallestCoveringScale) {
  // The scale counts eighths, and the smallest one whose rounded-up size covers both minimums
  // wins. One eighth of 4000 is 500, less than 591, so the answer is 2. A minimum of 0 x 0 in the
  // rows below asks for the full size, 8.
  EXPECT_EQ(ChooseJpegScale(4000, 3000, 591, 443), 2);   // 1000 x 750
  EXPECT_EQ(ChooseJpegScale(6000, 4000, 1772, 1181), 3); // 2250 x 1500
  EXPECT_EQ(ChooseJpegScale(800, 600, 100, 75), 1);
  EXPECT_EQ(ChooseJpegScale(800, 600, 800, 600), 8);
  EXPECT_EQ(ChooseJpegScale(800, 600, 0, 0), 8);
  EXPECT_EQ(ChooseJpegScale(801, 600, 101, 75), 1); // ceil(100.125) = 101
  EXPECT_EQ(ChooseJpegScale(801, 600, 102, 75), 2);
  // Brute-force reference over reproducible random cases: the choice covers and M - 1 does not.
  std::mt19937 Rng(7);
  for (int I = 0; I < 20000; ++I) {
    const int W = 1 + int(Rng() % 9000), H = 1 + int(Rng() % 9000);
    // The minimums never exceed the picture, so scale 8 covers them and an answer exists in each
    // case.
    const int MW = 1 + int(Rng() % W), MH = 1 + int(Rng() % H);
    const int M = ChooseJpegScale(W, H, MW, MH);
    // Adding 7 before the division rounds up, as libjpeg does for reduced sizes: 801 at scale 1
    // gives 808 / 8 = 101. The largest product here, 9000 * 8, is far from the limit of an int.
    auto Covers = [&](int S) { return (W * S + 7) / 8 >= MW && (H * S + 7) / 8 >= MH; };
    ASSERT_TRUE(Covers(M));
    if (M > 1) {
      ASSERT_FALSE(Covers(M - 1)) << W << "x" << H << " " << MW << "x" << MH;
    }
  }
}

TEST(JpegReader, ReducedDecodeHasPredictedSizeAndContent) {
  const TBitmap32 Src = Pattern(403, 301);
  const QByteArray Bytes = JpegBytes(Src, {95, TJpegSubsampling::jss444});
  // The minimums sit on both sides of a change of scale. Width 403 at scale 1 gives 410 / 8 = 51,
  // so 51 is covered and 52 needs scale 2; that gives 813 / 8 = 101, so 102 needs scale 3. In the
  // last row the height decides: 301 at scale 7 gives only 264.
  struct TRow {
    int MinW, MinH, Scale;
  } Rows[] = {{0, 0, 8}, {51, 10, 1}, {52, 10, 2}, {101, 76, 2}, {102, 76, 3}, {403, 301, 8}, {300, 300, 8}};
  for (const TRow &R : Rows) {
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    TJpegReader Reader(&Buffer);
    EXPECT_EQ(Reader.Info().Width, 403);
    TBitmap32 B;
    Reader.Read(B, R.MinW, R.MinH);
    EXPECT_EQ(Reader.LastScale(), R.Scale);
    EXPECT_EQ(B.Width(), (403 * R.Scale + 7) / 8);
    EXPECT_EQ(B.Height(), (301 * R.Scale + 7) / 8);
    EXPECT_GE(B.Width(), R.MinW);
    EXPECT_GE(B.Height(), R.MinH);
    // The reduced picture is the reduced original: compare with a smooth downscale.
    TBitmap32 Ref;
    // The reduced decode and ResampleLinear smooth the noise in different ways, hence the wide
    // tolerance. The comparison is meant for a shifted, mirrored or miscoloured picture, not for
    // rounding.
    ResampleLinear(Src, Ref, B.Width(), B.Height());
    EXPECT_LE(MaxDiff(B, Ref), 40) << R.Scale;
  }
  // The stream is left right behind the picture, also when more data follows.
  QBuffer Tail;
  Tail.setData(Bytes + QByteArray(100000, 'x'));
  Tail.open(QIODevice::ReadOnly);
  TBitmap32 T;
  TJpegReader(&Tail).Read(T, 60, 40);
  // Even if the reader fetches its input in large pieces, the device has to end up on the first
  // byte behind the end marker. The reduced read of 60 x 40 shows that this also holds when not
  // all the detail is decoded.
  EXPECT_EQ(Tail.pos(), Bytes.size());
  // A file that lacks only its end marker still has every scan line.
  EXPECT_EQ(DecodeError(Bytes.chopped(2)), QString());
  // Full-size decode matches Qt's own JPEG decoding.
  QImage Qt;
  Qt.loadFromData(Bytes, "jpeg");
  EXPECT_LE(MaxDiff(Decode(Bytes), FromQImage(Qt)), 2);
}

TEST(JpegReader, ExifOrientationTurnsPictureUpright) {
  // Quadrants red, green / blue, white, 8-pixel aligned so that JPEG keeps them clean.
  TBitmap32 Src(32, 16);
  // Four different colours tell all eight orientations apart. In orientation 6 the stored picture
  // is turned a quarter clockwise, so the stored bottom left, blue, comes to the top left and red
  // to the top right, as the sixth row of Expected says.
  const TColor32 Red = TColor32::FromChannels(255, 0, 0), Green = TColor32::FromChannels(0, 255, 0),
                 Blue = TColor32::FromChannels(0, 0, 255), White = clWhite32;
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 32; ++X)
      Src.Pixel(X, Y) = Y < 8 ? (X < 16 ? Red : Green) : (X < 16 ? Blue : White);
  const QByteArray Plain = JpegBytes(Src, {100, TJpegSubsampling::jss444});
  // Upright top-left, top-right, bottom-left, bottom-right for orientations 1..8.
  const TColor32 Expected[8][4] = {
      {Red, Green, Blue, White}, {Green, Red, White, Blue}, {White, Blue, Green, Red}, {Blue, White, Red, Green},
      {Red, Blue, Green, White}, {Blue, Red, White, Green}, {White, Green, Blue, Red}, {Green, White, Red, Blue},
  };
  // A tolerance of 24 leaves room for the coding loss, while any two of the four colours differ by
  // 255 in some channel and cannot be confused. Alpha is not compared.
  auto Near = [](TColor32 A, TColor32 B) {
    return std::abs(A.R() - B.R()) < 24 && std::abs(A.G() - B.G()) < 24 && std::abs(A.B() - B.B()) < 24;
  };
  for (bool Big : {false, true})
    for (int O = 1; O <= 8; ++O) {
      const QByteArray Bytes = WithExifOrientation(Plain, O, Big);
      TPictureInfo Info;
      const TBitmap32 B = Decode(Bytes, 0, 0, &Info);
      EXPECT_EQ(Info.Orientation, O);
      // Orientations 5 to 8 exchange the axes, so the upright picture is 16 x 32 instead of 32 x
      // 16.
      const bool Swap = O >= 5;
      ASSERT_EQ(B.Width(), Swap ? 16 : 32);
      ASSERT_EQ(B.Height(), Swap ? 32 : 16);
      const int W = B.Width(), H = B.Height();
      // The samples are taken at the centres of the quadrants, as far as possible from the edges,
      // where a turn that is off by a pixel or some colour bleeding could blur the answer.
      const TColor32 Got[4] = {B.Pixel(W / 4, H / 4), B.Pixel(3 * W / 4, H / 4), B.Pixel(W / 4, 3 * H / 4),
                               B.Pixel(3 * W / 4, 3 * H / 4)};
      for (int Q = 0; Q < 4; ++Q)
        EXPECT_TRUE(Near(Got[Q], Expected[O - 1][Q])) << "orientation " << O << " quadrant " << Q;
      // Qt applies the same tag independently.
      QBuffer Buf;
      Buf.setData(Bytes);
      Buf.open(QIODevice::ReadOnly);
      QImageReader Qr(&Buf, "jpeg");
      // QImageReader leaves the orientation tag unapplied by default; without this line Qt would
      // return the picture as stored.
      Qr.setAutoTransform(true);
      EXPECT_LE(MaxDiff(B, FromQImage(Qr.read())), 3) << O;
      // A reduced read of a turned picture covers the upright minimum.
      const TBitmap32 Small = Decode(Bytes, Swap ? 4 : 8, Swap ? 8 : 4);
      // The minimum is stated for the upright picture, so the reader has to exchange it before it
      // chooses a scale. For orientation 6 a minimum of 4 x 8 means 8 x 4 as stored, which is
      // scale 2 of 32 x 16; unexchanged, it would ask for scale 4 and give 8 x 16.
      EXPECT_EQ(Small.Width(), Swap ? 4 : 8);
      EXPECT_EQ(Small.Height(), Swap ? 8 : 4);
    }
}

TEST(ExifOrientation, MalformedPayloadsGiveOne) {
  // Each payload gets one step further than the one before. This one ends behind the byte order
  // mark, before the number 42 and the directory offset. Each must give 1, the upright
  // orientation, so that damaged Exif data does not stop or turn the picture.
  const uint8_t Short[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
  EXPECT_EQ(ReadExifOrientation(Short, sizeof Short), 1);
  // IFD offset far outside the payload.
  const uint8_t FarIfd[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0};
  // The offset bytes read 0x7FFFFFFF, the largest signed 32-bit number, so a bounds check that
  // adds to it in that type would overflow instead of refusing it.
  EXPECT_EQ(ReadExifOrientation(FarIfd, sizeof FarIfd), 1);
  // An entry count that runs past the end.
  const uint8_t Count[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0x12, 0x01};
  // The directory states 65,535 entries, but only the two bytes of a first tag follow. The tag is
  // the orientation's own, so the end of the payload has to be checked before the value is
  // fetched.
  EXPECT_EQ(ReadExifOrientation(Count, sizeof Count), 1);
  // Orientation value 9 is out of range.
  const uint8_t Nine[] = {'E',  'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                          0x12, 1,   3,   0,   1, 0, 0,   0,   9,  0, 0, 0, 0, 0, 0, 0};
  // The entry is well formed in all else, with the right tag, type SHORT and a count of 1, so only
  // a check for the range 1 to 8 can turn it into 1.
  EXPECT_EQ(ReadExifOrientation(Nine, sizeof Nine), 1);
  EXPECT_EQ(ReadExifOrientation(nullptr, 0), 1);
}

namespace {
// The two stay together because Info.err points at Err, which must live until the decompressor is
// destroyed.
struct TJpegCheck {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Err;
};

// Sampling factors of the first component and the luminance quantisation table of a file.
void ReadJpegParameters(const QByteArray &Bytes, int &H, int &V, std::vector<int> &Quant) {
  TJpegCheck C;
  C.Info.err = jpeg_std_error(&C.Err);
  jpeg_create_decompress(&C.Info);
  // libjpeg reads from the caller's memory here without copying it, so Bytes has to outlive C. The
  // header alone suffices: the tables that stand before the scan are loaded by then and no pixel
  // is decoded.
  jpeg_mem_src(&C.Info, reinterpret_cast<const unsigned char *>(Bytes.constData()), (unsigned long)Bytes.size());
  ASSERT_EQ(jpeg_read_header(&C.Info, TRUE), JPEG_HEADER_OK);
  H = C.Info.comp_info[0].h_samp_factor;
  V = C.Info.comp_info[0].v_samp_factor;
  // With the chroma factors at 1, the first component's factors are the subsampling itself: 2 and
  // 1 mean half the colour resolution across and full resolution down.
  EXPECT_EQ(C.Info.comp_info[1].h_samp_factor, 1);
  // The table belongs to the decompressor, so its 64 values are copied before the destroy call
  // frees it.
  Quant.assign(C.Info.quant_tbl_ptrs[0]->quantval, C.Info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
  jpeg_destroy_decompress(&C.Info);
}

// The expected table comes from libjpeg for the same quality, so no numbers need to be kept here.
// The parameters can be set up and read without a picture size, as compression never starts.
std::vector<int> ReferenceQuant(int Quality) {
  jpeg_compress_struct C;
  jpeg_error_mgr E;
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  C.in_color_space = JCS_RGB;
  C.input_components = 3;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, Quality, TRUE);
  std::vector<int> Q(C.quant_tbl_ptrs[0]->quantval, C.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
  jpeg_destroy_compress(&C);
  return Q;
}

// The filter byte of every row and the FLEVEL bits of the zlib header of a PNG's image data.
void ReadPngParameters(const QByteArray &Png, int RowBytes, std::vector<int> &Filters, int &Level, bool &Stored) {
  QByteArray Z;
  // A chunk is a length, a type, the data and a checksum, so it takes 12 bytes more than its data:
  // the 13-byte IHDR at 8 leads to the next chunk at 33. The IDAT pieces are joined first, since
  // one zlib stream may run across several of them.
  for (int At = 8; At + 8 <= Png.size();) {
    const uint32_t Len = uint32_t(uint8_t(Png[At])) << 24 | uint32_t(uint8_t(Png[At + 1])) << 16 |
                         uint32_t(uint8_t(Png[At + 2])) << 8 | uint8_t(Png[At + 3]);
    if (Png.mid(At + 4, 4) == "IDAT") Z += Png.mid(At + 8, int(Len));
    At += 12 + int(Len);
  }
  ASSERT_GE(Z.size(), 3);
  // The top two bits of the second byte tell the compression level in four steps. The third byte
  // starts the first deflate block: its lowest bit marks the last block and the next two give the
  // type, of which 0 means stored without compression.
  Level = uint8_t(Z[1]) >> 6;
  Stored = (uint8_t(Z[2]) >> 1 & 3) == 0;
  QByteArray Raw(1 << 20, '\0');
  // RawLen goes in as the room available and comes back as the length produced. A picture whose
  // rows need more than the megabyte makes uncompress fail and stops the check here.
  uLongf RawLen = uLongf(Raw.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(Raw.data()), &RawLen, reinterpret_cast<const Bytef *>(Z.constData()),
                       uLong(Z.size())),
            Z_OK);
  Filters.clear();
  // Each row is a filter byte followed by RowBytes bytes of pixels. At 37 RGBA pixels the step is
  // 37 * 4 + 1 = 149; a wrong RowBytes would collect pixel bytes as if they were filters.
  for (uLongf At = 0; At < RawLen; At += uLongf(RowBytes + 1))
    Filters.push_back(uint8_t(Raw[int(At)]));
}
} // namespace

TEST(JpegWriter, SettingsAreInTheFile) {
  const TBitmap32 Src = Pattern(40, 24);
  struct TRow {
    TJpegWriteSettings S;
    int H, V;
  } Rows[] = {{{100, TJpegSubsampling::jss444}, 1, 1},
              {{75, TJpegSubsampling::jss420}, 2, 2},
              {{50, TJpegSubsampling::jss422}, 2, 1}};
  for (const TRow &R : Rows) {
    int H = 0, V = 0;
    std::vector<int> Quant;
    ReadJpegParameters(JpegBytes(Src, R.S), H, V, Quant);
    EXPECT_EQ(H, R.H);
    EXPECT_EQ(V, R.V);
    EXPECT_EQ(Quant, ReferenceQuant(R.S.Quality));
  }
  std::vector<int> Q100;
  int H, V;
  ReadJpegParameters(JpegBytes(Src, {100, TJpegSubsampling::jss444}), H, V, Q100);
  // At quality 100 libjpeg scales its tables down to 0 and then lifts each entry to the least
  // allowed value, 1. Only rounding is lost after that, which is why the comparison below can
  // allow as little as 3.
  EXPECT_EQ(Q100, std::vector<int>(64, 1));
  // Quality 100 at 4:4:4 keeps the picture almost exact.
  EXPECT_LE(MaxDiff(Decode(JpegBytes(Src, {100, TJpegSubsampling::jss444})), Src), 3);
}

// A large picture written in strips joined by restart markers decodes, with this reader and
// with Qt's, to exactly the pixels of one pass; a height that ends in a part of an MCU row
// and a stream that refuses bytes included.
TEST(JpegWriter, StripsDecodeAsOnePass) {
  // The count is fixed at 4 so that the test does not depend on the number of processors, and the
  // former count is put back at the end for the tests that follow.
  const int Workers = TRowPool::Instance().WorkerCount();
  TRowPool::Instance().SetWorkerCount(4);
  // Neither side is a multiple of a block: 1213 is 75 * 16 + 13 and also 151 * 8 + 5, so the last
  // row of blocks is a partial one with each subsampling.
  const TBitmap32 Src = Pattern(1701, 1213, false, 7);
  auto HasRestarts = [](const QByteArray &B) { return B.contains("\xFF\xDD\x00\x04") && B.contains("\xFF\xD0"); };
  for (TJpegSubsampling Sub : {TJpegSubsampling::jss420, TJpegSubsampling::jss422, TJpegSubsampling::jss444}) {
    TJpegWriteSettings One{92, Sub};
    // Both settings carry the same density, as Strips is copied from One after it is set. They
    // differ in InStrips alone, so any difference in the pixels comes from the strips.
    One.Density = 300;
    TJpegWriteSettings Strips = One;
    Strips.InStrips = true;
    const QByteArray A = JpegBytes(Src, One), B = JpegBytes(Src, Strips);
    EXPECT_FALSE(HasRestarts(A)) << int(Sub);
    EXPECT_TRUE(HasRestarts(B)) << int(Sub);
    EXPECT_EQ(MaxDiff(Decode(A), Decode(B)), 0) << int(Sub);
    const QImage QtA = QImage::fromData(A, "JPG"), QtB = QImage::fromData(B, "JPG");
    ASSERT_EQ(QtB.size(), QSize(1701, 1213)) << int(Sub);
    EXPECT_TRUE(QtA == QtB) << int(Sub);
  }
  // This buffer is never opened, so it takes no bytes. The failure has to reach the caller as a
  // picture error.
  QBuffer Closed;
  TJpegWriteSettings Strips;
  Strips.InStrips = true;
  EXPECT_THROW(WriteJpeg(&Closed, Src, Strips), EPictureError);
  TRowPool::Instance().SetWorkerCount(Workers);
}

TEST(PngWriter, SettingsAreInTheFileAndPixelsRoundTrip) {
  const TBitmap32 Src = Pattern(37, 23, true);
  // Each row gives the settings and what they must leave in the file. Levels 0, 1, 6 and 9 show up
  // in the zlib header as 0, 0, 2 and 3; levels 0 and 1 share a mark, so Stored is needed to tell
  // them apart.
  struct TRow {
    TPngWriteSettings S;
    int Filter, Level;
    bool Stored;
  } Rows[] = {{{TPngFilter::pnfNone, 0, true}, 0, 0, true},
              {{TPngFilter::pnfSub, 9, true}, 1, 3, false},
              {{TPngFilter::pnfUp, 6, true}, 2, 2, false},
              {{TPngFilter::pnfPaeth, 1, false}, 4, 0, false}};
  for (const TRow &R : Rows) {
    const QByteArray Bytes = PngBytes(Src, R.S);
    std::vector<int> Filters;
    int Level = -1;
    bool Stored = false;
    ReadPngParameters(Bytes, Src.Width() * (R.S.Alpha ? 4 : 3), Filters, Level, Stored);
    EXPECT_EQ(Filters, std::vector<int>(size_t(Src.Height()), R.Filter));
    EXPECT_EQ(Level, R.Level);
    EXPECT_EQ(Stored, R.Stored);
    // Without an alpha channel the file cannot hold opacity, so the picture must come back opaque
    // with its colours untouched, neither blended nor multiplied by the lost alpha.
    TBitmap32 Expect = Src;
    if (!R.S.Alpha)
      for (size_t I = 0; I < Expect.CellCount(); ++I)
        Expect.Bits()[I] = TColor32(Expect.Bits()[I].ARGB | 0xFF000000u);
    EXPECT_EQ(MaxDiff(Decode(Bytes), Expect), 0);
  }
}

TEST(PngReader, EveryColourTypeMatchesQt) {
  // The bitmap is a temporary that ends with this statement; copy() gives the image pixels of its
  // own.
  const QImage Base = Pattern(29, 17, true).AsQImage().copy();
  const QImage::Format Formats[] = {QImage::Format_ARGB32,      QImage::Format_RGB888, QImage::Format_Grayscale8,
                                    QImage::Format_Grayscale16, QImage::Format_RGBA64, QImage::Format_Indexed8,
                                    QImage::Format_Mono,        QImage::Format_RGBX64};
  for (QImage::Format F : Formats) {
    const QImage Img = F == QImage::Format_Indexed8 || F == QImage::Format_Mono
                           ? Base.convertToFormat(F, Qt::ThresholdDither)
                           : Base.convertToFormat(F);
    const QByteArray Bytes = QtBytes(Img, "png");
    // The reference is what Qt reads from the same file, not Img, so whatever is lost in
    // converting to the format does not count as a reader's error. The tolerance of 1 leaves room
    // for rounding 16-bit samples to 8 bits.
    QImage Back;
    ASSERT_TRUE(Back.loadFromData(Bytes, "png"));
    EXPECT_LE(MaxDiff(Decode(Bytes), FromQImage(Back)), 1) << int(F);
  }
}

TEST(PngReader, InterlacedMatchesPlain) {
  // Neither side is a multiple of 8, the size of the Adam7 pattern: 33 is 4 * 8 + 1 and 19 is 2 *
  // 8 + 3. The passes therefore end in incomplete cells, where a wrong row or column count would
  // show.
  const TBitmap32 Src = Pattern(33, 19, true);
  EXPECT_EQ(MaxDiff(Decode(InterlacedPng(Src)), Src), 0);
}

TEST(JpegReader, GreyCmykAndYcckMatchQt) {
  const int W = 24, H = 16;
  std::vector<uint8_t> Grey, Ink;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      Grey.push_back(uint8_t(X * 10));
      // Inverted (Adobe) CMYK: 255 is no ink. Left half red, right half dark blue.
      const bool Left = X < W / 2;
      // On the left there is no cyan and no black but full magenta and yellow, which makes red. On
      // the right cyan is full and 128 of 255 light gets past the black, so blue comes to about
      // 255 * 128 / 255 = 128; the check below asks for more than 110.
      const uint8_t Px[4] = {uint8_t(Left ? 255 : 0), uint8_t(Left ? 0 : 55), uint8_t(Left ? 0 : 255),
                             uint8_t(Left ? 255 : 128)};
      Ink.insert(Ink.end(), Px, Px + 4);
    }
  struct TRow {
    const char *Name;
    QByteArray Bytes;
  } Rows[] = {{"grey", RawJpeg(Grey, W, H, 1, JCS_GRAYSCALE, JCS_GRAYSCALE)},
              {"cmyk", RawJpeg(Ink, W, H, 4, JCS_CMYK, JCS_CMYK)},
              {"ycck", RawJpeg(Ink, W, H, 4, JCS_CMYK, JCS_YCCK)},
              {"cmyk without the Adobe marker", WithoutSegment(RawJpeg(Ink, W, H, 4, JCS_CMYK, JCS_CMYK), 0xEE)}};
  for (const TRow &R : Rows) {
    QImage Qt;
    ASSERT_TRUE(Qt.loadFromData(R.Bytes, "jpeg")) << R.Name;
    const TBitmap32 B = Decode(R.Bytes);
    EXPECT_LE(MaxDiff(B, FromQImage(Qt)), 2) << R.Name;
    EXPECT_EQ(B.Pixel(0, 0).A(), 255);
  }
  // This makes sure that the marker is really gone, so that the last row tests a file without it.
  // Both CMYK files must then show the same colours: the inks are taken as inverted with or
  // without the marker.
  ASSERT_FALSE(Rows[3].Bytes.contains("Adobe"));
  for (const TRow &R : {Rows[1], Rows[3]}) {
    const TBitmap32 Cmyk = Decode(R.Bytes);
    EXPECT_GT(Cmyk.Pixel(2, 2).R(), 240) << R.Name;
    EXPECT_LT(Cmyk.Pixel(2, 2).G(), 15) << R.Name;
    EXPECT_LT(Cmyk.Pixel(20, 2).R(), 15) << R.Name;
    EXPECT_GT(Cmyk.Pixel(20, 2).B(), 110) << R.Name;
  }
  EXPECT_EQ(Decode(Rows[0].Bytes).Pixel(5, 5).R(), Decode(Rows[0].Bytes).Pixel(5, 5).B());
}

TEST(QtFormats, EachFormatDecodes) {
  const TBitmap32 Src = Pattern(24, 16);
  // The source is opaque, so the change to a format without alpha loses nothing and the lossless
  // formats can be held to a difference of 0. Only WebP, written here with loss, gets a tolerance.
  const QImage Img = Src.AsQImage().convertToFormat(QImage::Format_RGB32);
  struct TRow {
    const char *Format;
    TPictureFormat Expected;
    int Tolerance;
  } Rows[] = {{"bmp", TPictureFormat::pfBmp, 0},
              {"tiff", TPictureFormat::pfTiff, 0},
              {"ppm", TPictureFormat::pfPnm, 0},
              {"webp", TPictureFormat::pfWebp, 64},
              {"ico", TPictureFormat::pfIco, 0}};
  for (const TRow &R : Rows) {
    const QByteArray Bytes = QtBytes(Img, R.Format);
    TPictureInfo Info;
    const TBitmap32 B = Decode(Bytes, 0, 0, &Info);
    EXPECT_EQ(Info.Format, R.Expected) << R.Format;
    EXPECT_LE(MaxDiff(B, Src), R.Tolerance) << R.Format;
  }
  TPictureInfo Info;
  const TBitmap32 Four = FourColours(13, 7);
  EXPECT_EQ(MaxDiff(Decode(GifBytes(Four), 0, 0, &Info), Four), 0);
  EXPECT_EQ(Info.Format, TPictureFormat::pfGif);
  EXPECT_EQ(MaxDiff(Decode(TgaBytes(Src), 0, 0, &Info), Src), 0);
  EXPECT_EQ(Info.Format, TPictureFormat::pfTga);
  const QByteArray Pgm = QtBytes(Img.convertToFormat(QImage::Format_Grayscale8), "pgm");
  // Only the width is checked, because the change to grey means that the pixels no longer match
  // Src.
  EXPECT_EQ(Decode(Pgm).Width(), 24);
}

TEST(Jp2Codec, LosslessRoundTripAndReducedReads) {
  const TBitmap32 Src = Pattern(64, 48, true);
  const QByteArray Bytes = Encode([&](QIODevice *D) { WriteJp2(D, Src, true); });
  TPictureInfo Info;
  EXPECT_EQ(MaxDiff(Decode(Bytes, 0, 0, &Info), Src), 0);
  EXPECT_EQ(Info.Format, TPictureFormat::pfJp2);
  // Each reduction halves both sides. Two of them give exactly 16 x 12; asking for one more column
  // makes that too narrow, so the read below stops after one halving, at 32 x 24.
  const TBitmap32 Quarter = Decode(Bytes, 16, 12);
  EXPECT_EQ(Quarter.Width(), 16);
  EXPECT_EQ(Quarter.Height(), 12);
  const TBitmap32 Half = Decode(Bytes, 17, 12);
  EXPECT_EQ(Half.Width(), 32);
  // The bare codestream inside the file's "jp2c" box.
  const int Box = Bytes.indexOf("jp2c");
  // The box name is followed directly by the code stream, so skipping its four letters leaves a
  // file without the JP2 wrapping, which must be recognised as the other format.
  ASSERT_GT(Box, 0);
  EXPECT_EQ(MaxDiff(Decode(Bytes.mid(Box + 4), 0, 0, &Info), Src), 0);
  EXPECT_EQ(Info.Format, TPictureFormat::pfJ2k);
  for (auto [W, H] : {std::pair{1, 1}, {3, 2}, {1, 9}}) {
    const TBitmap32 Tiny = Pattern(W, H, true);
    EXPECT_EQ(MaxDiff(Decode(Encode([&](QIODevice *D) { WriteJp2(D, Tiny, true); })), Tiny), 0) << W << "x" << H;
  }
  // The arguments are the size, the number of resolution levels in the file and the minimum size.
  // Two halvings of 64 x 48 still cover 16 x 12. A minimum of 0 x 0 asks for the full size and so
  // for no reduction.
  EXPECT_EQ(ChooseJp2Reduction(64, 48, 6, 16, 12), 2);
  EXPECT_EQ(ChooseJp2Reduction(64, 48, 2, 1, 1), 1); // never all levels
  EXPECT_EQ(ChooseJp2Reduction(64, 48, 6, 0, 0), 0);
}

namespace {
// A lossless JPEG 2000 file (Codec J2K or JP2) of W x H from components of the given
// subsampling, samples from Value(component, x, y) on each component's own grid; Alpha marks
// components as opacity (openjpeg writes the JP2's channel definitions from it).
QByteArray OpenJpegFile(OPJ_CODEC_FORMAT Codec, int W, int H, const std::vector<int> &Dx, const std::vector<int> &Alpha,
                        const std::function<int(int, int, int)> &Value) {
  std::vector<opj_image_cmptparm_t> Parms(Dx.size());
  for (size_t C = 0; C < Dx.size(); ++C) {
    std::memset(&Parms[C], 0, sizeof Parms[C]);
    Parms[C].dx = OPJ_UINT32(Dx[C]), Parms[C].dy = 1, Parms[C].prec = 8;
    // A component's width is rounded up: 5 pixels at a step of 2 need (5 + 2 - 1) / 2 = 3 samples.
    // Rounding down would leave the last column without a sample.
    Parms[C].w = OPJ_UINT32((W + Dx[C] - 1) / Dx[C]), Parms[C].h = OPJ_UINT32(H);
  }
  opj_image_t *Image = opj_image_create(OPJ_UINT32(Dx.size()), Parms.data(), Dx.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  // The image area is set separately from the components' sizes. With a subsampled first component
  // the two differ, and the reader has to take the picture's size from this one.
  Image->x1 = OPJ_UINT32(W), Image->y1 = OPJ_UINT32(H);
  for (size_t C = 0; C < Dx.size(); ++C) {
    Image->comps[C].alpha = OPJ_UINT16(Alpha[C]);
    for (OPJ_UINT32 Y = 0; Y < Image->comps[C].h; ++Y)
      for (OPJ_UINT32 X = 0; X < Image->comps[C].w; ++X)
        Image->comps[C].data[Y * Image->comps[C].w + X] = Value(int(C), int(X), int(Y));
  }
  opj_cparameters_t P;
  opj_set_default_encoder_parameters(&P);
  // One resolution means that no halving takes place, which suits pictures of only 3 x 2 pixels.
  P.numresolution = 1;
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  opj_codec_t *Encoder = opj_create_compress(Codec);
  opj_stream_t *Out = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  // No function to free the user data is given, because Buffer is a local variable that the stream
  // must not release. It has to stay open until the stream is destroyed.
  opj_stream_set_user_data(Out, &Buffer, nullptr);
  opj_stream_set_write_function(Out, [](void *B, OPJ_SIZE_T N, void *U) {
    return OPJ_SIZE_T(static_cast<QBuffer *>(U)->write(static_cast<const char *>(B), qint64(N)));
  });
  // A JP2's box lengths are known only after the data has been written, so the library goes back
  // to fill them in. Appending alone would not be enough for that format.
  opj_stream_set_seek_function(Out, [](OPJ_OFF_T To, void *U) { return OPJ_BOOL(static_cast<QBuffer *>(U)->seek(To)); });
  opj_stream_set_skip_function(Out, [](OPJ_OFF_T N, void *U) {
    auto *B = static_cast<QBuffer *>(U);
    return B->seek(B->pos() + N) ? N : OPJ_OFF_T(-1);
  });
  // The steps have to run in this order, and the first that fails stops the rest. The result is
  // checked with EXPECT, which does not return, so the stream, the codec and the image are still
  // released below.
  const bool Ok = opj_setup_encoder(Encoder, &P, Image) && opj_start_compress(Encoder, Image, Out) &&
                  opj_encode(Encoder, Out) && opj_end_compress(Encoder, Out);
  EXPECT_TRUE(Ok);
  opj_stream_destroy(Out);
  opj_destroy_codec(Encoder);
  opj_image_destroy(Image);
  return Bytes;
}
} // namespace

// Files as other encoders make them: a code stream whose grey is subsampled beside a full
// alpha (the picture is the image area's size, not the first component's), and a JP2 whose
// channel definitions name the opacity among five components.
// A refused JPEG 2000 picture says why in the program's words, from OpenJPEG's first error:
// damaged files of the program's own writer, then the library's messages as it words them.
TEST(Jp2Codec, RefusalsSayWhyInTheProgramsWords) {
  const QByteArray Jp2 = Encode([&](QIODevice *D) { WriteJp2(D, Pattern(64, 48, false), false); });
  const QByteArray CodeStream = Jp2.mid(Jp2.indexOf("jp2c") + 4);
  const qsizetype Siz = CodeStream.indexOf(QByteArray("\xFF\x51", 2));
  const qsizetype FirstTile = CodeStream.indexOf(QByteArray("\xFF\x90", 2));
  ASSERT_GT(Siz, 0);
  ASSERT_GT(FirstTile, Siz);
  // The bytes are taken by value, so each damaged file starts from the whole code stream and has
  // one field changed, while its length stays the same.
  auto Changed = [](QByteArray B, qsizetype At, std::initializer_list<char> Bytes) {
    for (char C : Bytes) B[At++] = C;
    return B;
  };
  const struct {
    const char *Name;
    QByteArray File;
    QString Error;
  } Files[] = {
      {"cut inside its SIZ marker", CodeStream.left(Siz + 12), Jp2Messages::Truncated()},
      {"cut before its first tile", CodeStream.left(FirstTile), Jp2Messages::Truncated()},
      // The SIZ marker's component count (after Lsiz, Rsiz and eight 32-bit sizes) set to 0.
      {"no components", Changed(CodeStream, Siz + 2 + 2 + 2 + 32, {0, 0}), Jp2Messages::BadHeader()},
      // The tile width (the fifth 32-bit size) set to 0.
      {"tiles of no width", Changed(CodeStream, Siz + 2 + 2 + 2 + 16, {0, 0, 0, 0}), Jp2Messages::BadHeader()},
  };
  for (const auto &F : Files) EXPECT_EQ(DecodeError(F.File), F.Error) << F.Name;

  // The position counts as well as the text: the same general message means a bad header while the
  // header is read and corrupted data after it. A message that names a clear cause keeps its
  // meaning in the header, such as an unsupported feature or data that ends too soon. An empty
  // message falls back to corrupted data.
  const struct {
    const char *Message;
    bool InHeader;
    QString Error;
  } Messages[] = {
      {"Stream too short, expected SOT\n", false, Jp2Messages::Truncated()},
      {"Tile part length size inconsistent with stream length\n", false, Jp2Messages::Truncated()},
      {"Not enough bytes to read Nppm\n", true, Jp2Messages::Truncated()},
      {"Cannot take in charge multiple MCT markers\n", true, Jp2Messages::Unsupported()},
      {"Error reading SPCod SPCoc element. Unsupported Mixed HT code-block style found\n", true,
       Jp2Messages::Unsupported()},
      {"Error with SIZ marker: illegal tile offset\n", true, Jp2Messages::BadHeader()},
      {"Error with JP Signature : bad magic number\n", true, Jp2Messages::BadHeader()},
      {"Not enough memory to decode tile\n", false, PictureMessages::TooLarge()},
      {"Failed to decode the codestream in the JP2 file\n", false, PictureMessages::Corrupted()},
      {"Failed to decode the codestream in the JP2 file\n", true, Jp2Messages::BadHeader()},
      {"", false, PictureMessages::Corrupted()},
  };
  for (const auto &M : Messages)
    EXPECT_EQ(Jp2RefusalMessage(QString::fromLatin1(M.Message), M.InHeader), M.Error) << M.Message;
}

TEST(Jp2Codec, SubsampledComponentsAndChannelDefinitions) {
  const TBitmap32 Grey = Decode(OpenJpegFile(OPJ_CODEC_J2K, 5, 2, {2, 1}, {0, 0}, [](int C, int X, int) {
    return C == 0 ? 40 * (X + 1) : 200;
  }));
  ASSERT_EQ(Grey.Width(), 5);
  ASSERT_EQ(Grey.Height(), 2);
  // The grey component has three samples, 40, 80 and 120, for five columns. Column 4 uses sample 4
  // / 2 = 2 and so gets 120. The second component serves as opacity although nothing in the file
  // marks it so.
  EXPECT_EQ(Grey.Pixel(4, 1).ARGB, TColor32::FromChannels(120, 120, 120, 200).ARGB);
  const TBitmap32 Five = Decode(OpenJpegFile(OPJ_CODEC_JP2, 3, 2, {1, 1, 1, 1, 1}, {0, 0, 0, 1, 0}, [](int C, int X, int Y) {
    return C == 3 ? 100 + Y : C == 4 ? 7 : 10 * C + X;
  }));
  ASSERT_EQ(Five.Width(), 3);
  // At (2, 1) the first three components give 0 + 2, 10 + 2 and 20 + 2, and the one marked as
  // opacity gives 100 + 1. The fifth, 7 throughout, must not show up in the picture.
  EXPECT_EQ(Five.Pixel(2, 1).ARGB, TColor32::FromChannels(2, 12, 22, 101).ARGB);
  // A bare code stream of five components cannot say which are colour: refused as such.
  EXPECT_EQ(DecodeError(OpenJpegFile(OPJ_CODEC_J2K, 3, 2, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, [](int, int, int) { return 1; })),
            QStringLiteral("Unsupported picture format: JPEG 2000 of 5 components"));
}

namespace {
QByteArray Chunk(const char *Type, const QByteArray &Data) {
  QByteArray C;
  // The length counts the data only, while the checksum covers the type and the data but not the
  // length. Both are written with the high byte first.
  const uint32_t L = uint32_t(Data.size());
  C.append(char(L >> 24)).append(char(L >> 16)).append(char(L >> 8)).append(char(L));
  const QByteArray Body = QByteArray(Type, 4) + Data;
  C += Body;
  const uint32_t Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(Body.constData()), uInt(Body.size())));
  C.append(char(Crc >> 24)).append(char(Crc >> 16)).append(char(Crc >> 8)).append(char(Crc));
  return C;
}

QByteArray BigEndian32(uint32_t V) {
  QByteArray B;
  return B.append(char(V >> 24)).append(char(V >> 16)).append(char(V >> 8)).append(char(V));
}
} // namespace

// Files as writers that break the rules make them: a palette index past a two-entry palette
// (libpng's documented rule: such pixels are opaque black), and image data whose chunk
// checksum is wrong, used when zlib's own check of the data holds (a damaged checksum
// alone), refused when it fails as well; a palette with a wrong checksum is refused.
TEST(PngReader, PaletteIndexPastThePaletteAndBadChecksums) {
  // 4 x 1, 8-bit indices 0, 1, 2, 200; palette red, green; tRNS makes green half clear.
  const QByteArray Rows("\0\0\x01\x02\xC8", 5);
  QByteArray Z(int(compressBound(uLong(Rows.size()))), '\0');
  // ZLength goes in as the room available and comes back as the size used; the resize then cuts
  // the array, so that the stream's last byte is the last byte of zlib's own checksum. The damage
  // done further down relies on that.
  uLongf ZLength = uLongf(Z.size());
  ASSERT_EQ(compress(reinterpret_cast<Bytef *>(Z.data()), &ZLength, reinterpret_cast<const Bytef *>(Rows.constData()),
                     uLong(Rows.size())),
            Z_OK);
  Z.resize(qsizetype(ZLength));
  const QByteArray Head = QByteArray("\x89PNG\r\n\x1A\n", 8) +
                          Chunk("IHDR", BigEndian32(4) + BigEndian32(1) + QByteArray("\x08\x03\0\0\0", 5));
  const QByteArray Palette = Chunk("PLTE", QByteArray("\xFF\0\0\0\xFF\0", 6)) + Chunk("tRNS", QByteArray("\xFF\x80", 2));
  auto BadCrc = [](QByteArray C) {
    // The last byte of a chunk belongs to its checksum, so the data stays intact. Flipping bits,
    // rather than setting a fixed value, makes sure that the byte really changes.
    C[C.size() - 1] = char(C[C.size() - 1] ^ 0x55);
    return C;
  };
  const QByteArray Good = Head + Palette + Chunk("IDAT", Z) + Chunk("IEND", QByteArray());
  const TBitmap32 B = Decode(Good);
  ASSERT_EQ(B.Width(), 4);
  EXPECT_EQ(B.Pixel(0, 0).ARGB, TColor32::FromChannels(255, 0, 0).ARGB);
  EXPECT_EQ(B.Pixel(1, 0).ARGB, TColor32::FromChannels(0, 255, 0, 128).ARGB);
  // Indices 2 and 200 both lie past the two entries, one just behind them and one far off, and
  // both must give opaque black. The tRNS chunk has no entry for them either.
  EXPECT_EQ(B.Pixel(2, 0).ARGB, TColor32::FromChannels(0, 0, 0).ARGB);
  EXPECT_EQ(B.Pixel(3, 0).ARGB, TColor32::FromChannels(0, 0, 0).ARGB);

  const TBitmap32 Checksum = Decode(Head + Palette + BadCrc(Chunk("IDAT", Z)) + Chunk("IEND", QByteArray()));
  ASSERT_EQ(Checksum.Width(), 4);
  EXPECT_EQ(Checksum.Pixel(1, 0).ARGB, B.Pixel(1, 0).ARGB);
  QByteArray Damaged = Z;
  Damaged[Damaged.size() - 1] = char(Damaged[Damaged.size() - 1] ^ 0x55); // zlib's own check
  EXPECT_EQ(DecodeError(Head + Palette + BadCrc(Chunk("IDAT", Damaged)) + Chunk("IEND", QByteArray())),
            QStringLiteral("Picture data is corrupted"));
  // Nothing else vouches for a palette, unlike image data with its inner checksum, so a wrong
  // chunk checksum is enough to refuse the file even though the pixels are intact.
  EXPECT_EQ(DecodeError(Head + BadCrc(Chunk("PLTE", QByteArray("\xFF\0\0\0\xFF\0", 6))) + Chunk("IDAT", Z) +
                        Chunk("IEND", QByteArray())),
            QStringLiteral("Picture data is corrupted"));
}

TEST(PixelCap, HugeHeadersAreRefusedBeforeAllocating) {
  // A PNG claiming 60000 x 60000 pixels with a few bytes of data.
  const QByteArray Png = QByteArray("\x89PNG\r\n\x1A\n", 8) +
                         Chunk("IHDR", BigEndian32(60000) + BigEndian32(60000) + QByteArray("\x08\x06\0\0\0", 5)) +
                         Chunk("IDAT", QByteArray("\x78\x9C\x03\0\0\0\0\x01", 8)) + Chunk("IEND", QByteArray());
  // At four bytes a pixel 60000 x 60000 would take 14.4 GB. The size has to be refused from the
  // header alone, before a bitmap is made or the data is found to be too short, which would give
  // another message.
  EXPECT_EQ(DecodeError(Png), QStringLiteral("Picture is too large"));
  // A JPEG whose frame header claims 65000 x 65000.
  QByteArray Jpeg = JpegBytes(Pattern(8, 8));
  const int Sof = Jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(Sof, 0);
  // Behind the marker come two bytes of length and one of precision, so the height stands at 5 and
  // the width at 7, high byte first: 0xFDE8 is 65000. That is below libjpeg's own limit of 65500 a
  // side, so the refusal has to come from the pixel cap.
  Jpeg[Sof + 5] = char(0xFD), Jpeg[Sof + 6] = char(0xE8), Jpeg[Sof + 7] = char(0xFD), Jpeg[Sof + 8] = char(0xE8);
  EXPECT_EQ(DecodeError(Jpeg), QStringLiteral("Picture is too large"));
}

TEST(PixelCap, PictureBombsAreRefusedQuickly) {
  // 35 bytes of GIF with a 16000 x 16000 screen.
  QByteArray Gif("GIF89a", 6);
  // The screen's sides are stored low byte first: 80 3E is 0x3E80, 16000. The single frame is only
  // 1 x 1, so the screen's size has to be checked and not just the frame's.
  Gif += QByteArray("\x80\x3E\x80\x3E\x00\x00\x00", 7);
  Gif += QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3B", 16);
  EXPECT_EQ(DecodeError(Gif), QStringLiteral("Picture is too large"));
  // A JPEG claiming 4000 x 4000 whose data ends at a real end marker after one block row.
  QByteArray Jpeg = JpegBytes(Pattern(16, 16));
  const int Sof = Jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(Sof, 0);
  // 0x0FA0 is 4000. The 16 million pixels are within the cap, so the size alone does not refuse
  // this file; the missing rows have to be noticed without spending the time of a full decode on
  // them.
  Jpeg[Sof + 5] = char(0x0F), Jpeg[Sof + 6] = char(0xA0), Jpeg[Sof + 7] = char(0x0F), Jpeg[Sof + 8] = char(0xA0);
  QElapsedTimer Clock;
  Clock.start();
  EXPECT_EQ(DecodeError(Jpeg), QStringLiteral("Picture data is corrupted"));
  EXPECT_LT(Clock.elapsed(), TimeBoundMs(1000));
  // A BMP header whose row size times row count leaves 64 bits.
  QByteArray Bmp("BM", 2);
  Bmp += QByteArray(8, 0) + QByteArray("\x36\0\0\0\x28\0\0\0", 8);
  // Both sides are 0x7FFFFFFF. A row takes almost 2^33 bytes at 32 bits a pixel, and as many rows
  // bring the product close to 2^64, past the range of a signed 64-bit number. Any message will
  // do, as long as the file is refused.
  Bmp += QByteArray("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F\x01\0\x20\0", 12) + QByteArray(24, 0);
  EXPECT_FALSE(DecodeError(Bmp).isEmpty());
}

TEST(PixelCap, EveryDecoderHonoursTheSetting) {
  const TBitmap32 Src = Pattern(20, 20, true);
  const QImage Img = Src.AsQImage().convertToFormat(QImage::Format_RGB32);
  const QByteArray Files[] = {JpegBytes(Src),
                              PngBytes(Src),
                              Encode([&](QIODevice *D) { WriteJp2(D, Src, false); }),
                              QtBytes(Img, "bmp"),
                              GifBytes(FourColours(20, 20)),
                              QtBytes(Img, "tiff"),
                              QtBytes(Img, "webp"),
                              QtBytes(Img, "ppm"),
                              QtBytes(Img, "ico"),
                              TgaBytes(Src)};
  // Each file has 20 x 20 = 400 pixels, so caps of 399 and 400 show that the limit itself is still
  // allowed. The second pass also proves that the files are sound and were refused for their size
  // only.
  SetPictureMaxPixels(399);
  for (const QByteArray &F : Files)
    EXPECT_EQ(DecodeError(F), QStringLiteral("Picture is too large")) << F.left(4).toHex().toStdString();
  SetPictureMaxPixels(400);
  for (const QByteArray &F : Files)
    EXPECT_EQ(DecodeError(F), QString()) << F.left(4).toHex().toStdString();
  // The cap holds for the whole process, so the default has to return before other tests decode
  // larger pictures.
  SetPictureMaxPixels(DefaultPictureMaxPixels);
  // Qt counts its own limit in megabytes. At 8 bytes a pixel, the most that a 16-bit RGBA image
  // needs, it has to leave room for a picture of the largest allowed size, or Qt would refuse what
  // the cap permits.
  EXPECT_GE(QImageReader::allocationLimit(), int(DefaultPictureMaxPixels * 8 >> 20));
}

namespace {
struct TSample {
  const char *Name;
  QByteArray Bytes;
};

std::vector<TSample> Samples() {
  const TBitmap32 Src = Pattern(48, 40, false, 3);
  const TBitmap32 Alpha = Pattern(48, 40, true, 4);
  const QImage Img = Src.AsQImage().convertToFormat(QImage::Format_RGB32);
  TJpegWriteSettings Optimized{80, TJpegSubsampling::jss420, true};
  return {{"jpeg", JpegBytes(Src)},
          {"jpeg optimised", JpegBytes(Src, Optimized)},
          {"jpeg progressive", Encode([&](QIODevice *D) {
             QImageWriter W(D, "jpeg");
             W.setProgressiveScanWrite(true);
             W.write(Img);
           })},
          {"png interlaced", InterlacedPng(Alpha)},
          {"png", PngBytes(Alpha)},
          {"jp2", Encode([&](QIODevice *D) { WriteJp2(D, Alpha, true); })},
          {"j2k",
           [&] {
             // What follows the box name is the bare code stream, so this sample goes through the
             // same codec as the JP2 but is recognised by another signature.
             const QByteArray Jp2 = Encode([&](QIODevice *D) { WriteJp2(D, Src, false); });
             return Jp2.mid(Jp2.indexOf("jp2c") + 4);
           }()},
          {"bmp", QtBytes(Img, "bmp")},
          {"gif", GifBytes(FourColours(48, 40))},
          {"tiff", QtBytes(Img, "tiff")},
          {"webp", QtBytes(Img, "webp")},
          {"ppm", QtBytes(Img, "ppm")},
          {"ico", QtBytes(Img, "ico")},
          {"tga", TgaBytes(Src)}};
}
} // namespace

// A cut file raises the picture error; a JPEG, PNG or GIF whose header is whole may instead
// decode as far as its data goes, with the warning that the picture is incomplete.
TEST(CorruptPictures, TruncatedFilesRaiseThePictureError) {
  for (const TSample &S : Samples()) {
    // The whole file has to decode first; otherwise a broken sample would pass as a cut one that
    // was rightly refused.
    ASSERT_EQ(DecodeError(S.Bytes), QString()) << S.Name;
    for (int Percent : {1, 5, 20, 50, 80, 95}) {
      // At least two bytes are kept, so that a small percentage of a short file does not leave it
      // empty.
      const QByteArray Cut = S.Bytes.left(std::max<qsizetype>(S.Bytes.size() * Percent / 100, 2));
      TPictureInfo Info;
      QString E;
      try {
        Decode(Cut, 0, 0, &Info);
      } catch (const EPictureError &Error) {
        E = Error.Message();
      }
      const QByteArray Name(S.Name);
      const bool Jpeg = Name.startsWith("jpeg");
      // For these formats a warning counts as a report too. When Decode throws, Info is not filled
      // in and E already holds the message, so the two sources do not mix.
      if (E.isEmpty() && (Jpeg || Name.startsWith("png") || Name.startsWith("gif"))) E = Info.Warning;
      EXPECT_FALSE(E.isEmpty()) << S.Name << " cut at " << Percent << "%";
      // Within a JPEG's tables (PNG and GIF headers are shorter).
      if (Percent <= 5 && Jpeg) {
        // A cut this early falls before the picture data, so there is nothing to show. The file
        // has to be refused for another reason than being incomplete.
        EXPECT_NE(E, PictureMessages::Incomplete()) << S.Name;
      }
    }
  }
}

TEST(CorruptPictures, DamagedJpegShowsWhatDecodes) {
  const TBitmap32 Source = Pattern(64, 64);
  const QByteArray Jpeg = JpegBytes(Source);
  TPictureInfo Info;
  const TBitmap32 Whole = Decode(Jpeg, 0, 0, &Info);
  EXPECT_EQ(Info.Warning, QString());
  // Cut after half its data: the upper rows as in the whole file, the warning given.
  const TBitmap32 Half = Decode(Jpeg.left(Jpeg.size() * 3 / 4), 0, 0, &Info);
  EXPECT_EQ(Info.Warning, PictureMessages::Incomplete());
  ASSERT_EQ(QSize(Half.Width(), Half.Height()), QSize(64, 64));
  // The first eight rows, 64 * 8 = 512 pixels, must match the whole file's bit for bit: data
  // missing further down must not change what was decoded before it.
  EXPECT_TRUE(std::equal(Whole.Bits(), Whole.Bits() + 64 * 8, Half.Bits()));
  // Damaged bytes inside the data (the decoder resynchronises) and a damaged first marker.
  QByteArray Damaged = Jpeg;
  const int Scan = Damaged.indexOf(QByteArray("\xFF\xDA", 2));
  ASSERT_GT(Scan, 0);
  // The four bytes go in just before the scan header, where a marker is expected. The decoder has
  // to skip them to find the next marker, and the loss is reported with the same warning as a cut
  // file.
  Damaged.insert(Scan, QByteArray("\x00\x11\x22\x33", 4));
  Decode(Damaged, 0, 0, &Info);
  EXPECT_EQ(Info.Warning, PictureMessages::Incomplete());
  // A lossless frame, which this libjpeg does not decode, says so.
  const QByteArray Lossless("\xFF\xD8\xFF\xC3\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00\xFF\xD9", 17);
  EXPECT_EQ(DecodeError(Lossless), PictureMessages::LosslessJpeg());
  QByteArray BadStart = Jpeg;
  // The position of JFIF shows that the first segment starts at byte 2, so the byte changed is the
  // 0xFF of its marker. The decoder then has to look for the next marker, and the picture must
  // still be read.
  if (BadStart.mid(6, 4) == "JFIF") {
    BadStart[2] = char(0xFE);
    EXPECT_EQ(DecodeError(BadStart), QString());
  }
}

TEST(CorruptPictures, DamagedBytesNeverCrash) {
  // One generator serves all samples in turn, so adding a sample or changing its size also changes
  // the damage done to those after it.
  std::mt19937 Rng(11);
  for (const TSample &S : Samples())
    for (int Round = 0; Round < 60; ++Round) {
      QByteArray Bad = S.Bytes;
      const int Flips = 1 + int(Rng() % 8);
      for (int I = 0; I < Flips; ++I)
        Bad[int(Rng() % Bad.size())] = char(Rng());
      // Decoding may succeed or raise the picture error. Any other exception leaves the loop and
      // fails the test, and a crash ends the run.
      try {
        Decode(Bad);
      } catch (const EPictureError &) {
      }
    }
}
