#include "platform/core/replacefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

// At start the program clears its recent files' folders of what killed saves left: only names
// of the exact temporary form whose process has ended go; files of the person and temporaries
// of running processes (this one, init) stay.
TEST(StaleTemporaries, OnlyTheExactFormOfProcessesThatEnded) {
  QTemporaryDir Dir;
  const QString Root = Dir.path() + u'/';
  const QString Own = QString::number(long(::getpid()));
  struct TCase {
    QString Name;
    bool Removed;
  } Cases[] = {
      {QStringLiteral(".calendar.ovp.999999999.saving"), true},
      {QStringLiteral(".never saved.ovp.4194305.saving"), true},
      {QStringLiteral(".Łódź.ovp.999999998.saving"), true},
      {QStringLiteral(".a.999999997.saving"), true},
      {QStringLiteral(".calendar.ovp.1.saving"), false},              // init runs
      {QStringLiteral(".calendar.ovp.") + Own + QStringLiteral(".saving"), false}, // this process
      {QStringLiteral(".999999999.saving"), false},                   // no name
      {QStringLiteral("calendar.ovp.999999999.saving"), false},       // not hidden
      {QStringLiteral(".calendar.ovp.999999999.saving.ovp"), false},
      {QStringLiteral(".calendar.ovp.99x9.saving"), false},
      {QStringLiteral(".calendar.ovp..saving"), false},
      {QStringLiteral(".calendar.ovp.-5.saving"), false},
      {QStringLiteral(".calendar.ovp.999999999.SAVING"), false},
      {QStringLiteral(".calendar.ovp.99999999999999999999999.saving"), false},
      {QStringLiteral("calendar.ovp"), false},
      {QStringLiteral(".calendar.ovp.999999999.saving~"), false},
  };
  for (const TCase &C : Cases) {
    QFile F(Root + C.Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << C.Name.toStdString();
    F.write("left");
  }
  // A folder of that form is no temporary.
  ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral(".folder.ovp.999999999.saving")));
  int Expected = 0;
  for (const TCase &C : Cases) Expected += C.Removed;
  EXPECT_EQ(TReplacingFile::RemoveStaleTemporariesIn(Dir.path()), Expected);
  for (const TCase &C : Cases) EXPECT_NE(QFileInfo::exists(Root + C.Name), C.Removed) << C.Name.toStdString();
  EXPECT_TRUE(QFileInfo(Root + QStringLiteral(".folder.ovp.999999999.saving")).isDir());
  // A folder that cannot be read removes nothing.
  EXPECT_EQ(TReplacingFile::RemoveStaleTemporariesIn(Root + QStringLiteral("missing")), 0);
}
