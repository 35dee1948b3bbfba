#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/jpegstrips.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <random>
#include <vector>

#include <jpeglib.h>

namespace {

// Strong gradients with noise: large DC steps between blocks and plenty of AC codes, so the
// data is long enough for several workers and the predictors travel far.
TBitmap32 Photo(int W, int H, unsigned Start) {
  std::mt19937 rng(Start);
  TBitmap32 b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int n = int(rng() % 61) - 30;
      b.Pixel(x, y) = TColor32::FromChannels(uint8_t(std::clamp((x * 7 + y) % 256 + n, 0, 255)),
                                             uint8_t(std::clamp((y * 3) % 256 - n, 0, 255)),
                                             uint8_t(std::clamp(((x ^ y) & 255) + n / 2, 0, 255)), 255);
    }
  return b;
}

QByteArray Jpeg(const TBitmap32 &B, const TJpegWriteSettings &S) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  WriteJpeg(&buffer, B, S);
  return bytes;
}

// A grey picture (one component) as Qt writes it.
QByteArray GreyJpeg(int W, int H) {
  QImage grey(W, H, QImage::Format_Grayscale8);
  std::mt19937 rng(3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      grey.scanLine(y)[x] = uchar(std::clamp((x * 5 + y * 3) % 256 + int(rng() % 61) - 30, 0, 255));
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  grey.save(&b, "JPG", 95);
  return bytes;
}

// The file with other sampling factors in its frame: "HV" for each component, such as "12" for
// one block across and two down. Sampling factors that give as many blocks an MCU and as many
// MCUs leave a file that decodes cleanly (to other pixels): 4:2:2 relabelled 4:4:0 where the
// sides are multiples of 16, 4:2:0 relabelled 4:1:1 where the width is a multiple of 32.
QByteArray Resampled(QByteArray Bytes, const char *Factors) {
  const qsizetype frame = Bytes.indexOf(QByteArray("\xFF\xC0", 2));
  if (frame < 0) return {};
  for (int c = 0; c < 3; ++c)
    Bytes[frame + 11 + 3 * c] = char(((Factors[2 * c] - '0') << 4) | (Factors[2 * c + 1] - '0'));
  return Bytes;
}

// The plain decode at Scale / 8: the reader without strips.
TBitmap32 Plain(const QByteArray &Bytes, int Scale) {
  QByteArray copy = Bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TJpegReader reader(&buffer);
  const int w = (reader.StoredWidth() * Scale + 7) / 8, h = (reader.StoredHeight() * Scale + 7) / 8;
  TBitmap32 b;
  reader.Read(b, w, h);
  EXPECT_EQ(reader.LastScale(), Scale);
  return b;
}

// The pool size for one test, put back afterwards.
struct TWorkers {
  int Before = TRowPool::Instance().WorkerCount();
  explicit TWorkers(int Count) { TRowPool::Instance().SetWorkerCount(Count); }
  ~TWorkers() { TRowPool::Instance().SetWorkerCount(Before); }
};

} // namespace

