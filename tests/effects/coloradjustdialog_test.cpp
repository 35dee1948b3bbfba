// The colour-adjust dialog: the operation lines it writes for the picture operation effect,
// its preview, and its settings kept as bytes.

#include "effects/coloradjustdialog.h"

#include "dialogtestkit.h"

#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

TBitmap32 GreyPicture() {
  TBitmap32 Picture(8, 8);
  Picture.Clear(TColor32(0xFF808080u));
  return Picture;
}

TEST(ColorAdjustDialog, ApplyAndOkWriteTheLinesTheEffectReplaysOnce) {
  DialogApp();
  TColorAdjustDialog Dialog(GreyPicture());
  Dialog.Values[1]->setValue(40); // brightness
  EXPECT_NE(Dialog.Preview().Pixel(0, 0), TColor32(0xFF808080u)) << "the preview shows the change";
  Dialog.ApplyCurrent();
  Dialog.Pages->setCurrentIndex(3);
  Dialog.Values[8]->setValue(-20); // red
  Dialog.accept();
  EXPECT_EQ(Dialog.Operations(), QStringLiteral("Contrast;0;Brightness;40\nRGB;-20;0;0\nRGB;-20;0;0"));
}

TEST(ColorAdjustDialog, SettingsComeBackFromTheirBytes) {
  DialogApp();
  TColorAdjustDialog First(GreyPicture());
  First.Pages->setCurrentIndex(1);
  First.Values[2]->setValue(30);
  First.Values[10]->setValue(-5);
  const QByteArray Params = First.SaveParams();
  TColorAdjustDialog Second(GreyPicture());
  Second.RestoreParams(Params);
  EXPECT_EQ(Second.Pages->currentIndex(), 1);
  EXPECT_EQ(Second.Values[2]->value(), 30);
  EXPECT_EQ(Second.Values[10]->value(), -5);
  EXPECT_EQ(Second.CurrentLine(), QStringLiteral("HSV;30;0;0"));
  // Bytes it cannot read change nothing.
  Second.RestoreParams(QByteArray("junk"));
  EXPECT_EQ(Second.Values[2]->value(), 30);
}

} // namespace
