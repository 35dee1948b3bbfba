// Things going wrong, as a person meets them: damaged, empty, locked and read-only databases at
// start, a holiday file that cannot be read.

#include "journey.h"
#include "fixtures.h"
#include "tests/childprocess.h"

#include "calendar/calendarshape.h"
#include "calendar/eventsdatabase.h"
#include "calendar/paperdatabase.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/sdstorage.h"
#include "platform/core/finally.h"
#include "platform/db/sqlitedatabase.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace journeyfixture;

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &Path, const QByteArray &Bytes) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Bytes);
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

// Set in a child that runs a journey's steps as the unprivileged user.
const char UnprivilegedMarker[] = "ORV_JOURNEY_UNPRIVILEGED";
constexpr uid_t Nobody = 65534;

// Root writes through every file mode, so steps that must meet a read-only file run again as the
// unprivileged user 65534 in a child of this test binary with the gtest filter Test, in a
// temporary folder of that user's; its result is checked here. Empty when the child ran, else
// why it could not.
QString RunAsNobody(const QString &Test) {
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (setpriv.isEmpty()) return QStringLiteral("the tests run as root and setpriv is not installed");
  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  QTemporaryDir dir;
  if (!dir.isValid() || ::chown(QFile::encodeName(dir.path()).constData(), Nobody, Nobody) != 0)
    return QStringLiteral("no temporary folder could be given to the user 65534");
  const QStringList as = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), self, QStringLiteral("--gtest_filter=") + Test};
  TChildProcess child;
  child.SetVariable(QString::fromLatin1(UnprivilegedMarker), QStringLiteral("1"));
  child.SetVariable(QStringLiteral("TMPDIR"), dir.path());
  child.SetVariable(QStringLiteral("HOME"), dir.path());
  child.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.RemoveVariable(QStringLiteral("ORV_JOURNEY_SHOTS"));
  child.MergeOutput();
  // First only listed: whether that user may run this binary at all.
  if (!child.Start(setpriv, as + QStringList{QStringLiteral("--gtest_list_tests")}) || !child.WaitForFinished(60000) ||
      child.ExitCode() != 0)
    return QStringLiteral("the user 65534 cannot run %1: %2")
        .arg(self, child.Error() + QString::fromLocal8Bit(child.Output()));
  EXPECT_TRUE(child.Start(setpriv, as)) << child.Error().toStdString();
  EXPECT_TRUE(child.WaitForFinished(280000)) << "the unprivileged run did not end";
  const QString out = QString::fromLocal8Bit(child.Output());
  EXPECT_EQ(child.ExitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
  return {};
}

// From the welcome dialog: Open, the twelve-month template, Calendar Settings applied; then the
// December page chosen by its tab. Its calendar, and the page as the view shows it.
QImage OpenTwelveMonthsAtDecember(TJourney &J, const TdtpCalendarShape **Calendar) {
  QWidget *welcome = J.TopWindow(J.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  if (!welcome) return {};
  ChooseTemplate(J, QStringLiteral("Calendar 12 months.ovp"));
  J.WhenModal(QStringLiteral("Calendar Settings"), [&J](QWidget &d) { J.ClickButton(&d, QStringLiteral("Apply")); });
  J.ClickButton(welcome, J.Lng(QStringLiteral("frmMain/acFileOpen.Hint"), QStringLiteral("Open")));
  if (!J.WaitForModals() || J.PageTabs().size() != 12 || !J.ChooseTab(&J.Main(), J.PageTabs()[11])) {
    ADD_FAILURE() << "the template's December page is not there: " << J.PageTabs().join(QStringLiteral(", ")).toStdString();
    return {};
  }
  J.Settle(400);
  TdtpDocument &doc = J.Main().Document();
  *Calendar = nullptr;
  if (TdtpPage *page = doc.GetCurrentPage())
    for (int i = 0; i < page->GetShapeCount(); ++i)
      if (auto *c = dynamic_cast<const TdtpCalendarShape *>(page->GetShapes(i))) *Calendar = c;
  return J.PageView();
}

} // namespace