TEST(JpegStrips, PixelsEqualOneDecodeOfTheWholeFile) {
  TWorkers workers(5);
  struct TCase {
    int W, H;
    TJpegSubsampling Sampling;
    bool Optimized; // tables with only the codes used: few DC categories
    int Scale;
    bool Grey = false;
    const char *Factors = nullptr; // relabelled sampling factors (Resampled)
    int Quality = 90;
  } cases[] = {
      {2000, 1100, TJpegSubsampling::jss420, false, 8}, // full size: upsampling reads rows across strips
      {2003, 1207, TJpegSubsampling::jss420, true, 2},
      {1801, 1250, TJpegSubsampling::jss422, false, 3},
      {1700, 1201, TJpegSubsampling::jss444, true, 1},
      {1999, 1047, TJpegSubsampling::jss444, false, 5},
      {1900, 1200, TJpegSubsampling::jss444, false, 4, true},
      // At 1/8 the pixels come from the shares' own decoding: chroma through the 2 x 2 inverse
      // DCT, edges of partial MCUs, one component.
      {2011, 1213, TJpegSubsampling::jss420, false, 1},
      {1795, 1307, TJpegSubsampling::jss420, true, 1},
      {1803, 1251, TJpegSubsampling::jss422, false, 1},
      {1905, 1199, TJpegSubsampling::jss444, false, 1, true},
      {1920, 1280, TJpegSubsampling::jss420, false, 1, false, "411111"}, // chroma repeated four times across
      // At 2/8 too: luma through the 2 x 2 inverse DCT, chroma of 4:2:0 through the 4 x 4 one,
      // chroma of 4:2:2 widened by the fancy upsampling, partial MCUs at odd sizes.
      {2011, 1213, TJpegSubsampling::jss420, false, 2},
      {1795, 1307, TJpegSubsampling::jss420, true, 2},
      {1803, 1251, TJpegSubsampling::jss422, false, 2},
      {1790, 1288, TJpegSubsampling::jss422, true, 2},
      {1701, 1199, TJpegSubsampling::jss444, false, 2},
      {1905, 1199, TJpegSubsampling::jss444, false, 2, true},
      // Quantizers of 1: large values, AC codes of up to 16 bits that with their values pass the
      // lookup's bits.
      {2011, 1213, TJpegSubsampling::jss420, false, 2, false, nullptr, 100},
      {1803, 1251, TJpegSubsampling::jss422, true, 2, false, nullptr, 100},
      {1795, 1307, TJpegSubsampling::jss420, false, 1, false, nullptr, 100},
      // Layouts libjpeg upsamples vertically or four times across at 2/8: decoded in strips.
      {1792, 1280, TJpegSubsampling::jss422, false, 2, false, "121111"},
      {1920, 1280, TJpegSubsampling::jss420, false, 2, false, "411111"},
  };
  for (const TCase &c : cases) {
    QByteArray bytes = c.Grey ? GreyJpeg(c.W, c.H) : Jpeg(Photo(c.W, c.H, unsigned(c.W)), {c.Quality, c.Sampling, c.Optimized});
    if (c.Factors) bytes = Resampled(bytes, c.Factors);
    const TBitmap32 plain = Plain(bytes, c.Scale);
    TBitmap32 strips(plain.Width(), plain.Height());
    size_t end = 0;
    ASSERT_TRUE(DecodeJpegInStrips(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                                   c.Scale, reinterpret_cast<uint8_t *>(strips.Bits()), strips.Width(),
                                   strips.Height(), end))
        << c.W << " x " << c.H;
    EXPECT_EQ(end, size_t(bytes.size()));
    for (size_t i = 0; i < plain.CellCount(); ++i)
      ASSERT_EQ(strips.Bits()[i].ARGB, plain.Bits()[i].ARGB)
          << c.W << " x " << c.H << " scale " << c.Scale << " pixel " << i % size_t(plain.Width()) << ","
          << i / size_t(plain.Width());
  }
}

TEST(JpegStrips, ReaderFallsBackAndLeavesTheStreamBehindThePicture) {
  TWorkers workers(4);
  const TBitmap32 photo = Photo(1900, 1200, 7);
  const QByteArray jpeg = Jpeg(photo, {90, TJpegSubsampling::jss420, false});
  const TBitmap32 plain = Plain(jpeg, 2);
  // A picture inside a longer stream, and a cut copy.
  struct TCase {
    QByteArray Stream;
    qint64 At;
    bool Decodes;
  } cases[] = {
      {QByteArray("head") + jpeg + QByteArray("tail"), 4, true},
      {jpeg.left(jpeg.size() * 2 / 3), 0, false},
  };
  for (TCase &c : cases) {
    QBuffer buffer(&c.Stream);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(c.At);
    TJpegReader reader(&buffer);
    reader.SetStripDecode(true);
    TBitmap32 b;
    if (!c.Decodes) {
      // Cut short: the strips give way to the whole decode, which shows what the data holds.
      reader.Read(b, 475, 300);
      EXPECT_EQ(reader.Info().Warning, PictureMessages::Incomplete());
      ASSERT_EQ(b.Width(), plain.Width());
      EXPECT_TRUE(std::equal(b.Bits(), b.Bits() + b.Width() * 16, plain.Bits()));
      continue;
    }
    reader.Read(b, 475, 300);
    ASSERT_EQ(b.Width(), plain.Width());
    ASSERT_EQ(b.Height(), plain.Height());
    EXPECT_TRUE(std::equal(b.Bits(), b.Bits() + b.CellCount(), plain.Bits()));
    EXPECT_EQ(buffer.pos(), c.At + jpeg.size());
  }
}

