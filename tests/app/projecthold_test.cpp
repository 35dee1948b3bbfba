// Projects held by a running window, as a second window sees them: spellings of one file, the
// own hold, moving and releasing a hold, and a folder where no lock can be written.

#include "app/program/projecthold.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ProjectHoldTest : public ::testing::Test {
protected:
  void SetUp() override {
    QDir().mkpath(Dir.filePath(QStringLiteral("projects/sub")));
    for (const char *name : {"projects/a.ovp", "projects/b.ovp"}) {
      QFile f(Dir.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(A, Dir.filePath(QStringLiteral("link.ovp"))));
  }
  QTemporaryDir Dir;
  const QString Locks = Dir.filePath(QStringLiteral("settings/open/"));
  const QString A = Dir.filePath(QStringLiteral("projects/a.ovp")), B = Dir.filePath(QStringLiteral("projects/b.ovp"));
};

TEST_F(ProjectHoldTest, AnotherWindowSeesTheHeldProjectUnderEverySpelling) {
  TProjectHold first(Locks), second(Locks);
  first.Hold(A);
  EXPECT_EQ(first.Held(), QFileInfo(A).canonicalFilePath());
  EXPECT_FALSE(first.HeldElsewhere(A)) << "the own hold";
  const struct {
    QString Name;
    bool Held;
  } cases[] = {
      {A, true},
      {Dir.filePath(QStringLiteral("projects/sub/../a.ovp")), true},
      {Dir.filePath(QStringLiteral("link.ovp")), true},
      {B, false},
      {Dir.filePath(QStringLiteral("projects/missing.ovp")), false},
      {QString(), false},
  };
  for (const auto &c : cases) EXPECT_EQ(second.HeldElsewhere(c.Name), c.Held) << c.Name.toStdString();
  // Asking leaves no lock of its own behind: the first window still holds, nobody else does.
  EXPECT_TRUE(second.HeldElsewhere(A));
  second.Hold(A);
  EXPECT_TRUE(second.Held().isEmpty()) << "a project held elsewhere is not taken";
  EXPECT_EQ(QDir(Locks).entryList(QDir::Files).size(), 1);
}

TEST_F(ProjectHoldTest, AHoldMovesAndEnds) {
  TProjectHold other(Locks);
  {
    TProjectHold hold(Locks);
    hold.Hold(A);
    hold.Hold(B);
    EXPECT_FALSE(other.HeldElsewhere(A)) << "opening another project releases the first";
    EXPECT_TRUE(other.HeldElsewhere(B));
    hold.Hold(QString());
    EXPECT_FALSE(other.HeldElsewhere(B)) << "an unnamed project holds nothing";
    hold.Hold(A);
    // Another window may take over once this one is gone.
  }
  EXPECT_FALSE(other.HeldElsewhere(A));
  other.Hold(A);
  EXPECT_FALSE(other.Held().isEmpty());
}

TEST_F(ProjectHoldTest, NoLockCanBeWrittenSoNothingIsHeld) {
  // A file where the lock folder should be.
  QFile blocker(Dir.filePath(QStringLiteral("settings")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TProjectHold hold(Locks);
  hold.Hold(A);
  EXPECT_TRUE(hold.Held().isEmpty());
  EXPECT_FALSE(TProjectHold(Locks).HeldElsewhere(A));
}

} // namespace
