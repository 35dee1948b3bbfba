// Recent files: the ini list and its menu items.

#include "app/program/historyfiles.h"
#include "platform/core/inifile.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs THistoryFiles against a real menu and an ini file in a temporary folder. AddFile puts a
// name at key 1 and pushes the older ones down, and the menu items follow in the same order. The
// tests compare three views of the list: the names from Files, the menu items, and the keys read
// from disk. The files are really created, because FileMustExist keeps missing ones out of the
// menu.
class HistoryFilesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so they are static and outlive this
    // function; the application itself stays until the process ends.
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    Menu.addAction(QStringLiteral("New"));
    Menu.addSeparator();
    History.SetMaxItems(10);
    History.IniKey = QStringLiteral(" ");
    History.IniFile = Dir.filePath(QStringLiteral("history.ini"));
    History.LocalPath = Dir.path() + QLatin1Char('/');
    History.ShowFullPath = false;
    History.FileMustExist = true;
    History.SetParentMenu(&Menu);
    History.SetPosition(2);
  }
  QString MakeFile(const QString &Name) {
    const QString path = Dir.filePath(Name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
  }
  QString Key(int N) const {
    // Opens the file afresh, so it shows what was written, not what History holds.
    return TMemIniFile(History.IniFile).ReadString(QStringLiteral(" "), QString::number(N), QString());
  }
  QTemporaryDir Dir;
  QMenu Menu;
  THistoryFiles History;
};

TEST_F(HistoryFilesTest, AddingMovesToTheTopAndKeepsTheOthersInOrder) {
  const QString a = MakeFile(QStringLiteral("a.ovp")), b = MakeFile(QStringLiteral("b.ovp")),
                c = MakeFile(QStringLiteral("c & d.ovp"));
  for (const QString &f : {c, b, a}) History.AddFile(f);
  EXPECT_EQ(History.Files(), QStringList({a, b, c}));
  History.AddFile(c);
  EXPECT_EQ(History.Files(), QStringList({c, a, b}));
  ASSERT_EQ(History.Items().size(), 3);
  // &1 makes the digit the shortcut key, and the doubled && shows as the one & of the file name.
  EXPECT_EQ(History.Items()[0]->text(), QStringLiteral("&1 c && d.ovp"));
  EXPECT_EQ(Menu.actions().indexOf(History.Items()[0]), 2);
  // Letter case counts on Linux: another name.
  const QString upper = MakeFile(QStringLiteral("A.ovp"));
  History.AddFile(upper);
  EXPECT_EQ(History.Files(), QStringList({upper, c, a, b}));
}

TEST_F(HistoryFilesTest, ABareNameGetsTheLocalPath) {
  MakeFile(QStringLiteral("bare.ovp"));
  History.AddFile(QStringLiteral("bare.ovp"));
  EXPECT_EQ(Key(1), Dir.filePath(QStringLiteral("bare.ovp")));
}

TEST_F(HistoryFilesTest, AnEleventhFileKeepsElevenKeysAndTenItems) {
  QStringList files;
  for (int i = 0; i < 11; ++i) files << MakeFile(QStringLiteral("p%1.ovp").arg(i));
  for (const QString &f : files) History.AddFile(f);
  // p10 came last and has key 1, p0 came first and has key 11: the file holds one more than the
  // ten shown.
  EXPECT_EQ(Key(1), files[10]);
  EXPECT_EQ(Key(11), files[0]);
  EXPECT_EQ(History.Items().size(), 10);
  EXPECT_FALSE(History.Files().contains(files[0]));
}

TEST_F(HistoryFilesTest, ADeletedFileLeavesTheMenuAndTheReserveMovesUp) {
  QStringList files;
  for (int i = 0; i < 11; ++i) files << MakeFile(QStringLiteral("p%1.ovp").arg(i));
  for (const QString &f : files) History.AddFile(f);
  QFile::remove(files[8]); // key 3
  History.RebuildMenu();
  EXPECT_EQ(History.Items().size(), 10);
  EXPECT_FALSE(History.Files().contains(files[8]));
  // p0 moves up from the reserve, key 11, into the ten shown, as p8 left a place free.
  EXPECT_EQ(History.Files().last(), files[0]);
  EXPECT_EQ(Key(3), files[8]) << "the file keeps the entry until the next AddFile";
}

TEST_F(HistoryFilesTest, ClickReportsTheFileAndPositionIsChecked) {
  const QString a = MakeFile(QStringLiteral("a.ovp"));
  QString clicked;
  History.OnClickHistoryItem = [&](THistoryFiles *, QAction *, const QString &Name) { clicked = Name; };
  History.AddFile(a);
  History.Items()[0]->trigger();
  EXPECT_EQ(clicked, a);
  QString error;
  History.OnError = [&](const QString &Message) { error = Message; };
  // The menu has far fewer entries; the refused value is reported and the old position kept.
  History.SetPosition(99);
  EXPECT_EQ(error, QStringLiteral("Position out of range"));
  EXPECT_EQ(History.Position(), 2);
}

} // namespace