TEST(JpegStrips, DamagedDataDecodesAsOneDecodeOrNotAtAll) {
  TWorkers workers(4);
  const QByteArray jpeg = Jpeg(Photo(1800, 1200, 11), {90, TJpegSubsampling::jss420, false});
  std::mt19937 rng(5);
  for (int c = 0; c < 12; ++c) {
    // A few bytes of the entropy-coded data changed (never into a marker), or a run of one bits,
    // which no Huffman table holds a code for.
    QByteArray damaged = jpeg;
    for (int n = 0; n < 1 + c % 3; ++n) {
      const qsizetype at = 1000 + qsizetype(rng() % uint32_t(damaged.size() - 2000));
      if (c % 2) damaged[at] = char(rng() % 255);
      else
        for (int k = 0; k < 6; ++k)
          damaged[at + k] = char(k % 2 ? 0 : 0xFF); // stuffed: 24 one bits
    }
    TBitmap32 plain;
    try {
      plain = Plain(damaged, 2);
    } catch (...) {
      continue;
    }
    TBitmap32 strips(plain.Width(), plain.Height());
    size_t end = 0;
    if (DecodeJpegInStrips(reinterpret_cast<const uint8_t *>(damaged.constData()), size_t(damaged.size()), 2,
                           reinterpret_cast<uint8_t *>(strips.Bits()), strips.Width(), strips.Height(), end)) {
      EXPECT_TRUE(std::equal(strips.Bits(), strips.Bits() + strips.CellCount(), plain.Bits())) << "copy " << c;
    }
  }
}

// Small pictures cut into many shares of a few hundred bytes, so that shares begin anywhere in
// an MCU and MCU rows, strips and shares meet in every way, with 3 and 7 workers; the pixels
// made from the shares' decoding (1/8, 2/8) and libjpeg's strips (3/8) against one decode.
TEST(JpegStrips, ShareBoundariesFallAnywhere) {
  struct TCase {
    int W, H;
    TJpegSubsampling Sampling;
    bool Grey;
  } cases[] = {
      {461, 317, TJpegSubsampling::jss420, false},
      {333, 402, TJpegSubsampling::jss422, false},
      {389, 291, TJpegSubsampling::jss444, false},
      {407, 333, TJpegSubsampling::jss444, true},
  };
  for (const int workers : {3, 7}) {
    TWorkers pool(workers);
    for (const TCase &c : cases) {
      const QByteArray bytes =
          c.Grey ? GreyJpeg(c.W, c.H) : Jpeg(Photo(c.W, c.H, unsigned(c.H)), {90, c.Sampling, false});
      // A share size that makes one share fewer than two a worker: two a job, the last one alone.
      const size_t oddCount = size_t(2 * workers - 1);
      size_t odd = size_t(bytes.size()) / oddCount;
      while (size_t(bytes.size()) / odd > oddCount)
        ++odd;
      // And one that makes 35, which are taken as a multiple of two a worker.
      const size_t many = size_t(bytes.size()) / 35;
      for (const int scale : {1, 2, 3})
        for (const size_t share : {size_t(97), size_t(300), odd, many}) {
          const TBitmap32 plain = Plain(bytes, scale);
          TBitmap32 strips(plain.Width(), plain.Height());
          size_t end = 0;
          ASSERT_TRUE(DecodeJpegInStrips(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                                         scale, reinterpret_cast<uint8_t *>(strips.Bits()), strips.Width(),
                                         strips.Height(), end, {1, share}))
              << c.W << " x " << c.H << " scale " << scale << " share " << share;
          EXPECT_EQ(end, size_t(bytes.size()));
          for (size_t i = 0; i < plain.CellCount(); ++i)
            ASSERT_EQ(strips.Bits()[i].ARGB, plain.Bits()[i].ARGB)
                << c.W << " x " << c.H << " scale " << scale << " share " << share << " workers " << workers
                << " pixel " << i % size_t(plain.Width()) << "," << i / size_t(plain.Width());
        }
    }
  }
}

