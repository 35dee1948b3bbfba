// The ini file: names without regard to case, order and unknown entries kept, typed values,
// the section " ", and writes that never leave a half-written file.

#include "platform/core/inifile.h"
#include "platform/lang/langmanager.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// The file is built from text alone, with no file name, so tests that use it need nothing on disk.
TMemIniFile IniOf(const char *Text) {
  TMemIniFile ini;
  ini.SetText(QByteArray(Text));
  return ini;
}

TEST(IniFileTest, ReadsValuesByTheirType) {
  // The byte order mark sits right before the first section header, and the first line ends in CR
  // LF while the others end in LF; the reads below find their values only if both are handled.
  const TMemIniFile ini = IniOf("\xEF\xBB\xBF[View]\r\nHex=0x1F\nNeg=-12\nBad=12abc\nPoint=2.5\nComma=2,5\n"
                                "Flag=7\nZero=0\nText=  Zażółć  \n");
  // 0x1F is 1 * 16 + 15 = 31, found although section and key are spelt in another case.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("view"), QStringLiteral("HEX"), 0), 31);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("View"), QStringLiteral("Neg"), 0), -12);
  // A number counts only if the whole value parses: "12abc" gives the default 5, not 12.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("View"), QStringLiteral("Bad"), 5), 5);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("View"), QStringLiteral("Missing"), 9), 9);
  EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("View"), QStringLiteral("Point"), 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("View"), QStringLiteral("Comma"), 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("View"), QStringLiteral("Bad"), 1.5), 1.5);
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("View"), QStringLiteral("Flag"), false));
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("View"), QStringLiteral("Zero"), true));
  EXPECT_EQ(ini.ReadString(QStringLiteral("View"), QStringLiteral("Text"), QString()), QStringLiteral("Zażółć"));
}

TEST(IniFileTest, KeepsOrderCommentsUnknownEntriesAndTheBlankSection) {
  TMemIniFile ini = IniOf("; comment\n[Other]\nkeep=1\n\n[ ]\n1=/a/b.ovp\n[View]\nHUE=3\n");
  // The existing line changes in place and keeps its own spelling, HUE.
  ini.WriteInteger(QStringLiteral("view"), QStringLiteral("hue"), 10);
  // The new key goes to the end of its section, before [View], not to the end of the file.
  ini.WriteString(QStringLiteral(" "), QStringLiteral("2"), QStringLiteral("/c.ovp"));
  // A line break inside a value would start a new line of the file, so it is written as a space.
  ini.WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("two\nlines"));
  ini.WriteSingle(QStringLiteral("New"), QStringLiteral("F"), 11.811024f);
  EXPECT_EQ(ini.Text(), QByteArray("; comment\n[Other]\nkeep=1\n\n[ ]\n1=/a/b.ovp\n2=/c.ovp\n[View]\nHUE=10\n"
                                   "[New]\nKey=two lines\nF=11.811024\n"));
  EXPECT_TRUE(ini.SectionExists(QStringLiteral(" ")));
  EXPECT_FALSE(ini.SectionExists(QString()));
}

TEST(IniFileTest, FloatsUseThePointAndTheShortestForm) {
  const std::pair<float, const char *> cases[] = {{300, "300"}, {0.5f, "0.5"}, {-2.25f, "-2.25"}, {11.811024f, "11.811024"}};
  for (const auto &[value, text] : cases) {
    EXPECT_EQ(FloatToText(value), QString::fromLatin1(text));
    double back = 0;
    ASSERT_TRUE(TryParseFloat(FloatToText(value), back));
    // The comparison is made as float: 11.811024 parsed as a double is not the same number as the
    // float widened to double.
    EXPECT_EQ(float(back), value);
  }
}

TEST(IniFileTest, AFailedWriteKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("Orvatia.ini"));
  {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[View]\nHUE=1\n");
  }
  TMemIniFile ini(name);
  ini.WriteString(QStringLiteral("View"), QStringLiteral("Long"), QString(4000, QLatin1Char('x')));
  // The file-size limit cuts the write short, as a full disk would.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops, below the 4000 characters to be written, so the process may raise
  // it again afterwards.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool raised = false;
  try {
    ini.UpdateFile();
  } catch (const EIniFileError &) {
    raised = true;
  }
  // Limit and handler belong to the whole process, so they are put back before any expectation can
  // report.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(raised);
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("[View]\nHUE=1\n"));
  // A temporary file left beside the ini file would make this 2.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(FormatTemplateTest, FillsConversionsInOrderWithoutReadingArgumentsAsTemplates) {
  EXPECT_EQ(FormatTemplate(QStringLiteral("Delete %d shapes?"), {2}), QStringLiteral("Delete 2 shapes?"));
  // "%%" gives one percent sign and uses up no argument.
  EXPECT_EQ(FormatTemplate(QStringLiteral("%s : %d of %d (%d%%)..."), {QStringLiteral("Creating"), 3, 12, 25}),
            QStringLiteral("Creating : 3 of 12 (25%)..."));
  // The precision is accepted but adds no zeros: 7, not 0007.
  EXPECT_EQ(FormatTemplate(QStringLiteral("Page %.4d"), {7}), QStringLiteral("Page 7"));
  // The inserted "%s%1" is not scanned again, and the second %s, with no argument left, becomes
  // empty.
  EXPECT_EQ(FormatTemplate(QStringLiteral("%s and %s"), {QStringLiteral("%s%1")}), QStringLiteral("%s%1 and "));
  EXPECT_EQ(FormatTemplate(QStringLiteral("100% sure %x"), {}), QStringLiteral("100% sure %x"));
}

} // namespace