// Started with "events.adb" read-only, or with its data folder read-only: the program starts and
// says so, naming the database; the calendars show their holidays as before; the file stays
// as it was.
TEST(Journeys, StartsWithAReadOnlyEventsDatabase) {
  if (geteuid() == 0 && !qEnvironmentVariableIsSet(UnprivilegedMarker)) {
    const QString skip = RunAsNobody(QStringLiteral("Journeys.StartsWithAReadOnlyEventsDatabase"));
    if (!skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
    return;
  }
  TJourney j(QStringLiteral("readonly_events"));
  const QString data = j.HomeFolder() + QStringLiteral("/.local/share/Denvarik/Orvatia/data/");
  const QString events = data + QStringLiteral("events.adb");
  // The first start makes the database; the December page as it shows then.
  j.Start();
  const TdtpCalendarShape *calendar = nullptr;
  const QImage december = OpenTwelveMonthsAtDecember(j, &calendar);
  ASSERT_TRUE(calendar);
  const QDate christmas(calendar->GetYear(), 12, 25);
  ASSERT_TRUE(calendar->FindHoliday(christmas)) << "the shipped holidays show";
  j.Stop();

  const struct {
    const char *Name;
    QString Locked;
    QFileDevice::Permissions Mode;
    QStringList Databases;
  } cases[] = {
      {"a read-only events.adb", events, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
       {events}},
      // Its journal cannot be made, so paper.adb is as read-only.
      {"a read-only data folder", data,
       QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup,
       {events, data + QStringLiteral("paper.adb")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QFileDevice::Permissions old = QFile::permissions(c.Locked);
    ASSERT_TRUE(QFile::setPermissions(c.Locked, c.Mode));
    TFinally restore([&] { QFile::setPermissions(c.Locked, old); });
    {
      QFile probe(c.Locked == events ? events : data + QStringLiteral("probe"));
      ASSERT_FALSE(probe.open(QIODevice::ReadWrite)) << "the file is really read-only";
    }
    const QByteArray before = ReadAll(events);
    for (const QString &database : c.Databases)
      ExpectMessage(j, QStringLiteral("Warning"), {QStringLiteral("\"") + database + QStringLiteral("\""),
                                                   QStringLiteral("cannot be written")});
    j.Start();
    ExpectSoundStart(j);
    const QImage seen = OpenTwelveMonthsAtDecember(j, &calendar);
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(calendar->FindHoliday(QDate(calendar->GetYear(), 12, 25)));
    EXPECT_TRUE(seen == december) << "the December page shows as it did";
    j.Shot(QStringLiteral("december-%1").arg(QLatin1String(c.Name)).replace(QLatin1Char(' '), QLatin1Char('-')));
    j.Stop();
    EXPECT_EQ(ReadAll(events), before);
  }
}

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

// A project with one damaged page: the person is told which page, the page shows as damaged
// and offers nothing to edit, and saving keeps what the file held for it and says so.
TEST(Journeys, AProjectWithADamagedPage) {
  TJourney j(QStringLiteral("damaged_page"));
  const QString project = j.DocumentsFolder() + QStringLiteral("three.ovp");
  WriteProject(project, 3, 2);
  const QByteArray damaged = PageStream(project, 2);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ExpectMessage(j, QStringLiteral("Warning"), {QStringLiteral("three.ovp"), QStringLiteral(": 2.")});
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals());
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.PageCount(), 3);
  EXPECT_FALSE(doc.Modified());
  ASSERT_EQ(j.PageTabs().size(), 3) << j.PageTabs().join(QStringLiteral(", ")).toStdString();
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.PageTabs()[1]));
  j.Settle(300);
  j.Shot(QStringLiteral("damaged-page"));
  EXPECT_EQ(doc.CurrentPageIndex(), 1);
  EXPECT_GT(CountColour(j.PageView(), qRgb(0xB8, 0xB8, 0xB8)), 1000) << "the page shows as damaged";
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.PageTabs()[0]));
  j.Settle(300);
  EXPECT_EQ(CountColour(j.PageView(), qRgb(0xB8, 0xB8, 0xB8)), 0);

  // Saved under a new name: the damaged page's stream goes over unchanged, and the person is
  // told so.
  const QString copy = j.DocumentsFolder() + QStringLiteral("three-copy.ovp");
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { j.TypeFileName(d, copy); });
  ExpectMessage(j, QStringLiteral("Information"), {QStringLiteral("three-copy.ovp"), QStringLiteral("2")});
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(PageStream(copy, 2), damaged);
  EXPECT_EQ(PageStream(copy, 1), PageStream(project, 1));
  EXPECT_EQ(j.Main().Project().FileName, copy);
  j.Stop();
}

// A project cut in half: the person is told it could not be opened, and the editor holds a real
// default page in the paper the settings show.
TEST(Journeys, AProjectCutInHalf) {
  TJourney j(QStringLiteral("cut_project"));
  const QString project = j.DocumentsFolder() + QStringLiteral("cut.ovp");
  WriteProject(project, 3);
  QByteArray bytes = ReadAll(project);
  bytes.truncate(bytes.size() / 2);
  WriteAll(project, bytes);
  ExpectMessage(j, QStringLiteral("Error"), {QStringLiteral("cut.ovp")});
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(500);
  j.Shot(QStringLiteral("after-failed-open"));
  TdtpDocument &doc = j.Main().Document();
  EXPECT_EQ(doc.PageCount(), 1);
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(ReadAll(project), bytes) << "the file stays as it was";
  // The paper of the settings is pressed, and the page has its size.
  QAbstractButton *pressed = nullptr;
  for (int i = 1; i <= 7; ++i)
    if (auto *b = j.Main().findChild<QAbstractButton *>(QStringLiteral("sformat%1").arg(i)); b && b->isChecked()) pressed = b;
  ASSERT_TRUE(pressed) << "no paper format is pressed";
  const QStringList cm = pressed->text().section(QLatin1Char('('), 0, 0).split(QLatin1Char('x'));
  ASSERT_EQ(cm.size(), 2) << pressed->text().toStdString();
  const double a = cm[0].trimmed().toDouble() * 10, b = cm[1].trimmed().toDouble() * 10;
  EXPECT_NEAR(std::max(doc.PageWidth(), doc.PageHeight()), std::max(a, b), 3) << "the labels round to whole centimetres";
  EXPECT_NEAR(std::min(doc.PageWidth(), doc.PageHeight()), std::min(a, b), 3);
  const QImage view = j.PageView();
  EXPECT_EQ(view.pixel(view.width() / 4, view.height() / 3) & 0xFFFFFF, 0xFFFFFFu) << "a white page";
}

