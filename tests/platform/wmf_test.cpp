// Windows metafiles: rewritten as enhanced metafiles and played, and read as pictures.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "platform/metafile/metafileplayer.h"
#include "platform/metafile/wmfconvert.h"
#include "tests/platform/wmfwriter.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

const TColor32 Red = TColor32::FromChannels(255, 0, 0), Blue = TColor32::FromChannels(0, 0, 255),
               Green = TColor32::FromChannels(0, 255, 0);
constexpr uint32_t RefRed = 0x0000FF, RefGreen = 0x00FF00, RefBlue = 0xFF0000;

TBitmap32 Play(const QByteArray &Wmf, int Size = 100) {
  TBitmap32 b(Size, Size);
  b.Clear(clTransparent32);
  PlayEnhMetaFile(b, TMetafile(Wmf), TRect{0, 0, Size, Size});
  return b;
}

} // namespace

TEST(WindowsMetafile, PlaysOverItsPlaceableBoxAndSizesTheFrame) {
  TWmfWriter w;
  w.NullPen().Select(0).Brush(RefRed).Select(1).Rectangle(0, 0, 500, 1000);
  const QByteArray wmf = w.Finish(1000, 1000, 1000);
  ASSERT_TRUE(IsWindowsMetafile(wmf));
  const TMetafile m(wmf);
  EXPECT_EQ(m.Frame().Right, 2540); // 1000 units at 1000 per inch
  EXPECT_EQ(m.Frame().Bottom, 2540);
  const TBitmap32 b = Play(wmf);
  EXPECT_EQ(b.Pixel(20, 50), Red);
  EXPECT_EQ(b.Pixel(80, 50).A(), 0);

  // As a picture: one inch square at 300 dpi, or the smaller size asked for.
  QBuffer s;
  s.setData(wmf);
  s.open(QIODevice::ReadOnly);
  auto reader = TPictureReader::Open(&s);
  EXPECT_EQ(reader->Info().Format, TPictureFormat::pfWmf);
  EXPECT_EQ(reader->Info().Width, 300);
  EXPECT_EQ(reader->Info().Height, 300);
  TBitmap32 small;
  reader->Read(small, 50, 50);
  EXPECT_EQ(small.Width(), 50);
  EXPECT_EQ(small.Pixel(10, 25), Red);
}

TEST(WindowsMetafile, ObjectsTakeTheLowestFreeSlot) {
  // Red lands in slot 0 and blue in slot 1; once red is deleted, green takes slot 0.
  TWmfWriter w;
  w.Brush(RefRed).Brush(RefBlue).Delete(0).Brush(RefGreen).NullPen();
  w.Select(2).Select(0).Rectangle(0, 0, 50, 100).Select(1).Rectangle(50, 0, 100, 100);
  const TBitmap32 b = Play(w.Finish(100, 100, 100, 3));
  EXPECT_EQ(b.Pixel(25, 50), Green);
  EXPECT_EQ(b.Pixel(75, 50), Blue);
}

TEST(WindowsMetafile, WindowRecordsAndRegions) {
  // No placeable header: the first window gives the picture; later windows map as recorded.
  TWmfWriter w;
  w.Add(0x020B, {0, 0}).Add(0x020C, {200, 200}); // origin 0, 0; extent 200 x 200
  w.NullPen().Select(0).Brush(RefRed).Select(1);
  // A region of two pieces selected as the clip: only they are filled.
  w.Region(0, 200, {0, 40, 160, 200}).Select(2).Rectangle(0, 0, 200, 200);
  // Fill of a region with a brush, under a window moved and halved: logical 0..100 is the
  // picture's left half after the origin moves to -100.
  w.Add(0x012C, {0xFFFF}); // whole picture again
  w.Brush(RefBlue).Add(0x020C, {100, 100}).Add(0x020F, {0, TWmfWriter::S(-50)});
  w.Region(0, 100, {-50, -40}).Add(0x0228, {4, 3}); // region slot 4, brush slot 3
  const QByteArray wmf = w.Finish(0, 0, 0);
  const TMetafile m(wmf);
  EXPECT_EQ(m.Frame().Right, 353); // 200 units at 1440 per inch, in 0.01 mm
  const TBitmap32 b = Play(wmf);
  EXPECT_EQ(b.Pixel(10, 50), Red);
  EXPECT_EQ(b.Pixel(50, 50).A(), 0);
  EXPECT_EQ(b.Pixel(90, 50), Red);
  EXPECT_EQ(b.Pixel(5, 80), Blue);
  EXPECT_EQ(b.Pixel(15, 80), Red);
}

TEST(WindowsMetafile, DamagedFilesAreRefusedOrSkipped) {
  // A record whose count runs past its end is left out; the rest plays.
  TWmfWriter w;
  w.NullPen().Select(0).Brush(RefRed).Select(1);
  w.Add(0x0324, {60000, 0, 0, 100, 0});
  w.Rectangle(0, 0, 100, 100);
  EXPECT_EQ(Play(w.Finish(100, 100, 100)).Pixel(50, 50), Red);

  const QByteArray good = w.Finish(100, 100, 100);
  for (const QByteArray &bad : {good.left(20), w.Finish(0, 0, 0), QByteArray(40, '\0')}) {
    QBuffer s;
    s.setData(bad);
    s.open(QIODevice::ReadOnly);
    try {
      auto r = TPictureReader::Open(&s);
      ADD_FAILURE() << "opened";
    } catch (const EPictureError &E) {
      EXPECT_TRUE(E.Message() == PictureMessages::Corrupted() || E.Message() == PictureMessages::UnknownFormat());
    }
  }
  // Every cut of a good file converts or is refused, never reads past its end.
  for (int n = 0; n < good.size(); n += 3) {
    try {
      TMetafile m(good.left(n));
      Play(good.left(n), 10);
    } catch (const EMetafileError &) {
    }
  }
}
