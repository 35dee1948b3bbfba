#include "platform/ui/colorselectex.h"

#include <gtest/gtest.h>

#include "tests/platform/uitestapp.h"

#include <QApplication>

namespace {
// Answers every dialog with one colour, or cancels.
class TFakeChooser : public TColorChooser {
public:
  bool Choose(QWidget *, TColor &Color) override {
    ++Runs;
    Seen = Color;
    if (!Answer) return false;
    Color = *Answer;
    return true;
  }
  std::optional<TColor> Answer;
  TColor Seen;
  int Runs = 0;
};
} // namespace

TEST(ColorSelectEx, ReportsOnlyAColourPickedInTheDialog) {
  TsColorSelectEx Swatch;
  TFakeChooser Dialog;
  Swatch.Dialog = &Dialog;
  int Changes = 0;
  Swatch.OnChange = [&](TsColorSelectEx *Sender) {
    EXPECT_EQ(Sender, &Swatch);
    ++Changes;
  };
  // Set from code: shown, never reported.
  Swatch.SetColorValue(TColor(0));
  Swatch.SetColorValue(TColor::FromRGB(10, 20, 30));
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Swatch.ColorValue(), TColor::FromRGB(10, 20, 30));
  EXPECT_EQ(Swatch.Glyph().pixel(7, 7), qRgb(10, 20, 30));
  EXPECT_EQ(Swatch.Glyph().pixel(0, 0), qRgb(255, 0, 255));
  // A cancelled dialog changes nothing; OK shows and reports the colour.
  Swatch.Click();
  EXPECT_EQ(Dialog.Seen, TColor::FromRGB(10, 20, 30));
  EXPECT_EQ(Changes, 0);
  Dialog.Answer = TColor::FromRGB(1, 2, 3);
  Swatch.Click();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Swatch.ColorValue(), TColor::FromRGB(1, 2, 3));
  // A picture of no width has no glyph.
  Swatch.SetImgWidth(0);
  EXPECT_TRUE(Swatch.Glyph().isNull());
}
