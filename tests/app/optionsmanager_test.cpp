// The options manager and the program's settings table: type codes, defaults of an empty
// file, limits after reading, unknown entries kept.

#include "app/program/optionsmanager.h"
#include "app/program/settings.h"
#include "platform/core/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes Text byte for byte into the folder and returns the full path. Leaving the function
// destroys f, which flushes and closes it, so the file is complete before a caller loads it. It
// lasts only as long as Dir does.
QString WriteFile(const QTemporaryDir &Dir, const char *Text) {
  const QString name = Dir.filePath(QStringLiteral("Orvatia.ini"));
  QFile f(name);
  f.open(QIODevice::WriteOnly);
  f.write(Text);
  return name;
}

struct TVars {
  bool B = false;
  uint8_t Y = 7;
  uint16_t W = 0;
  int32_t I = 5;
  QByteArray S;
  float F = 1;
  double D = 0;
  TOptionsFont Font;
  TOptionsRect R;
  QString U = QStringLiteral("default");
};

// Loads a file that mixes good and bad entries, then saves over it and reads the text back. B=2
// counts as true, Y=300 is above 255 and is dropped, W=0x10 is read as hexadecimal 16, and F=2,5
// shows that a comma works as the decimal mark just as the point in D does.
TEST(OptionsManagerTest, ReadsAndWritesEveryTypeCode) {
  QTemporaryDir dir;
  const QString file = WriteFile(dir, "[T]\nB=2\nY=300\nW=0x10\nI=bad\nS=zażółć\nF=2,5\nD=0.125\n"
                                      "Font_Name=Liberation Sans\nFont_Size=12\nFont_Color=255\nFont_Bold=0\nFont_Italic=1\n"
                                      "R_Left=1\nR_Top=2\nR_Right=3\nR_Bottom=4\n[Unknown]\nkept=yes\n");
  TVars v;
  // Bold and underline are on before loading. The file turns bold off and italic on but has no
  // entry for underline, so underline must survive.
  v.Font.Style = TOptionsFont::fsBold | TOptionsFont::fsUnderline;
  TOptionsManager m;
  const QString t = QStringLiteral("T");
  m.RegisterOption(&v.B, otBoolean, t, QStringLiteral("B"));
  m.RegisterOption(&v.Y, otByte, t, QStringLiteral("Y"));
  m.RegisterOption(&v.W, otWord, t, QStringLiteral("W"));
  m.RegisterOption(&v.I, otInteger, t, QStringLiteral("I"));
  m.RegisterOption(&v.S, otString, t, QStringLiteral("S"));
  m.RegisterOption(&v.F, otSingle, t, QStringLiteral("F"));
  m.RegisterOption(&v.D, otDouble, t, QStringLiteral("D"));
  m.RegisterOption(&v.Font, otFont, t, QStringLiteral("Font"));
  m.RegisterOption(&v.R, otRect, t, QStringLiteral("R"));
  // The file has no such key, so U keeps its initial text. Saving still writes it, which the last
  // checks confirm.
  m.RegisterOption(&v.U, otWideString, t, QStringLiteral("Missing"));
  m.LoadFromFile(file);
  EXPECT_TRUE(v.B);
  EXPECT_EQ(v.Y, 7) << "a value beyond a byte keeps the default";
  EXPECT_EQ(v.W, 16);
  EXPECT_EQ(v.I, 5);
  EXPECT_EQ(QString::fromUtf8(v.S), QStringLiteral("zażółć"));
  EXPECT_FLOAT_EQ(v.F, 2.5f);
  EXPECT_DOUBLE_EQ(v.D, 0.125);
  EXPECT_EQ(v.Font.Name, QStringLiteral("Liberation Sans"));
  EXPECT_EQ(v.Font.Size, 12);
  EXPECT_EQ(v.Font.Color, 255);
  EXPECT_EQ(v.Font.Style, TOptionsFont::fsItalic | TOptionsFont::fsUnderline) << "only the bold and italic bits change";
  EXPECT_EQ(v.R.Right, 3);
  EXPECT_EQ(v.U, QStringLiteral("default"));

  // 0.1f has no exact binary form and widened to double is about 0.100000001, so the saved text
  // must be rounded to a float's precision to read 0.1.
  v.F = 0.1f;
  m.SaveToFile(file);
  // A separate reader opens the file, so these checks see what was stored and not the variables in
  // memory.
  const TMemIniFile saved(file);
  EXPECT_EQ(saved.ReadString(t, QStringLiteral("F"), QString()), QStringLiteral("0.1"));
  EXPECT_EQ(saved.ReadString(t, QStringLiteral("B"), QString()), QStringLiteral("1"));
  EXPECT_EQ(saved.ReadString(t, QStringLiteral("Font_Italic"), QString()), QStringLiteral("1"));
  EXPECT_EQ(saved.ReadString(t, QStringLiteral("Missing"), QString()), QStringLiteral("default"));
  EXPECT_EQ(saved.ReadString(QStringLiteral("Unknown"), QStringLiteral("kept"), QString()), QStringLiteral("yes"));
}