// Pictures that are no pictures, a save over a full disk and closing with unsaved changes: each
// is said, and the project and the files on disk stay as they were.
TEST(Journeys, UnreadablePicturesAFullDiskAndUnsavedChanges) {
  TJourney j(QStringLiteral("troubles"));
  const QString folder = j.DocumentsFolder();
  const QString project = folder + QStringLiteral("one.ovp");
  WriteProject(project, 1);
  const QByteArray saved = ReadAll(project);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals());
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.GetShapeCount(), 1);

  // A text file named .jpg, and a JPEG cut short.
  const QString text = folder + QStringLiteral("notes.jpg"), cut = folder + QStringLiteral("cut.jpg");
  WriteAll(text, QByteArrayLiteral("These are notes, not a picture.\n"));
  {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(qRgb(30, 120, 200));
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    picture.save(&jpeg, "JPG", 90);
    WriteAll(cut, jpeg.data().left(600));
  }
  for (const QString &file : {text, cut}) {
    QElapsedTimer clock;
    clock.start();
    j.WhenModal(QStringLiteral("Open"), [&j, file](QWidget &d) { j.TypeFileName(d, file); });
    ExpectMessage(j, QStringLiteral("Error"), {QFileInfo(file).fileName()});
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Image")}));
    ASSERT_TRUE(j.WaitForModals());
    EXPECT_EQ(doc.GetShapeCount(), 1) << file.toStdString();
    EXPECT_FALSE(doc.Modified()) << file.toStdString();
    EXPECT_LT(clock.elapsed(), 15000);
  }

  // The rectangle chosen and deleted: the project has unsaved changes.
  {
    TdtpShape *rect = doc.Shapes(0);
    const TFloatPoint at = rect->ShapeToScreen(TFloatPoint{rect->DocWidth() / 2, rect->DocHeight() / 2});
    auto *view = doc.Control();
    j.Click(view->viewport(), QPoint(int(at.X), int(at.Y)));
    j.PressKey(view->viewport(), Qt::Key_Delete);
  }
  ASSERT_EQ(doc.GetShapeCount(), 0);
  ASSERT_TRUE(doc.Modified());

  // Saved onto a full disk (a small tmpfs when the run has one, else a file-size limit): the
  // save is said to have failed, and neither the file nor a temporary is left there.
  const QString fullDir = qEnvironmentVariable("ORV_FULL_DISK_DIR");
  const QString target = (fullDir.isEmpty() ? folder : fullDir + QLatin1Char('/')) + QStringLiteral("full.ovp");
  rlimit oldLimit{};
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  if (!fullDir.isEmpty()) {
    // Everything but one page of the file system taken, less than the project's thumbnails
    // alone need.
    QFile fill(fullDir + QStringLiteral("/filler"));
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (fill.write(block) == block.size() && fill.flush()) {
    }
    fill.close();
    QFile::resize(fill.fileName(), fill.size() - 4096);
  } else {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = oldLimit;
    limit.rlim_cur = rlim_t(saved.size() / 2);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { j.TypeFileName(d, target); });
  ExpectMessage(j, QStringLiteral("Error"), {QStringLiteral("full.ovp")});
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
  ASSERT_TRUE(j.WaitForModals());
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  if (!fullDir.isEmpty()) QFile::remove(fullDir + QStringLiteral("/filler"));
  EXPECT_TRUE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("full.ovp")).isEmpty());
  EXPECT_EQ(ReadAll(project), saved);
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(j.Main().Project().FileName, project);

  // Closing with unsaved changes asks first: Cancel keeps the editor as it was, No closes it and
  // leaves the file as it was saved.
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &d) {
    EXPECT_TRUE(MessageText(d).contains(QStringLiteral("one.ovp"))) << MessageText(d).toStdString();
    j.ClickButton(&d, QStringLiteral("Cancel"));
  });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Exit")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_TRUE(j.Main().isVisible());
  EXPECT_TRUE(doc.Modified());
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("No")); });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Exit")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_FALSE(j.Main().isVisible());
  EXPECT_EQ(ReadAll(project), saved);
}
