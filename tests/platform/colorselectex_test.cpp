#include "platform/ui/colorselectex.h"

#include <gtest/gtest.h>

#include <QApplication>

TEST(ColorSelectEx, ReportsOnlyARealChange) {
  static int Argc = 1;
  static char Name[] = "test";
  static char *Argv[] = {Name, nullptr};
  static QApplication App(Argc, Argv);
  TsColorSelectEx Swatch;
  int Changes = 0;
  Swatch.OnChange = [&](TsColorSelectEx *Sender) {
    EXPECT_EQ(Sender, &Swatch);
    ++Changes;
  };
  Swatch.SetColorValue(TColor(0));
  EXPECT_EQ(Changes, 0);
  Swatch.SetColorValue(TColor::FromRGB(10, 20, 30));
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Swatch.ColorValue(), TColor::FromRGB(10, 20, 30));
  Swatch.SetColorValue(TColor::FromRGB(10, 20, 30));
  EXPECT_EQ(Changes, 1);
}