// Quantizers raised to 255 make dequantized values that libjpeg's vector inverse DCT keeps in
// 16 bits and its plain code does not: such a picture is left to one decode, or decoded to the
// same pixels. With only the DC quantizers raised, the terms fit and the DC values of bright
// and dark blocks are beyond the room left for them (their products beyond 16 bits too),
// while those of middle grey ones are not.
TEST(JpegStrips, ValuesBeyondSixteenBitsAreLeftToOneDecode) {
  TWorkers workers(4);
  const QByteArray jpeg = Jpeg(Photo(1800, 1200, 13), {90, TJpegSubsampling::jss420, false});
  for (const bool dcOnly : {false, true}) {
    QByteArray coarse = jpeg;
    for (qsizetype at = coarse.indexOf(QByteArray("\xFF\xDB", 2)); at >= 0;
         at = coarse.indexOf(QByteArray("\xFF\xDB", 2), at + 2)) {
      const int length = (uchar(coarse[at + 2]) << 8) | uchar(coarse[at + 3]);
      for (int k = 0; k + 65 <= length - 2; k += 65)
        for (int i = 1; i <= (dcOnly ? 1 : 64); ++i)
          coarse[at + 4 + k + i] = char(255);
    }
    for (const int scale : {1, 2}) {
      const TBitmap32 plain = Plain(coarse, scale);
      TBitmap32 strips(plain.Width(), plain.Height());
      size_t end = 0;
      if (DecodeJpegInStrips(reinterpret_cast<const uint8_t *>(coarse.constData()), size_t(coarse.size()), scale,
                             reinterpret_cast<uint8_t *>(strips.Bits()), strips.Width(), strips.Height(), end)) {
        EXPECT_TRUE(std::equal(strips.Bits(), strips.Bits() + strips.CellCount(), plain.Bits()))
            << "scale " << scale << (dcOnly ? " DC only" : "");
      }
    }
  }
}

namespace {
// libjpeg's own decode of the whole file at Scale / 8: 1 when it warns, 0 when not, -1 when it
// refuses the file.
int LibjpegWarns(const QByteArray &Bytes, int Scale) {
  struct TError {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
  } error;
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&error.Pub);
  error.Pub.error_exit = [](j_common_ptr I) { std::longjmp(reinterpret_cast<TError *>(I->err)->Jump, 1); };
  error.Pub.emit_message = [](j_common_ptr I, int Level) { I->err->num_warnings += Level == -1; };
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(Bytes.constData()), static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.scale_num = unsigned(Scale);
  info.scale_denom = 8;
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> row(size_t(info.output_width) * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&info, &r, 1);
  }
  jpeg_finish_decompress(&info);
  const int warns = error.Pub.num_warnings > 0 ? 1 : 0;
  jpeg_destroy_decompress(&info);
  return warns;
}
} // namespace