TEST(OptionsManagerTest, RegistrationRulesAndErrors) {
  TOptionsManager m;
  int a = 0, b = 0, c = 0;
  m.RegisterInteger(&a, QStringLiteral("S"), QStringLiteral("A"));
  m.RegisterInteger(&b, QStringLiteral("S"), QStringLiteral("B"));
  // Registration returns the index of the new entry, here 2 after A and B. An empty key is made up
  // from that index, and an empty section becomes Options.
  EXPECT_EQ(m.RegisterOption(&c, otInteger, QString(), QString()), 2);
  EXPECT_EQ(m.GetItems(2)->Key, QStringLiteral("Option0002"));
  EXPECT_EQ(m.GetItems(2)->Section, QStringLiteral("Options"));
  EXPECT_EQ(m.GetItems(3), nullptr);
  EXPECT_EQ(m.GetItems(-1), nullptr);
  try {
    // A null reference is refused at registration. FAIL returns from the test, so reaching it
    // means nothing was thrown.
    m.RegisterOption(nullptr, otInteger, QString(), QString());
    FAIL();
  } catch (const EOptionsError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Reference is not assigned"));
  }
  // An unknown type code is accepted here and raises its error only on loading, even though the
  // file named below does not exist.
  m.RegisterOption(&c, 7, QString(), QString());
  QTemporaryDir dir;
  try {
    m.LoadFromFile(dir.filePath(QStringLiteral("none.ini")));
    FAIL();
  } catch (const EOptionsError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown option type"));
  }
}

// Registration, loading and limiting run in this order because loading fills only registered
// variables and the limits apply to what was read.
TEST(ProgramSettingsTest, AnEmptyFileGivesTheDefaults) {
  QTemporaryDir dir;
  TProgramSettings s;
  TOptionsManager m;
  RegisterProgramSettings(m, s);
  m.LoadFromFile(WriteFile(dir, ""));
  LimitProgramSettings(s);
  EXPECT_EQ(s.MultiSelectMethod, 1);
  EXPECT_EQ(s.ResizeWidth, 600);
  EXPECT_EQ(s.ResizeHeight, 400);
  EXPECT_EQ(s.ResizeQuality, 95);
  EXPECT_EQ(s.PrintQuality, 3);
  EXPECT_EQ(s.GridSize, 0);
  // The default grid size of 0 is not one of the valid sizes, so code that reads it has to check
  // it first.
  EXPECT_FALSE(IsValidGridSize(s.GridSize));
  EXPECT_TRUE(s.Calendar.HolidaySet.isEmpty() && s.spphoto.isEmpty() && s.PaperSizeName.isEmpty());
  EXPECT_EQ(s.ResampleDivisor(), 4);
}

TEST(ProgramSettingsTest, ValuesReadAreLimitedToTheirControls) {
  struct TCase {
    const char *Text;
    float RenderDPI;
    int ResampleMethod;
    int Saturation;
  };
  // The first row goes past the limits: 1200 becomes 600, 9 becomes 3 and -300 becomes -100. The
  // second goes below them, 20 to 70 and -1 to 0, and leaves Saturation at its default. The third
  // lies within them and shows that section and key names match in lower case.
  const TCase cases[] = {{"[Render]\nRenderDPI=1200\nResampleMethod=9\n[View]\nSaturation=-300\n", 600, 3, -100},
                         {"[Render]\nRenderDPI=20\nResampleMethod=-1\n", 70, 0, 0},
                         {"[render]\nrenderdpi=150,5\nresamplemethod=2\n", 150.5f, 2, 0}};
  for (const TCase &c : cases) {
    // Made anew for each row, so that an entry a row leaves out shows its default and not the
    // previous row's value.
    QTemporaryDir dir;
    TProgramSettings s;
    TOptionsManager m;
    RegisterProgramSettings(m, s);
    m.LoadFromFile(WriteFile(dir, c.Text));
    LimitProgramSettings(s);
    EXPECT_FLOAT_EQ(s.RenderDPI, c.RenderDPI) << c.Text;
    EXPECT_EQ(s.ResampleMethod, c.ResampleMethod) << c.Text;
    EXPECT_EQ(s.Saturation, c.Saturation) << c.Text;
  }
}

} // namespace
