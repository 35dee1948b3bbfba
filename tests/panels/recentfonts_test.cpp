/*
 * Checks recently used fonts at two levels: TRecentFontList, which keeps at most ten names from
 * oldest to newest and stores them as lines of a text file, and TRecentFontComboBox, which shows
 * them newest first above the other installed fonts. The list tests feed it names and damaged
 * files. The box test starts from a prepared file and reads it back once the box is gone.
 */
#include "panels/recentfonts.h"

#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

QStringList Names(int From, int To) {
  QStringList L;
  for (int i = From; i <= To; ++i)
    L << QStringLiteral("Font %1").arg(i);
  return L;
}

QByteArray ReadAll(const QString &FileName) {
  QFile F(FileName);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void Write(const QString &FileName, const QByteArray &Data) {
  QFile F(FileName);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Data);
}

TEST(RecentFontList, KeepsTenNewestLastAndMovesAShownNameToTheEnd) {
  TRecentFontList L;
  for (const QString &N : Names(1, 11))
    L.Show(N);
  EXPECT_EQ(L.Names(), Names(2, 11));
  L.Show(QStringLiteral("Font 4"));
  EXPECT_EQ(L.Names().size(), 10);
  EXPECT_EQ(L.Names().last(), QStringLiteral("Font 4"));
  EXPECT_EQ(L.Names().count(QStringLiteral("Font 4")), 1);
  EXPECT_EQ(L.Names().first(), QStringLiteral("Font 2"));
  // Empty, blank, multi-line and overlong names are ignored; a line break would turn one name into
  // two lines of the file.
  for (const QString &Bad : {QString(), QStringLiteral("  "), QStringLiteral("A\nB"), QString(300, QLatin1Char('x'))})
    L.Show(Bad);
  EXPECT_EQ(L.Names().size(), 10);
  EXPECT_EQ(L.Names().last(), QStringLiteral("Font 4"));
}

TEST(RecentFontList, ReadsOnlyTenSaneNamesOfADamagedFile) {
  QTemporaryDir Dir;
  const QString File = TRecentFontList::FileName(Dir.path() + QLatin1Char('/'));
  TRecentFontList L;
  L.Load(File); // missing
  EXPECT_TRUE(L.Names().isEmpty());

  // Blank lines and the line of 5000 characters give no name. After the second Arial the list
  // holds the Latin-1 name, the UTF-8 one and Arial; Font 1 to Font 8 make eleven, so the Latin-1
  // name drops out.
  QByteArray Data = "Arial\r\n\n   \n" + QByteArray(5000, 'x') + "\nCaf\xe9 Latin\nCaf\xc3\xa9 Utf\nArial\n";
  for (const QString &N : Names(1, 8))
    Data += N.toUtf8() + '\n';
  Data += QByteArray(1 << 20, 'y'); // a huge last line
  Write(File, Data);
  L.Load(File);
  // Eleven sane names, the repeated "Arial" moved to its last place: the oldest one goes.
  EXPECT_EQ(L.Names(), QStringList({QStringLiteral("Caf\u00e9 Utf"), QStringLiteral("Arial")}) + Names(1, 8));

  ASSERT_TRUE(L.Save(File));
  TRecentFontList Again;
  Again.Load(File);
  EXPECT_EQ(Again.Names(), L.Names());
  EXPECT_EQ(ReadAll(File).count('\n'), 10);
}

TEST(RecentFontList, AWriteThatCannotBeMadeSaysSo) {
  QTemporaryDir Dir;
  EXPECT_FALSE(TRecentFontList().Save(Dir.path() + QStringLiteral("/missing/RecentFonts.ini")));
}

class RecentFontComboBoxTest : public ::testing::Test {
protected:
  QApplication &Application = PanelTestApp();
  QTemporaryDir Dir;
  QString File = TRecentFontList::FileName(Dir.path() + QLatin1Char('/'));
  QStringList Families = Names(1, 12) << QStringLiteral("Arial") << QStringLiteral("Verdana");
};

TEST_F(RecentFontComboBoxTest, PutsRecentNamesOnTopNewestFirstAndWritesTenLines) {
  Write(File, Names(1, 10).join(QLatin1Char('\n')).toUtf8());
  {
    // The block ends the life of the box before the file is read, so a write made as late as its
    // destructor still counts.
    TRecentFontComboBox Box(File, Families);
    EXPECT_EQ(Box.RecentCount(), 10);
    EXPECT_EQ(Box.itemText(0), QStringLiteral("Font 10"));
    EXPECT_EQ(Box.itemText(9), QStringLiteral("Font 1"));
    EXPECT_TRUE(Box.itemText(10).isEmpty()); // the separator
    // Each family is listed once: ten recent ones, the separator and the four others make 15
    // entries for 14 families.
    EXPECT_EQ(Box.count(), Families.size() + 1);

    int Signals = 0;
    QObject::connect(&Box, &QComboBox::currentIndexChanged, [&] { ++Signals; });
    Box.ShowFont(QStringLiteral("Font 11"));
    EXPECT_EQ(Box.itemText(0), QStringLiteral("Font 11"));
    EXPECT_EQ(Box.currentIndex(), 0);
    EXPECT_EQ(Box.currentText(), QStringLiteral("Font 11"));
    EXPECT_EQ(Box.findText(QStringLiteral("Font 1")), 11); // back among the others, below the separator
    Box.ShowFont(QStringLiteral("Font 5"));
    EXPECT_EQ(Box.itemText(0), QStringLiteral("Font 5"));
    EXPECT_EQ(Box.itemText(1), QStringLiteral("Font 11"));
    EXPECT_EQ(Box.RecentCount(), 10);
    // A name that is not installed is shown and remembered, but not listed.
    Box.ShowFont(QStringLiteral("Tahoma"));
    EXPECT_EQ(Box.currentText(), QStringLiteral("Tahoma"));
    // Tahoma takes one of the ten remembered places but has no entry, so nine recent entries
    // remain. The names are now Font 3, 4, 6 to 11, 5 and Tahoma, which is the order checked in
    // the file.
    EXPECT_EQ(Box.RecentCount(), 9);
    EXPECT_EQ(Signals, 0);
  }
  const QByteArray Data = ReadAll(File);
  EXPECT_EQ(Data.count('\n'), 10);
  EXPECT_TRUE(Data.startsWith("Font 3\nFont 4\nFont 6\n")) << Data.constData();
  EXPECT_TRUE(Data.endsWith("Font 11\nFont 5\nTahoma\n")) << Data.constData();
}

} // namespace