// A byte or a few changed in the entropy-coded data of a photo of over 2 megapixels: the
// decoder loses step, so that the picture ends before its data does or runs past it, or meets a
// code its table lacks. The reader that decodes in strips calls the picture incomplete exactly
// when libjpeg's decode of the whole file warns, with the pixels of the reader's one decode.
TEST(JpegStrips, DamageIsToldWhereverLibjpegTellsIt) {
  TWorkers workers(4);
  const QByteArray jpeg = Jpeg(Photo(1800, 1200, 17), {90, TJpegSubsampling::jss420, false});
  const qsizetype data = jpeg.indexOf(QByteArray("\xFF\xDA", 2)) + 14, dataEnd = jpeg.size() - 2;
  ASSERT_GT(data, 14);
  std::mt19937 rng(23);
  int told = 0, silent = 0;
  for (int c = 0; c < 14; ++c) {
    QByteArray damaged = jpeg;
    for (int n = 0; n < 1 + c % 3; ++n) {
      qsizetype at;
      uint8_t to;
      do {
        at = data + qsizetype(rng() % uint32_t(dataEnd - data));
        to = uint8_t(uchar(damaged[at]) ^ (1u << (rng() % 8)));
      } while (uchar(damaged[at]) == 0xFF || uchar(damaged[at - 1]) == 0xFF || to == 0xFF);
      damaged[at] = char(to);
    }
    const int scale = c % 2 ? 2 : 8;
    const int warns = LibjpegWarns(damaged, scale);
    if (warns < 0) continue;
    QBuffer buffer(&damaged);
    buffer.open(QIODevice::ReadOnly);
    TJpegReader reader(&buffer);
    reader.SetStripDecode(true);
    TBitmap32 strips;
    reader.Read(strips, (1800 * scale + 7) / 8, (1200 * scale + 7) / 8);
    EXPECT_EQ(reader.Info().Warning, warns ? PictureMessages::Incomplete() : QString()) << "copy " << c;
    (warns ? told : silent) += 1;
    const TBitmap32 plain = Plain(damaged, scale);
    ASSERT_EQ(strips.CellCount(), plain.CellCount());
    EXPECT_TRUE(std::equal(strips.Bits(), strips.Bits() + strips.CellCount(), plain.Bits())) << "copy " << c;
  }
  // Most copies decode, and most of those are told.
  EXPECT_GE(told + silent, 10);
  EXPECT_GT(told, 4);
}

// A decode given up stops without falling back to one decode of the whole file: the strips
// report false and the reader raises; without the flag the scope changes nothing.
TEST(JpegStrips, ADecodeGivenUpStopsAndIsToldSo) {
  TWorkers workers(4);
  const QByteArray jpeg = Jpeg(Photo(1900, 1200, 5), {90, TJpegSubsampling::jss420, false});
  const TBitmap32 plain = Plain(jpeg, 2);
  for (const bool cancel : {false, true}) {
    const std::atomic<bool> flag{cancel};
    const TJpegDecodeCancel scope(flag);
    TBitmap32 b(plain.Width(), plain.Height());
    size_t end = 0;
    const auto *data = reinterpret_cast<const uint8_t *>(jpeg.constData());
    EXPECT_EQ(DecodeJpegInStrips(data, size_t(jpeg.size()), 2, reinterpret_cast<uint8_t *>(b.Bits()), b.Width(),
                                 b.Height(), end),
              !cancel);
    EXPECT_EQ(JpegDecodeCancelled(), cancel);
    QByteArray copy = jpeg;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TJpegReader reader(&buffer);
    reader.SetStripDecode(true);
    TBitmap32 read;
    if (cancel) {
      try {
        reader.Read(read, 475, 300);
        ADD_FAILURE() << "a decode given up gave a picture";
      } catch (const EPictureError &E) {
        EXPECT_EQ(E.Message(), PictureMessages::Cancelled());
      }
    } else {
      reader.Read(read, 475, 300);
      EXPECT_TRUE(std::equal(read.Bits(), read.Bits() + read.CellCount(), plain.Bits()));
    }
  }
  EXPECT_FALSE(JpegDecodeCancelled());
}
