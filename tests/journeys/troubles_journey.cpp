// Things going wrong, as a person meets them: damaged, empty and locked databases at start, a
// holiday file that cannot be read.

#include "journey.h"

#include "calendar/eventsdatabase.h"
#include "calendar/paperdatabase.h"
#include "engine/document/document.h"
#include "platform/db/sqlitedatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

namespace {

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &Path, const QByteArray &Bytes) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Bytes);
}

// The text of a message box.
QString MessageText(QWidget &Dialog) {
  auto *label = Dialog.findChild<QLabel *>(QStringLiteral("Message"));
  return label ? label->text() : QString();
}

// A message box titled Title whose text holds every one of Words; answered with OK.
void ExpectMessage(TJourney &J, const QString &Title, const QStringList &Words) {
  J.WhenModal(Title, [&J, Words](QWidget &d) {
    const QString text = MessageText(d);
    for (const QString &w : Words) EXPECT_TRUE(text.contains(w)) << text.toStdString() << " lacks " << w.toStdString();
    J.ClickButton(&d, QStringLiteral("OK"));
  });
}

// A start that ends in the editor behind the welcome dialog, as every start does.
void ExpectSoundStart(TJourney &J) {
  ASSERT_TRUE(J.WaitForModals());
  EXPECT_TRUE(J.Running());
  EXPECT_TRUE(J.Main().isVisible());
  EXPECT_TRUE(J.TopWindow(J.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New"))));
  EXPECT_GE(J.Main().Document().PageCount(), 1);
}

// Bytes 0 .. 99 (SQLite's header) kept, every later byte overwritten.
QByteArray Damaged(QByteArray Bytes) {
  for (qsizetype i = 100; i < Bytes.size(); ++i) Bytes[i] = char(0x5A);
  return Bytes;
}

int64_t Holidays(const QString &File) {
  TEventsDatabase events(File, omReadOnly);
  return events.RowCount(etHoliday);
}

} // namespace

// Every start with damaged data ends in the editor, with a message naming the file; what was
// there stays on disk beside the new file.
TEST(Journeys, StartsWithDamagedData) {
  TJourney j(QStringLiteral("damaged_start"));
  j.Start();
  ASSERT_TRUE(j.WaitForModals());
  j.Stop();
  const QString data = j.HomeFolder() + QStringLiteral("/.local/share/Denvarik/Orvatia/data/");
  const QString events = data + QStringLiteral("events.adb"), paper = data + QStringLiteral("paper.adb");
  ASSERT_GT(Holidays(events), 0);
  const QByteArray goodEvents = ReadAll(events);

  // Damaged behind a valid header: moved aside and made anew from the shipped sets.
  const QByteArray damagedEvents = Damaged(goodEvents), damagedPaper = Damaged(ReadAll(paper));
  WriteAll(events, damagedEvents);
  WriteAll(paper, damagedPaper);
  ExpectMessage(j, QStringLiteral("Warning"), {events, QStringLiteral("damaged"), events + QStringLiteral(".damaged1")});
  ExpectMessage(j, QStringLiteral("Warning"), {paper, QStringLiteral("damaged"), paper + QStringLiteral(".damaged1")});
  j.Start();
  ExpectSoundStart(j);
  j.Shot(QStringLiteral("after-damaged-databases"));
  j.Stop();
  EXPECT_EQ(ReadAll(events + QStringLiteral(".damaged1")), damagedEvents);
  EXPECT_EQ(ReadAll(paper + QStringLiteral(".damaged1")), damagedPaper);
  EXPECT_GT(Holidays(events), 0);
  EXPECT_GT(TPaperDatabase(data).Count(), 0) << "the paper formats come back from paper.txt";

  // Empty: not taken for a database without holidays.
  WriteAll(events, QByteArray());
  ExpectMessage(j, QStringLiteral("Warning"), {events, QStringLiteral("empty")});
  j.Start();
  ExpectSoundStart(j);
  j.Stop();
  EXPECT_GT(Holidays(events), 0);

  // Locked by another program for writing: used as it is, and left as it is.
  {
    const QByteArray before = ReadAll(events);
    TSqliteDatabase other(events);
    other.ExecuteSql(QStringLiteral("BEGIN IMMEDIATE"));
    other.ExecuteSql(QStringLiteral("DELETE FROM Holiday"));
    ExpectMessage(j, QStringLiteral("Warning"), {events, QStringLiteral("cannot be written")});
    j.Start();
    ExpectSoundStart(j);
    j.Stop();
    other.ExecuteSql(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(ReadAll(events), before);
  }

  // A holiday file of the data folder that cannot be read, while the database is made anew.
  QFile::remove(events);
  const QString english = data + QStringLiteral("events/English.evn");
  const QByteArray goodSet = ReadAll(english);
  WriteAll(english, QByteArrayLiteral("\x01\x02 not a holiday file \xff"));
  ExpectMessage(j, QStringLiteral("Warning"), {english});
  j.Start();
  ExpectSoundStart(j);
  j.Stop();
  EXPECT_EQ(ReadAll(english), QByteArrayLiteral("\x01\x02 not a holiday file \xff")) << "the user's file stays";
  WriteAll(english, goodSet);
}
