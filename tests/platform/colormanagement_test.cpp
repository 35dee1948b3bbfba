// Pictures carrying an ICC profile, with colour management off and on.
#include "platform/core/finally.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/colormanagement.h"
#include "platform/imaging/picturereader.h"
#include "tests/platform/swapprofile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>

namespace {

// A red 16 x 16 picture in the format, carrying the profile.
QByteArray RedPicture(const char *Format, const QByteArray &Profile) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 0));
  if (!Profile.isEmpty()) image.setColorSpace(QColorSpace::fromIccProfile(Profile));
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  // EXPECT is used because the fatal ASSERT macros need a function returning void. Quality 100
  // keeps the JPEG's loss small enough for the limits checked below.
  EXPECT_TRUE(image.save(&out, Format, 100));
  return out.data();
}

TColor32 Decoded(const QByteArray &Bytes) {
  QBuffer in;
  in.setData(Bytes);
  in.open(QIODevice::ReadOnly);
  TBitmap32 b;
  LoadPicture(&in, b);
  return b.Pixel(8, 8);
}

} // namespace

TEST(PictureColorManagement, ProfiledPicturesLoadAsSrgbOnlyWhenSwitchedOn) {
  const QByteArray swap = SwapRedGreenProfile("Swap red and green");
  // The switch outlives the test, so it is set back on every way out.
  TFinally restore([] { SetPictureColorManagement(false); });
  for (const char *format : {"png", "jpg", "tiff"}) {
    const QByteArray picture = RedPicture(format, swap);
    SetPictureColorManagement(false);
    const TColor32 stored = Decoded(picture);
    // Limits stand in for exact values, since JPEG does not store red exactly.
    EXPECT_GT(stored.R(), 240) << format;
    EXPECT_LT(stored.G(), 20) << format;
    SetPictureColorManagement(true);
    const TColor32 managed = Decoded(picture);
    EXPECT_LT(managed.R(), 80) << format;
    EXPECT_GT(managed.G(), 200) << format;
    EXPECT_EQ(managed.A(), 255) << format;
  }
  // Without a profile, with one naming itself sRGB and with a damaged one, pixels stay.
  SetPictureColorManagement(true);
  for (const QByteArray &profile : {QByteArray(), SwapRedGreenProfile("sRGB IEC61966-2.1")}) {
    // The second profile also swaps red and green, so red staying red shows that its name alone
    // settles the matter.
    const TColor32 c = Decoded(RedPicture("png", profile));
    EXPECT_GT(c.R(), 240);
    EXPECT_LT(c.G(), 20);
  }
  TBitmap32 b(2, 2);
  b.Clear(TColor32::FromChannels(255, 0, 0));
  // The cut keeps the 128 bytes of an ICC header and little more. A refusal must also leave the
  // bitmap untouched, which the pixel check confirms after both calls.
  EXPECT_FALSE(ConvertPictureToSrgb(b, swap.left(200)));
  EXPECT_FALSE(ConvertPictureToSrgb(b, QByteArray("not a profile")));
  EXPECT_EQ(b.Pixel(1, 1), TColor32::FromChannels(255, 0, 0));
}
