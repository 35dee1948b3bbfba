// The main window on the offscreen platform with its dialogs faked: start-up, caption,
// closing with each answer, the single-instance lock, settings and recent files kept between
// runs, languages, progress, the message box, the exception log and the edit tabs' panels.

#include "app/editing/effectpictures.h"
#include "app/program/exceptionhandler.h"
#include "app/window/actionstates.h"
#include "app/window/insertcolumn.h"
#include "app/window/insertpictures.h"
#include "app/editing/imagesettings.h"
#include "app/calendar/calendardata.h"
#include "app/editing/commands.h"
#include "app/editing/editing.h"
#include "app/library/imagelibrary.h"
#include "app/editing/pictures.h"
#include "app/editing/toolbarhost.h"
#include "app/window/mainwindow.h"
#include "library/frmdatabase.h"
#include "app/window/panelhost.h"
#include "app/program/papertext.h"
#include "app/program/progresswindow.h"
#include "app/program/projecthold.h"
#include "calendar/loadsettings.h"
#include "calendar/calendar.h"
#include "calendar/calendarshape.h"
#include "calendar/eventsdatabase.h"
#include "calendar/paperdatabase.h"
#include "calendar/paperformatpanel.h"
#include "effects/coloreffects.h"
#include "effects/effects.h"
#include "effects/gradbuilder.h"
#include "effects/gradienteffect.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/photos/cropservices.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/engine.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/nativexml.h"
#include "engine/document/rsruler.h"
#include "platform/db/sqlitedatabase.h"
#include "platform/core/folders.h"
#include "platform/ui/screencursors.h"
#include "panels/decimalspinedit.h"
#include "library/imagebrowser.h"
#include "panels/freffect.h"
#include "panels/frinlay.h"
#include "panels/frpolygonshape.h"
#include "panels/frshape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QDirIterator>
#include <QMenu>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Sets up the process-wide state the window tests share: one application object, then the engine,
// then the calendar and effect classes, which documents and menus look up by class. It runs once
// for the whole program, not once per test.
class TAppEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Qt keeps references to argc and argv for as long as the application exists, so they are
    // static and outlive this function.
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    new TOrvatiaApplication(argc, argv);
    StartEngine();
    RegisterCalendarClasses();
    RegisterEffects();
  }
  void TearDown() override { StopEngine(); }
};
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

// The effect's stored values as XML text.
QByteArray EffectXmlText(TdtpEffect &Effect) {
  // Going through the XML lets a test compare two effects of any class byte for byte without
  // knowing their fields.
  auto xml = CreateXmlDocument(QStringLiteral("Effect"));
  Effect.SaveToXml(xml->Root());
  return xml->WriteToString();
}

// A scripted user. Message boxes take their answers from the front of Answers and are recorded in
// Messages, the welcome and calendar dialogs are counted, and the Save As name is whatever
// SaveName holds. A test queues its answers before the step that asks.
class TFakeDialogs : public TMainDialogs {
public:
  int MessageDlg(const QString &Text, TMsgDlgType, TMsgDlgButtons, int LanguageIndex) override {
    Messages << Text;
    LastLanguage = LanguageIndex;
    // With no answer queued a box is closed by OK. An unexpected message therefore doesn't block a
    // test, but it still stands in Messages, where the tests check for it.
    if (Answers.empty()) return mrOk;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }
  // The name isn't used up: each Save As gets the same one until the test sets another.
  QString ChooseSaveAsName(QWidget *, const QString &, const QString &, const QString &) override { return SaveName; }
  // The calendar settings dialog runs for real when ApplyCalendar is set and closes by Apply.
  bool ShowCalendarSettings(TfrmLoadSettings &Dialog) override {
    ++CalendarDialogs;
    if (!ApplyCalendar) return false;
    // The click is queued before the dialog opens, because the call below doesn't return until the
    // dialog is closed; the timer fires in the dialog's own event loop. The dialog is the timer's
    // context, so nothing is clicked if it is gone by then.
    QTimer::singleShot(0, &Dialog, [&Dialog] { Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->click(); });
    return TMainDialogs::ShowCalendarSettings(Dialog);
  }
  void ShowWelcome(QDialog &) override { ++Welcomes; }
  int RunModal(QDialog &) override { return 0; }
  int CalendarDialogs = 0;
  int Welcomes = 0;
  bool ApplyCalendar = false;
  std::deque<int> Answers;
  QStringList Messages;
  // Starts at -1 because 0 is a real value, the index of English; -1 means no box has been asked
  // for yet.
  int LastLanguage = -1;
  QString SaveName;
};

// Each test gets its own temporary folder, with the settings and documents folders below it.
// Windows started one after another in the same test share these folders, which is how a second
// run sees what the first one stored.
class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Folders = TProgramFolders::Derive(Dir.filePath(QStringLiteral("appdata")), Dir.filePath(QStringLiteral("docs")),
                                      ProgramFolder());
  }
  // May be called more than once in a test. Dialogs then points at the fake of the newest window;
  // the fake belongs to that window and dies with it.
  std::unique_ptr<TfrmMain> Start() {
    auto dialogs = std::make_unique<TFakeDialogs>();
    Dialogs = dialogs.get();
    auto w = std::make_unique<TfrmMain>(Folders, std::move(dialogs));
    w->Progress()->PauseMs = 0;
    return w;
  }
  // Has to be called before Start, since the window reads its settings while starting. It makes
  // the folder itself, because QFile::open creates no folders. ASSERT_TRUE needs a function that
  // returns void.
  void WriteSettings(const char *Text) {
    QDir().mkpath(Folders.SettingsFolder);
    QFile f(Folders.SettingsFolder + QStringLiteral("Orvatia.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
  }
  QTemporaryDir Dir;
  TProgramFolders Folders;
  TFakeDialogs *Dialogs = nullptr;
};

TEST_F(MainWindowTest, StartsAt300DpiWithAnEmptyCaptionAndItsFolders) {
  // The stored 150 differs from the expected 300 on purpose: it shows that a start doesn't take
  // the render resolution over from the settings.
  WriteSettings("[Render]\nRenderDPI=150\n");
  auto w = Start();
  w->FormShow({});
  EXPECT_FLOAT_EQ(w->Document().RenderDPI(), 300);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Orvatia 2016 []"));
  // The window system is given that title as it is: Qt has no display name to join after it,
  // which would show the program's name twice. Custom messages take the program's title.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
  EXPECT_EQ(CreateLocalizedMessageDialog(QStringLiteral("Text"), TMsgDlgType::mtCustom, mbOK, 0)->windowTitle(),
            QStringLiteral("Orvatia 2016"));
  EXPECT_EQ(w->Document().PageCount(), 1);
  EXPECT_EQ(w->Document().Pages(0)->GetName(), QStringLiteral("Page 1"));
  EXPECT_TRUE(w->isEnabled());
  EXPECT_FALSE(w->SecondInstance);
  EXPECT_TRUE(QFileInfo(Folders.ProjectsFolder).isDir());
  EXPECT_TRUE(QFile::exists(Folders.DataFolder + QStringLiteral("paper.txt")));
  // These are found by object name, so renaming one in the window's code makes the lookup return
  // null. The name is printed with the failure.
  for (const char *name : {"pcEdit", "tsShape", "tsEffect", "tsLayer", "sTabSheet7", "tsUser", "Panel3", "sbMain",
                           "mniFile1", "cbbResampleMethod", "edRenderDPI", "storage1"})
    EXPECT_NE(w->findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(w->PictureQualityDivisor(), 4);
}

TEST_F(MainWindowTest, StartOpensTheCalendarDataAndAppliesThePaperFormat) {
  auto w = Start();
  w->FormShow({});
  for (const char *file : {"data/events.adb", "data/paper.adb", "data/events/English.evn"})
    EXPECT_TRUE(QFile::exists(Folders.SettingsFolder + QString::fromLatin1(file))) << file;
  const TCalendarSettings &calendar = w->Settings.Calendar;
  // A first start has no stored holiday set, so the choice is derived from the system's locale;
  // the expected value is computed the same way and holds on a machine of any language.
  EXPECT_EQ(calendar.HolidaySet, TEventsDatabase::DefaultHolidaySet(QLocale::system()));
  EXPECT_FALSE(calendar.NameDaySet.isEmpty());
  EXPECT_GT(w->Calendar().Events().RowCount(etHoliday), 0);
  // The paper table comes from paper.txt and the paper box lists it.
  const QStringList names = w->Calendar().Paper().Names();
  EXPECT_TRUE(names.contains(QStringLiteral("A4")));
  // The box is looked up inside its tab rather than in the whole window, so a box of the same name
  // elsewhere can't be taken for it.
  auto *paperBox = w->findChild<QWidget *>(QStringLiteral("tsProjectSettings"))->findChild<QComboBox *>(QStringLiteral("sPaperName"));
  ASSERT_NE(paperBox, nullptr);
  EXPECT_EQ(paperBox->count(), names.size());
  // The default photo format, 152.4 x 101.6 mm, is on the page; nothing to save or undo.
  EXPECT_FLOAT_EQ(w->Document().Pages(0)->GetPageWidth(), 152.4f);
  EXPECT_FLOAT_EQ(w->Document().Pages(0)->GetPageHeight(), 101.6f);
  EXPECT_EQ(w->Settings.PaperSizeName, QStringLiteral("sformat2"));
  EXPECT_FALSE(w->Document().Modified());
  // Applying the format changes the page, but it is part of starting. If it counted as an edit,
  // closing an untouched window would ask about saving.
  EXPECT_EQ(w->Document().UndoCount(), 0);
  EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(u'\n').toStdString();

  // The ruler corner cycles centimetres, inches, millimetres and the size captions follow.
  auto *corner = w->findChild<TdtpRsRulerCorner *>(QStringLiteral("RulerCorner"));
  auto *format1 = w->findChild<QToolButton *>(QStringLiteral("sformat1"));
  EXPECT_EQ(format1->text(), QStringLiteral("13 x 9 (cm)"));
  // The format is 127 x 89 mm and the captions are rounded to whole units. In centimetres 12.7 and
  // 8.9 become 13 and 9; in inches 127 / 25.4 is 5 and 89 / 25.4 is about 3.5, shown as 4. The
  // steps begin at inches because centimetres is the starting state.
  const struct {
    const char *Button;
    int Units;
    const char *Caption;
  } steps[] = {{"sRadioButton1", 2, "5\" x 4\""}, {"sRadioButton2", 1, "127 x 89 (mm)"}, {"sRadioButton3", 0, "13 x 9 (cm)"}};
  for (const auto &step : steps) {
    // The handler is called directly, with no mouse event, so it has to be set before the next
    // line can use it.
    ASSERT_TRUE(corner->OnClick);
    corner->OnClick(corner);
    EXPECT_TRUE(w->findChild<QRadioButton *>(QString::fromLatin1(step.Button))->isChecked()) << step.Button;
    EXPECT_EQ(w->Document().RulerUnits(), step.Units);
    EXPECT_EQ(format1->text(), QString::fromUtf8(step.Caption));
  }
}

TEST_F(MainWindowTest, AForeignEventsFileIsSetAsideAndReported) {
  // The foreign file has to be in place before Start, because the window opens its databases while
  // it is being constructed.
  QDir().mkpath(Folders.DataFolder);
  {
    // The inner block closes the file, so its text is on disk before the window reads it.
    QFile f(Folders.DataFolder + QStringLiteral("events.adb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, just some text that is long enough to be a header");
  }
  auto w = Start();
  // The report arrives during construction, without FormShow. Exactly one message is expected: the
  // paper data and the rest of the start have nothing to say.
  ASSERT_EQ(Dialogs->Messages.size(), 1);
  EXPECT_TRUE(Dialogs->Messages[0].contains(QStringLiteral("events.adb")));
  // The foreign file is kept under another name instead of being deleted, and a new database takes
  // its place; the holiday rows checked next come from that new one.
  EXPECT_TRUE(QFile::exists(w->Calendar().Events().SetAsideName()));
  EXPECT_GT(w->Calendar().Events().RowCount(etHoliday), 0);
}

TEST_F(MainWindowTest, LoadingAProjectAppliesItsPaperAndCalendarSettingsAndLeavesNoUndo) {
  const QString name = Dir.filePath(QStringLiteral("calendar.ovp"));
  {
    // The first window only makes the project and is destroyed at the end of the block, so
    // whatever the second window shows was read from the files.
    auto w = Start();
    w->FormShow({});
    TdtpDocument &doc = w->Document();
    // A format other than the one a new window starts with, so that finding it again after loading
    // means something.
    w->Calendar().PaperPanel()->FormatClicked(QStringLiteral("sformat5"));
    // December is set explicitly: if loading gave the calendars one common month, the first grid
    // would lose it.
    auto grid = std::make_unique<TdtpCalendarShape>();
    grid->SetYear(2016);
    grid->SetMonth(12);
    doc.AddShape(std::move(grid));
    // A second page with its own calendar makes this a project of many calendars, the case in
    // which loading must keep each grid's month.
    doc.AddPage();
    doc.AddShape(std::make_unique<TdtpCalendarShape>());
    w->Settings.Calendar.NewRecordYear = 2016;
    ASSERT_TRUE(w->SaveProjectFile(name));
  }
  auto w = Start();
  w->show();
  w->FormShow({});
  // From here the real settings dialog runs and is closed by its Apply button, so the load goes
  // through the step that writes the calendar settings into the grids.
  Dialogs->ApplyCalendar = true;
  w->OpenProjectFile(name);
  // Two calendars in the project, but the dialog is shown once for the whole load.
  EXPECT_EQ(Dialogs->CalendarDialogs, 1);
  TdtpDocument &doc = w->Document();
  ASSERT_EQ(doc.PageCount(), 2);
  EXPECT_EQ(w->Settings.PaperSizeName, QStringLiteral("sformat5"));
  EXPECT_FLOAT_EQ(doc.Pages(0)->GetPageWidth(), 305);
  EXPECT_TRUE(w->Settings.Calendar.ManyCalendars);
  auto *grid = dynamic_cast<TdtpCalendarShape *>(doc.Pages(0)->GetShapes(0));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetMonth(), 12) << "a project of many calendars keeps each month";
  EXPECT_EQ(grid->GetYear(), 2016);
  // The grid holds as many holidays as the database has rows, so the set reached it complete and
  // without duplicates being added by the load.
  EXPECT_EQ(grid->Holidays().Count(), int(w->Calendar().Events().RowCount(etHoliday)));
  EXPECT_GT(grid->Holidays().Count(), 0);
  // Paper, settings and holidays were all applied to the document by now; none of that may look
  // like an edit by the user.
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(doc.UndoCount(), 0);
  // Pages that load again when shown record nothing either.
  doc.SetCurrentPageIndex(1);
  doc.SetCurrentPageIndex(0);
  // Work queued by the page changes has to run before the checks, or a late undo record would go
  // unnoticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(doc.UndoCount(), 0);
  EXPECT_FALSE(doc.Modified());
  EXPECT_TRUE(w->isEnabled());
  // The view fades in and paints plainly again afterwards.
  EXPECT_NE(doc.Control()->graphicsEffect(), nullptr);
  // The fade advances only while events are processed. The limit of 2000 ms turns a fade that
  // never ends into a failed check instead of an endless loop.
  QElapsedTimer fade;
  fade.start();
  while (doc.Control()->graphicsEffect() && fade.elapsed() < 2000) QCoreApplication::processEvents();
  EXPECT_EQ(doc.Control()->graphicsEffect(), nullptr);
  EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(u'\n').toStdString();
}

TEST_F(MainWindowTest, APictureArgumentGivesThePhotoFolders) {
  auto w = Start();
  w->FormShow({Dir.filePath(QStringLiteral("photos/p.jpg"))});
  // The picture's folder is kept in two forms, srphoto without a closing slash and spphoto with
  // one. The file itself is never created here: the folders come from the path alone.
  EXPECT_EQ(w->Settings.srphoto, Dir.filePath(QStringLiteral("photos")));
  EXPECT_EQ(w->Settings.spphoto, Dir.filePath(QStringLiteral("photos/")));
}

TEST_F(MainWindowTest, ClosingAsksAndActsOnEachAnswer) {
  auto w = Start();
  w->show();
  // Only a modified document makes closing ask, so the flag is set before each attempt that needs
  // the question.
  w->Document().SetModified(true);
  Dialogs->Answers = {mrCancel};
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());

  // Yes with a save that fails keeps the window open.
  const QString readOnly = Dir.filePath(QStringLiteral("ro.ovp"));
  { QFile f(readOnly); f.open(QIODevice::WriteOnly); f.write("old"); }
  // Taking away the write permission makes the save fail although the name is valid.
  QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
  Dialogs->SaveName = readOnly;
  // Two boxes are provided for: Yes answers the question about saving, and OK is ready for the
  // message that follows the failed save.
  Dialogs->Answers = {mrYes, mrOk};
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->Document().Modified());
  // A save that fails must also give the window back to the user, not leave it disabled.
  EXPECT_TRUE(w->isEnabled());

  // Yes with a save that works closes.
  const QString name = Dir.filePath(QStringLiteral("yes.ovp"));
  Dialogs->SaveName = name;
  // Assigning replaces the whole queue, so nothing left from the attempt before can answer this
  // question.
  Dialogs->Answers = {mrYes};
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(QFile::exists(name));
  // Closing also writes the settings file, which is what a later start reads.
  EXPECT_TRUE(QFile::exists(Folders.SettingsFolder + QStringLiteral("Orvatia.ini")));

  // No closes without saving.
  auto w2 = Start();
  // Start has already moved Dialogs to the second window's fake, so the name and the answer below
  // go to the right window.
  w2->show();
  w2->Document().SetModified(true);
  // A save would have gone to this name, so the missing file at the end proves that none took
  // place.
  Dialogs->SaveName = Dir.filePath(QStringLiteral("no.ovp"));
  Dialogs->Answers = {mrNo};
  EXPECT_TRUE(w2->close());
  EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("no.ovp"))));
}

TEST_F(MainWindowTest, ASecondLockHolderIsASecondInstance) {
  QDir().mkpath(Folders.SettingsFolder);
  // The same lock file the window tries to take. It must be locked before Start, and tryLock(0)
  // doesn't wait, so a lock that can't be had fails the test at once.
  QLockFile lock(Folders.SettingsFolder + QStringLiteral("Orvatia.lock"));
  ASSERT_TRUE(lock.tryLock(0));
  auto w = Start();
  EXPECT_TRUE(w->SecondInstance);
}

// The open project is held for other windows from the open on; the hold follows Save As, ends
// with New and with closing, and a project opened while another window held it is taken over
// at its next save once that window is gone.
TEST_F(MainWindowTest, TheOpenProjectIsHeldForOtherWindows) {
  const QString a = Dir.filePath(QStringLiteral("a.ovp")), b = Dir.filePath(QStringLiteral("b.ovp"));
  // Plays the other window: it works on the same "open/" folder below the settings folder, which
  // is where windows see each other's holds.
  TProjectHold other(Folders.SettingsFolder + QStringLiteral("open/"));
  auto w = Start();
  w->show();
  Dialogs->SaveName = a;
  ASSERT_TRUE(w->acFileSaveAsExecute());
  EXPECT_TRUE(other.HeldElsewhere(a));
  Dialogs->SaveName = b;
  ASSERT_TRUE(w->acFileSaveAsExecute());
  // Saving under a new name must let go of the old one as well as take the new one; otherwise the
  // first file would stay blocked for other windows.
  EXPECT_FALSE(other.HeldElsewhere(a));
  EXPECT_TRUE(other.HeldElsewhere(b));
  w->acFileNewExecute();
  EXPECT_FALSE(other.HeldElsewhere(b));

  // Now the roles change: the other side holds the project that this window wants to open.
  other.Hold(a);
  {
    // Named on the command line: the start goes on without it, to the welcome dialog.
    auto started = Start();
    // Answers the question about the held project. The argument is then dropped, and the start
    // behaves as it would without one.
    Dialogs->Answers = {mrNo};
    started->FormShow({a});
    EXPECT_EQ(Dialogs->Welcomes, 1);
    EXPECT_TRUE(started->Project().FileName.isEmpty());
    // The second window goes first, and its fake dialogs with it; Dialogs would point at a
    // destroyed object if the next line didn't fetch the fake of the window still open. The cast
    // is valid because Start gives each window a TFakeDialogs.
    started.reset();
    Dialogs = static_cast<TFakeDialogs *>(&w->Dialogs());
  }
  Dialogs->Messages.clear();
  Dialogs->Answers = {mrNo};
  w->OpenProjectFile(a);
  ASSERT_EQ(Dialogs->Messages.size(), 1);
  // The question names the project by its file name in quotes, without the folder.
  EXPECT_TRUE(Dialogs->Messages[0].contains(QStringLiteral("\"a.ovp\""))) << Dialogs->Messages[0].toStdString();
  EXPECT_TRUE(w->Project().FileName.isEmpty()) << "No leaves the document as it was";
  // Yes opens the project although the other side still holds it, so at this point the window has
  // the file open without a hold of its own.
  Dialogs->Answers = {mrYes};
  w->OpenProjectFile(a);
  EXPECT_EQ(w->Project().FileName, a);
  // Once the other side has let go, the next save is the moment at which this window takes the
  // hold. The document is marked as modified first so that there is something to save.
  other.Release();
  w->Document().SetModified(true);
  ASSERT_TRUE(w->acFileSaveExecute());
  EXPECT_TRUE(other.HeldElsewhere(a));
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(other.HeldElsewhere(a));
}

TEST_F(MainWindowTest, SettingsAndRecentFilesAreKeptBetweenRuns) {
  // The full name with its extension. The first run saves to the same path without ".ovp", so the
  // checks below also show that saving adds it.
  const QString name = Dir.filePath(QStringLiteral("docs/Orvatia/first.ovp"));
  {
    auto w = Start();
    // Setting the index from code emits the box's change signal, so the setting changes as it
    // would by hand.
    w->findChild<QComboBox *>(QStringLiteral("cbbResampleMethod"))->setCurrentIndex(2);
    // The Settings tab's box shows the grid as the View menu's item does.
    w->findChild<QCheckBox *>(QStringLiteral("cbShowGrid"))->click();
    EXPECT_EQ(w->Document().HelperMethod(), TdtpHelperMethodType::hmGrid);
    // The check box, the document and the menu action show one state; changing it in one place has
    // to reach the others.
    EXPECT_TRUE(w->Action(QStringLiteral("acHelpersGrid"))->isChecked());
    Dialogs->SaveName = Dir.filePath(QStringLiteral("docs/Orvatia/first"));
    w->Document().SetModified(true);
    ASSERT_TRUE(w->acFileSaveAsExecute());
    // With a project the caption has spaces inside the brackets; without one it is "[]" with
    // nothing between.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Orvatia 2016 [ first.ovp ]"));
    EXPECT_EQ(w->StatusText(2), QStringLiteral(" first.ovp "));
    // The settings and the recent files are stored on closing, so the next start depends on this
    // succeeding.
    EXPECT_TRUE(w->close());
  }
  auto w = Start();
  EXPECT_EQ(w->Settings.ResampleMethod, 2);
  EXPECT_EQ(w->ResampleDivisor(), 2);
  EXPECT_TRUE(w->Settings.ShowGrid);
  EXPECT_TRUE(w->findChild<QCheckBox *>(QStringLiteral("cbShowGrid"))->isChecked());
  EXPECT_EQ(w->Document().HelperMethod(), TdtpHelperMethodType::hmGrid);
  // The list holds the one project saved in the first run, once, with its full name.
  ASSERT_EQ(w->HistoryFiles.Files(), QStringList{name});
  // A new project from a template earlier in the run leaves a recent project its name.
  w->Project().LoadMode = QStringLiteral("nowy");
  // The item is triggered as the menu would do it. The open goes through the same path as for any
  // project, so the name and the caption have to be those of the file.
  w->HistoryFiles.Items()[0]->trigger();
  EXPECT_EQ(w->Project().FileName, name);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Orvatia 2016 [ first.ovp ]"));
  EXPECT_TRUE(Dialogs->Messages.isEmpty());
}

TEST_F(MainWindowTest, NewAndSaveFollowTheAnswers) {
  auto w = Start();
  const QString name = Dir.filePath(QStringLiteral("n.ovp"));
  Dialogs->SaveName = name;
  w->Document().SetModified(true);
  ASSERT_TRUE(w->acFileSaveExecute()) << "no name yet: Save As";
  w->Document().SetModified(true);
  // Cancel on New must change nothing, which is seen from the project still having its name. With
  // No, below, the changes are dropped and the document starts again without a name.
  Dialogs->Answers = {mrCancel};
  w->acFileNewExecute();
  EXPECT_EQ(w->Project().FileName, name);
  Dialogs->Answers = {mrNo};
  w->acFileNewExecute();
  EXPECT_TRUE(w->Project().FileName.isEmpty());
  EXPECT_FALSE(w->Document().Modified());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Orvatia 2016 []"));
  // Save on a read-only project goes to Save As.
  w->OpenProjectFile(name);
  // The permission is taken away after the open, so it is the save, not the load, that finds the
  // file read-only.
  QFile::setPermissions(name, QFileDevice::ReadOwner);
  Dialogs->SaveName = Dir.filePath(QStringLiteral("copy.ovp"));
  // The save succeeds through Save As, and from then on the project carries the new name; the
  // read-only file is left alone.
  ASSERT_TRUE(w->acFileSaveExecute());
  EXPECT_EQ(w->Project().FileName, Dir.filePath(QStringLiteral("copy.ovp")));
}

TEST_F(MainWindowTest, LanguagesChangeCaptionsHelpAndMessageRows) {
  auto w = Start();
  auto *box = w->findChild<QComboBox *>(QStringLiteral("cbLanguage"));
  // The row is found by its text, so the order of the languages in the box doesn't matter.
  // findText gives -1 for a missing language, hence the check.
  const int polish = box->findText(QStringLiteral("Polski"));
  ASSERT_GE(polish, 0);
  // Changing the index from code emits the box's signal, and the whole window is translated before
  // the call returns.
  box->setCurrentIndex(polish);
  EXPECT_EQ(w->findChild<QMenu *>(QStringLiteral("mniFile1"))->title(), QStringLiteral("&Plik"));
  // The Polish help ships: the command shows it, without the mark of an English help.
  EXPECT_TRUE(w->Action(QStringLiteral("acHelpContents"))->isVisible());
  EXPECT_EQ(w->Action(QStringLiteral("acHelpContents"))->text(), QStringLiteral("&Info"));
  EXPECT_TRUE(w->Editing().Commands().HelpFile.endsWith(QStringLiteral("help/pl/index.html")))
      << w->Editing().Commands().HelpFile.toStdString();
  // Message boxes have their own numbering of languages, with English at 0 and Polish at 9, while
  // Language2 keeps the Windows language identifier, 1045 for Polish.
  EXPECT_EQ(w->WarningLanguageIndex(), 9);
  EXPECT_EQ(w->UIFormatSettings.language(), QLocale::Polish);
  EXPECT_EQ(w->Settings.Language2, 1045);
  box->setCurrentIndex(box->findText(QStringLiteral("English")));
  EXPECT_EQ(w->findChild<QMenu *>(QStringLiteral("mniFile1"))->title(), QStringLiteral("&File"));
  EXPECT_TRUE(w->Action(QStringLiteral("acHelpContents"))->isVisible());
  EXPECT_EQ(w->Action(QStringLiteral("acHelpContents"))->text(), QStringLiteral("&Info (english)"));
  // The English help lies directly in the help folder; Polish has a folder of its own below it.
  EXPECT_TRUE(w->Editing().Commands().HelpFile.endsWith(QStringLiteral("help/index.html")));
  EXPECT_EQ(w->WarningLanguageIndex(), 0);
}

TEST_F(MainWindowTest, ProgressShowsByKind) {
  auto w = Start();
  TfrmProgress *p = w->Progress();
  // The arguments after the kind are the fraction done, the total and the current position.
  // Printing never opens the progress window, even halfway through.
  w->DocumentProgress(TdtpProgressType::ptPrint, 0.5f, 10, 5);
  EXPECT_FALSE(p->isVisible());
  // Loading shows the window only between its ends: at 0 it stays hidden, at 0.5 it appears and at
  // 1 it goes away, so a load that reports just its start and end shows nothing.
  w->DocumentProgress(TdtpProgressType::ptLoad, 0, 10, 0);
  EXPECT_FALSE(p->isVisible());
  w->DocumentProgress(TdtpProgressType::ptLoad, 0.5f, 10, 5);
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(p->Label()->text(), QStringLiteral("Loading"));
  w->DocumentProgress(TdtpProgressType::ptLoad, 1, 10, 10);
  EXPECT_FALSE(p->isVisible());
  // The wizard reports in the status bar instead: 0.25 with 3 of 12 gives "3 of 12 (25%)". At 1
  // the text changes to another form, and the progress window stays closed throughout.
  w->DocumentProgress(TdtpProgressType::ptWizard, 0.25f, 12, 3);
  EXPECT_EQ(w->StatusText(1), QStringLiteral("Creating : 3 of 12 (25%)..."));
  w->DocumentProgress(TdtpProgressType::ptWizard, 1, 12, 12);
  EXPECT_EQ(w->StatusText(1), QStringLiteral("Creating Page 12 / 12 (100%)..."));
  EXPECT_FALSE(p->isVisible());
}

TEST(MessageBoxTest, DefaultAndEscapeButtonsPerSet) {
  struct TCase {
    TMsgDlgButtons Buttons;
    const char *Default;
    int Escape;
  };
  // The Escape column follows an order: Cancel if the set has it, else No, else OK. The default is
  // the first of the affirmative buttons, named by its object name and not by its translated text.
  const TCase cases[] = {{mbYes | mbNo | mbCancel, "Yes", mrCancel},
                         {mbYes | mbNo, "Yes", mrNo},
                         {mbOK, "OK", mrOk},
                         {mbOK | mbCancel, "OK", mrCancel},
                         {mbRetry | mbCancel, "Retry", mrCancel}};
  for (const TCase &c : cases) {
    std::unique_ptr<QDialog> d = CreateLocalizedMessageDialog(QStringLiteral("Text"), TMsgDlgType::mtWarning, c.Buttons, 0);
    d->show();
    // The default button is found by its flag, not by focus, which an offscreen window may not
    // have.
    QPushButton *def = nullptr;
    for (QPushButton *b : d->findChildren<QPushButton *>())
      if (b->isDefault()) def = b;
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->objectName(), QString::fromLatin1(c.Default));
    // Sent straight to the dialog, so the result doesn't depend on which button has the focus.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(d.get(), &esc);
    EXPECT_EQ(d->result(), c.Escape) << c.Default;
  }
  std::unique_ptr<QDialog> d = CreateLocalizedMessageDialog(QStringLiteral("Text"), TMsgDlgType::mtWarning, mbYes | mbNo, 9);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Ostrzeżenie"));
  EXPECT_EQ(d->findChild<QPushButton *>(QStringLiteral("Yes"))->text(), QStringLiteral("Tak"));
  d->show();
  // The set has no Cancel, and Escape answers No for it, yet closing by the title bar still gives
  // mrCancel. Code that asks a Yes or No question has to expect this third answer.
  d->close();
  EXPECT_EQ(d->result(), mrCancel) << "the title bar's close";
  // There is no language 77, so the box falls back to the English texts.
  d = CreateLocalizedMessageDialog(QStringLiteral("<b>x</b>"), TMsgDlgType::mtError, mbOK, 77);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Error"));
  // The text is shown as written: "<b>x</b>" keeps its tags, so a file name or an error text with
  // such characters is not turned into formatting.
  EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Message"))->textFormat(), Qt::PlainText);
}

TEST(ExceptionLogTest, AThrowingTimerSlotIsLogged) {
  auto *app = dynamic_cast<TOrvatiaApplication *>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // Declared before the callback and the target, and installed on the application only while this
  // test runs.
  TExceptionHandler handler;
  QStringList shown;
  // Replaces the box that would show an error, and records which messages would have reached the
  // user.
  handler.ShowError = [&](const QString &Text) { shown << Text; };
  app->SetExceptionHandler(&handler);
  // The target is the timers' context object; its object name is what the log gives after "From:".
  QObject target;
  target.setObjectName(QStringLiteral("frmTarget"));
  QTimer::singleShot(0, &target, [] { throw EInvalidOperation(QStringLiteral("boom")); });
  QTimer::singleShot(0, &target, [] { throw EInvalidOperation(QStringLiteral("save file error !!!")); });
  QTimer::singleShot(0, &target, [] { throw ESqliteError(QStringLiteral("Database error: locked"), 5); });
  // The three timers are due at once, but each ends in an exception, so several rounds of event
  // processing are made to let all of them run.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  // The handler is a local object, so the application has to let go of it before the test returns.
  app->SetExceptionHandler(nullptr);
  ASSERT_EQ(handler.Log().size(), 9);
  EXPECT_EQ(handler.Log()[0], QStringLiteral(" "));
  // A window of Qt's classes is named by its form name.
  EXPECT_TRUE(handler.Log()[1].startsWith(QStringLiteral("TExceptionHandler->From:frmTarget->"))) << handler.Log()[1].toStdString();
  EXPECT_TRUE(handler.Log()[1].contains(QStringLiteral("-> with message:boom->Date:")));
  EXPECT_TRUE(handler.Log()[1].contains(QStringLiteral("->ComputerName:")));
  // An exception with an error code gets the form that writes it.
  EXPECT_TRUE(handler.Log()[7].contains(QStringLiteral("-> with message:Database error: locked->Errorcode:5-> Date:")))
      << handler.Log()[7].toStdString();
  // All three exceptions are logged, but only the message about saving is shown to the user.
  EXPECT_EQ(shown, QStringList{QStringLiteral("save file error !!!")});
}

TEST(PaperTextTest, ReadsTheLinesThatHoldAFormat) {
  // Seven lines go in and three come out. The heading and "Bad" have no number where the width
  // stands, "broken line" has no fields, and "NoUnit" has an empty unit. "Letter" keeps its row:
  // spaces around the fields are dropped and the decimal comma in "8,5" is read as 8.5.
  const std::vector<TPaperRow> rows = ReadPaperText(
      "Paper;Width;Height;Units\nA4;210;297;mm\n  Letter ; 8,5 ; 11 ; inch \nbroken line\nNoUnit;1;2;\n"
      "Bad;x;2;mm\nSquare;300;300;pixels\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Paper, QStringLiteral("A4"));
  EXPECT_EQ(rows[0].Height, 297);
  EXPECT_EQ(rows[1].Paper, QStringLiteral("Letter"));
  EXPECT_DOUBLE_EQ(rows[1].Width, 8.5);
  EXPECT_EQ(rows[1].Units, QStringLiteral("inch"));
  // The unit's text is passed on unchecked: "pixels" is kept as it stands.
  EXPECT_EQ(rows[2].Units, QStringLiteral("pixels"));
  // The paper file the program ships must give at least one row by the same rules, as the paper
  // table is built from it.
  EXPECT_FALSE(ReadPaperTextFile(ProgramFolder() + QStringLiteral("paper.txt")).empty());
}

} // namespace

namespace {

// The print and export entries of the File and Tools menus and the save pop-up, in their order.
TEST_F(MainWindowTest, TheFileMenuAndTheSavePopUpCarryPrintingAndTheExports) {
  auto w = Start();
  // Describes a menu as a list of names: "-" for a separator, the menu's own object name for a
  // submenu, and otherwise the action's name. Comparing whole lists checks the order as well as
  // the presence of the entries.
  auto names = [](QMenu *Menu) {
    QStringList out;
    for (QAction *a : Menu->actions())
      out << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    return out;
  };
  QMenu *file = w->findChild<QMenu *>(QStringLiteral("mniFile1"));
  ASSERT_TRUE(file);
  const QStringList entries = names(file);
  // The entries are compared from the preview on, so commands placed above it can change without
  // touching this check. indexOf gives -1 when it is missing, which would make mid start in the
  // wrong place.
  const qsizetype preview = entries.indexOf(QStringLiteral("acPrintPreview"));
  ASSERT_GE(preview, 0);
  EXPECT_EQ(entries.mid(preview, 4), QStringList({QStringLiteral("acPrintPreview"), QStringLiteral("acPrintPage"), QStringLiteral("mniExportasImage2"), QStringLiteral("-")}));
  EXPECT_LT(preview, entries.indexOf(QStringLiteral("acExit")));
  EXPECT_EQ(names(w->findChild<QMenu *>(QStringLiteral("mniExportasImage2"))),
            QStringList({QStringLiteral("mniN300DPI"), QStringLiteral("mniN600DPI"), QStringLiteral("mniN1200DPI"), QStringLiteral("CmykExport1")}));
  // The Tools menu holds the same exports and the transparent ones.
  QMenu *tools = w->findChild<QMenu *>(QStringLiteral("mniTools1"));
  ASSERT_TRUE(tools);
  // Only the last three entries are compared: the exports close the menu, after a separator of
  // their own.
  EXPECT_EQ(names(tools).mid(names(tools).size() - 3),
            QStringList({QStringLiteral("-"), QStringLiteral("mniExportasImage"), QStringLiteral("mniExportasPNGtransparent")}));
  // Both menus are compared with each other, so an export added to one has to be added to the
  // other.
  EXPECT_EQ(names(w->findChild<QMenu *>(QStringLiteral("mniExportasImage"))),
            names(w->findChild<QMenu *>(QStringLiteral("mniExportasImage2"))));
  EXPECT_EQ(names(w->findChild<QMenu *>(QStringLiteral("mniExportasPNGtransparent"))),
            QStringList({QStringLiteral("mniN300DPi3"), QStringLiteral("mniN600DPI3")}));
  QStringList popup;
  for (QAction *a : w->findChild<QMenu *>(QStringLiteral("pmSaveAs"))->actions())
    popup << a->text();
  EXPECT_EQ(popup, QStringList({QStringLiteral("Save to Web (jpeg)"), QStringLiteral("300 DPI"), QStringLiteral("600 DPI"), QStringLiteral("CMYK")}));
}

// The index build names each tab as the browser does, in the interface's language (English here:
// a clip-art folder is "Cliparts", not the Polish "Kliparty").
TEST_F(MainWindowTest, TheIndexBuildNamesTheTabsInTheInterfacesLanguage) {
  auto w = Start();
  w->FormShow({});
  QAction *build = w->findChild<QAction *>(QStringLiteral("mniBuildIndex"));
  ASSERT_NE(build, nullptr);
  // The build starts here but goes on while events are processed, so the trigger returns before it
  // is done.
  build->trigger();
  TfrmDatabase &dialog = w->Library().DatabaseDialog();
  // The loop below keeps the events running until the build stops, for 20 seconds at most; the
  // check after it tells a finished build from one that ran out of time.
  QElapsedTimer clock;
  clock.start();
  while (dialog.Running() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(dialog.Running());
  // The last root indexed is the program's clip-art folder.
  EXPECT_TRUE(dialog.StepText().endsWith(QStringLiteral(": Cliparts"))) << dialog.StepText().toStdString();
}

// The full-window browser hides the editor, swaps the menus and gives everything back when it
// closes.
TEST_F(MainWindowTest, TheFullWindowBrowserReplacesTheEditorUntilItCloses) {
  auto w = Start();
  w->FormShow({});
  // Given a fixed size so that the heights compared below don't depend on the default size of the
  // window.
  w->resize(1280, 900);
  w->show();
  TImageBrowser &b = w->Library().Browser();
  QWidget *panel3 = w->findChild<QWidget *>(QStringLiteral("Panel3"));
  QMenu *file = w->findChild<QMenu *>(QStringLiteral("mniFile1"));
  QMenu *browserMenu = w->findChild<QMenu *>(QStringLiteral("mmBrowser"));
  // One check for the three lookups, because each pointer is used without a further test from here
  // on.
  ASSERT_TRUE(panel3 && file && browserMenu);
  EXPECT_EQ(panel3->maximumHeight(), 182);

  // The state before the browser opens is remembered; closing has to bring back this state and not
  // simply enable the action.
  const bool printing = w->findChild<QAction *>(QStringLiteral("acPrintPreview"))->isEnabled();
  b.showbrowser1->click();
  // The layout states seen here: 82 and 81 both fill the window, and 47 is the usual panel below
  // the editor.
  EXPECT_EQ(b.LayoutState(), 82);
  // isHidden asks for the widget's own flag, so it tells a panel hidden on purpose from one that
  // is merely inside something invisible.
  for (const char *name : {"pnlLeft", "pnlMain", "sTabPages1"})
    EXPECT_TRUE(w->findChild<QWidget *>(QLatin1String(name))->isHidden()) << name;
  // A menu is shown in or taken out of the menu bar through its menuAction, which is why that is
  // asked and not the menu itself.
  EXPECT_FALSE(file->menuAction()->isVisible());
  EXPECT_TRUE(browserMenu->menuAction()->isVisible());
  EXPECT_FALSE(w->findChild<QAction *>(QStringLiteral("acPrintPreview"))->isEnabled());
  EXPECT_GT(panel3->maximumHeight(), 182);
  EXPECT_TRUE(b.showbrowser1->isHidden());
  // The toggle switches between the two full-window states and must not bring the editor back.
  b.ToggleLayout();
  EXPECT_EQ(b.LayoutState(), 81);
  EXPECT_TRUE(w->findChild<QWidget *>(QStringLiteral("pnlMain"))->isHidden()) << "81 is still the full window";

  w->findChild<QAction *>(QStringLiteral("Exit1"))->trigger();
  // Closing returns to 47 although the browser was last in 81, and the panels, menus, print action
  // and panel height all follow.
  EXPECT_EQ(b.LayoutState(), 47);
  for (const char *name : {"pnlLeft", "pnlMain", "sTabPages1"})
    EXPECT_FALSE(w->findChild<QWidget *>(QLatin1String(name))->isHidden()) << name;
  EXPECT_TRUE(file->menuAction()->isVisible());
  EXPECT_FALSE(browserMenu->menuAction()->isVisible());
  EXPECT_EQ(w->findChild<QAction *>(QStringLiteral("acPrintPreview"))->isEnabled(), printing);
  EXPECT_EQ(panel3->maximumHeight(), 182);
}

TEST_F(MainWindowTest, EveryShortcutHasOneOwnerAndEditActionsFollowTheDocument) {
  auto w = Start();
  // Maps each key sequence to the action that claimed it first. When two enabled actions share a
  // sequence, Qt finds it ambiguous and triggers neither, so a duplicate would silently disable
  // both. The failure names the two actions.
  QHash<QString, QString> owner;
  for (QAction *a : w->findChildren<QAction *>())
    for (const QKeySequence &k : a->shortcuts()) {
      const QString key = k.toString();
      EXPECT_FALSE(owner.contains(key)) << key.toStdString() << " of " << a->objectName().toStdString() << " and "
                                        << owner.value(key).toStdString();
      owner.insert(key, a->objectName());
    }
  for (const char *name : {"acUndo", "acMoveToBg", "acAlignCtr", "acZoomWidth", "acHotZoneNever", "mniLockShape1"})
    EXPECT_TRUE(w->Action(QString::fromLatin1(name))) << name;
  // The states are computed on request here. A new document has nothing to undo and nothing
  // selected, which is what disables the two actions.
  w->UpdateActionStates();
  EXPECT_FALSE(w->Action(QStringLiteral("acUndo"))->isEnabled());
  EXPECT_FALSE(w->Action(QStringLiteral("acCopy"))->isEnabled());
  EXPECT_TRUE(w->Action(QStringLiteral("acHotZoneNever"))->isChecked());
}

} // namespace

namespace {

TEST_F(MainWindowTest, LayoutByWindowSizeAndTheBackgroundKeepsItsKeys) {
  // Both measures have to be large enough: 1024 x 768 passes, 1020 fails on the width alone, and
  // 750 fails on the height although the window is 1280 wide.
  EXPECT_TRUE(UsesLargeLayout(1024, 768));
  EXPECT_FALSE(UsesLargeLayout(1020, 768));
  EXPECT_FALSE(UsesLargeLayout(1280, 750));
  auto w = Start();
  w->resize(1024, 768);
  // Called by hand because Qt holds back the resize event of a window that hasn't been shown.
  w->Editing().FormResize();
  EXPECT_TRUE(w->Editing().LargeLayout());
  EXPECT_TRUE(w->Editing().PopupEdit()->actions().contains(w->Action(QStringLiteral("acSaveShapeToFile"))));
  // Ctrl+C on a selected background is taken as a plain key, so acCopy never runs.
  TdtpDocument &doc = w->Document();
  auto r = std::make_unique<TdtpRectangleShape>();
  r->SetName(QStringLiteral("BackGr"));
  // The document takes the shape over in the next line, so a plain pointer is kept for the steps
  // that follow.
  TdtpShape *bg = r.get();
  doc.AddShape(std::move(r));
  bg->SetSelected(true);
  doc.SetFocusedShape(bg);
  // The same shape is tried under both names, so the name "BackGr" alone makes the difference.
  for (bool background : {true, false}) {
    bg->SetName(background ? QStringLiteral("BackGr") : QStringLiteral("Rectangle"));
    // Qt sends ShortcutOverride before it looks for a matching shortcut. A widget that accepts it
    // gets the key as an ordinary key press, and the shortcut's action doesn't run.
    QKeyEvent e(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
    // A new key event counts as accepted, so it is reset first; otherwise the check would pass
    // without the view doing anything.
    e.ignore();
    QCoreApplication::sendEvent(doc.Control(), &e);
    EXPECT_EQ(e.isAccepted(), background);
  }
}

} // namespace

namespace {

// The Shape and Effect tabs show the focused shape's panels from the registered factory, and a
// change through the shape panel is one undo step.
TEST_F(MainWindowTest, SelectingAShapeShowsItsPanelsInTheEditTabs) {
  auto w = Start();
  TdtpDocument &doc = w->Document();
  QTabWidget *tabs = w->EditPages();
  QWidget *shapeTab = tabs->findChild<QWidget *>(QStringLiteral("tsShape"));
  QWidget *effectTab = tabs->findChild<QWidget *>(QStringLiteral("tsEffect"));
  // One row for each kind of shape. ShapePanel says whether the Shape tab must show a TfrShape for
  // it; with false the test expects none and goes on to the next shape.
  struct Case {
    const char *Name;
    std::function<std::unique_ptr<TdtpShape>()> Make;
    bool ShapePanel;
  };
  const std::vector<Case> cases = {
      {"rectangle", [] { return std::make_unique<TdtpRectangleShape>(); }, true},
      {"effect shape", [] { return std::make_unique<TdtpEffectShape>(); }, true},
  };
  TdtpShape *previous = nullptr;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    auto made = c.Make();
    made->SetBounds(10, 10, 40, 30);
    TdtpShape *shape = made.get();
    doc.AddShape(std::move(made));
    // The shape of the previous round is deselected first, so that one shape alone is selected and
    // the panels are bound to it.
    if (previous) previous->SetSelected(false);
    shape->SetSelected(true);
    previous = shape;
    // Selecting is enough to give the shape the focus; the panels follow the focused shape.
    ASSERT_EQ(doc.GetFocusedShape(), shape);

    TEditPanelHost &host = w->Editing().PanelHost();
    TfrBase *effects = host.EffectPanel();
    ASSERT_NE(dynamic_cast<TfrEffect *>(effects), nullptr);
    EXPECT_EQ(effects->parentWidget(), effectTab);
    EXPECT_EQ(effects->GetShapes(0), shape);
    auto *panel = dynamic_cast<TfrShape *>(host.ShapePanel());
    ASSERT_EQ(panel != nullptr, c.ShapePanel);
    if (!panel) continue;
    EXPECT_EQ(panel->parentWidget(), shapeTab);
    ASSERT_EQ(panel->ShapeCount(), 1);
    EXPECT_EQ(panel->GetShapes(0), shape);

    // Adding the shape has left its own undo records. They are cleared so that the count of 1
    // below belongs to the edit alone.
    doc.ClearUndo();
    // The value is in the units on display, the shape's position in document units;
    // DisplayUnitFactor leads from one to the other. The undo returns to the 10 given to
    // SetBounds.
    panel->edleft->setValue(12.5);
    EXPECT_NEAR(shape->DocLeft(), 12.5 * w->DisplayUnitFactor, 1e-3);
    EXPECT_EQ(doc.UndoCount(), 1);
    ASSERT_TRUE(doc.Undo());
    EXPECT_FLOAT_EQ(shape->DocLeft(), 10.0f);
  }
}

TEST_F(MainWindowTest, TheEffectsMenuAddsOrFindsAnEffectAndShowsItOnTheEffectTab) {
  auto w = Start();
  TdtpDocument &doc = w->Document();
  auto *menu = w->findChild<QMenu *>(QStringLiteral("Efekty"));
  ASSERT_NE(menu, nullptr);
  // The menu is filled in the order of this list, so an index in the list is also the index of the
  // menu item.
  QStringList listed;
  GetEffectClassNames(&listed);
  ASSERT_EQ(menu->actions().size(), listed.size());
  const int shadow = int(listed.indexOf(QStringLiteral("TdtpShadowEffect")));
  ASSERT_GE(shadow, 0);
  QAction *item = menu->actions()[shadow];
  // The item's object name is the effect's class name, which stays the same in every language;
  // only its text is translated.
  EXPECT_EQ(item->objectName(), QStringLiteral("TdtpShadowEffect"));
  EXPECT_EQ(item->text(), QStringLiteral("Shadow"));
  EXPECT_EQ(menu->title(), QStringLiteral("Effect"));
  // The picture commands sit in the edit pop-up and the Tools menu.
  for (const char *name : {"acSwapImage", "acLoadFromFile"})
    EXPECT_TRUE(w->Editing().PopupEdit()->actions().contains(w->Action(QString::fromLatin1(name)))) << name;
  auto *tools = w->findChild<QMenu *>(QStringLiteral("mniTools1"));
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(tools->actions().contains(w->Action(QStringLiteral("acToolHistogram"))));

  TdtpShape *shapes[2];
  // The loop variable is a reference to the array's pointer, so each round fills one element while
  // the document owns the shape.
  for (TdtpShape *&s : shapes) {
    auto made = std::make_unique<TdtpEffectShape>();
    made->SetBounds(10, 10, 40, 30);
    s = made.get();
    doc.AddShape(std::move(made));
  }
  shapes[0]->SetSelected(true);
  shapes[1]->SetSelected(true);
  // An effect goes to one shape only, so the item is disabled while two are selected and comes
  // back when one is left.
  EXPECT_FALSE(item->isEnabled()) << "two shapes selected";
  shapes[1]->SetSelected(false);
  doc.SetFocusedShape(shapes[0]);
  EXPECT_TRUE(item->isEnabled());
  // Triggered twice on purpose: the first call adds the effect, the second finds it there and only
  // selects it, so the count stays at 1.
  item->trigger();
  item->trigger();
  auto *effectShape = static_cast<TdtpEffectShape *>(shapes[0]);
  ASSERT_EQ(effectShape->EffectCount(), 1);
  EXPECT_EQ(w->EditPages()->currentWidget()->objectName(), QStringLiteral("tsEffect"));
  auto *panel = dynamic_cast<TfrEffect *>(w->Editing().PanelHost().EffectPanel());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->SelectedEffect(), effectShape->Effects(0));

  // The floating toolbar's box: item 0 is the tab's caption and does nothing.
  QComboBox box;
  w->Pictures().BuildEffectMenu(true, false, true, false, &box);
  // The box has one entry more than the list, for the caption at 0, so the effect at index i of
  // the list is entry i + 1 of the box.
  ASSERT_EQ(box.count(), listed.size() + 1);
  EXPECT_EQ(box.itemText(0), QStringLiteral("Effect"));
  // The box still stands on its caption, so nothing may be added.
  w->Pictures().EffectBoxChosen(box);
  EXPECT_EQ(effectShape->EffectCount(), 1);
  const int blur = int(listed.indexOf(QStringLiteral("TdtpBlurEffect")));
  box.setCurrentIndex(blur + 1);
  w->Pictures().EffectBoxChosen(box);
  // After a choice the box returns to its caption, ready for the same effect to be chosen again.
  EXPECT_EQ(box.currentIndex(), 0);
  ASSERT_EQ(effectShape->EffectCount(), 2);
  EXPECT_EQ(effectShape->Effects(1)->ClassName(), QStringLiteral("TdtpBlurEffect"));
  EXPECT_EQ(panel->SelectedEffect(), effectShape->Effects(1));

  // The menu takes the Effect tab's caption in the new language.
  auto *languages = w->findChild<QComboBox *>(QStringLiteral("cbLanguage"));
  // The texts change in the existing menu and actions, so the pointers taken earlier stay good for
  // the checks.
  languages->setCurrentIndex(languages->findText(QStringLiteral("Polski")));
  EXPECT_EQ(menu->title(), QStringLiteral("Efekt"));
  EXPECT_EQ(w->Action(QStringLiteral("acSelectEffects"))->text(), QStringLiteral("Efekt"));
  EXPECT_EQ(item->text(), QStringLiteral("Cień"));
  languages->setCurrentIndex(languages->findText(QStringLiteral("English")));
  EXPECT_EQ(item->text(), QStringLiteral("Shadow"));
}

// Each named effect's item carries its own 20 x 20 picture through a language change; the
// floating picture toolbar's box is filled from the menu when it first shows and chooses as the
// menu does, in one undo step and before a trailing soft-proofing effect.
TEST_F(MainWindowTest, EffectItemsHavePicturesAndTheToolbarBoxChoosesLikeTheMenu) {
  auto w = Start();
  TdtpDocument &doc = w->Document();
  QMenu *menu = w->Pictures().EffectsMenu();
  ASSERT_NE(menu, nullptr);
  // Collects the pictures seen so far, so that two effects given the same picture are found.
  QList<QImage> pictures;
  for (QAction *a : menu->actions()) {
    // Not every effect has a picture. Those without one must have no icon at all, and those with
    // one must show it.
    const bool pictured = !EffectMenuPicture(a->objectName()).isNull();
    ASSERT_EQ(!a->icon().isNull(), pictured) << a->objectName().toStdString();
    if (!pictured) continue;
    const QImage picture = a->icon().pixmap(EffectPictureSize, EffectPictureSize).toImage();
    EXPECT_EQ(picture.size(), QSize(EffectPictureSize, EffectPictureSize));
    EXPECT_FALSE(pictures.contains(picture)) << a->objectName().toStdString();
    pictures << picture;
  }
  EXPECT_EQ(pictures.size(), 15);
  // The picture is opaque, with its background drawn in.
  EXPECT_FALSE(EffectMenuPicture(QStringLiteral("TdtpShadowEffect")).hasAlphaChannel());

  auto made = std::make_unique<TdtpEffectShape>();
  made->SetBounds(10, 10, 40, 30);
  TdtpEffectShape *shape = made.get();
  doc.AddShape(std::move(made));
  // A second shape that stays unselected, so the choice has to go to the focused shape and not to
  // the one added last.
  doc.AddShape(std::make_unique<TdtpEffectShape>());
  // The soft-proofing effect is there before any choice is made; a new effect has to go in front
  // of it, because it belongs at the end.
  shape->AddEffectByClass(&TdtpCMYKEffect::StaticClass(), true);
  shape->SetSelected(true);
  doc.SetFocusedShape(shape);
  doc.ClearUndo();

  // Focusing the shape filled the box; showing it again shows the first entry.
  TMainToolbars &toolbars = w->Editing().Toolbars();
  QComboBox *box = toolbars.ImageSettings().EffectList();
  ASSERT_EQ(box->count(), menu->actions().size() + 1);
  // Moved off the first entry so that the return to 0 can be seen, while the unchanged count shows
  // that preparing the box again doesn't add the entries twice.
  box->setCurrentIndex(3);
  toolbars.PrepareEffects();
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(box->count(), menu->actions().size() + 1);
  const int shadow = int(menu->actions().indexOf(w->findChild<QAction *>(QStringLiteral("TdtpShadowEffect"))));
  ASSERT_GE(shadow, 0);
  EXPECT_EQ(box->itemText(shadow + 1), QStringLiteral("Shadow"));
  EXPECT_FALSE(box->itemIcon(shadow + 1).isNull());

  // Sets the entry and then emits activated by hand, because Qt emits that signal for a choice by
  // the user and not for setCurrentIndex.
  auto choose = [&](int Index) {
    box->setCurrentIndex(Index);
    emit box->activated(Index);
  };
  choose(0); // the caption entry does nothing
  EXPECT_EQ(shape->EffectCount(), 1);
  EXPECT_EQ(doc.UndoCount(), 0);
  choose(shadow + 1);
  EXPECT_EQ(box->currentIndex(), 0);
  ASSERT_EQ(shape->EffectCount(), 2);
  // The shadow stands at 0 and the soft-proofing effect has moved from 0 to 1.
  EXPECT_EQ(shape->Effects(0)->ClassName(), QStringLiteral("TdtpShadowEffect"));
  EXPECT_EQ(shape->Effects(1)->ClassName(), QStringLiteral("TdtpCMYKEffect"));
  EXPECT_EQ(w->EditPages()->currentWidget()->objectName(), QStringLiteral("tsEffect"));
  // Adding the effect and placing it in front are one step for the user, so a single Undo below
  // removes the shadow and leaves the soft-proofing effect alone.
  EXPECT_EQ(doc.UndoCount(), 1);
  choose(shadow + 1); // found, not added again
  EXPECT_EQ(shape->EffectCount(), 2);
  ASSERT_TRUE(doc.Undo());
  ASSERT_EQ(shape->EffectCount(), 1);
  EXPECT_EQ(shape->Effects(0)->ClassName(), QStringLiteral("TdtpCMYKEffect"));

  // The box and the items follow the language; the pictures stay.
  auto *languages = w->findChild<QComboBox *>(QStringLiteral("cbLanguage"));
  languages->setCurrentIndex(languages->findText(QStringLiteral("Polski")));
  // The caption and the entries are translated in place: the shadow is still at shadow + 1.
  EXPECT_EQ(box->itemText(0), QStringLiteral("Efekt"));
  EXPECT_EQ(box->itemText(shadow + 1), QStringLiteral("Cień"));
  EXPECT_FALSE(menu->actions()[shadow]->icon().isNull());
  languages->setCurrentIndex(languages->findText(QStringLiteral("English")));
  EXPECT_EQ(box->itemText(shadow + 1), QStringLiteral("Shadow"));
}

TEST_F(MainWindowTest, CustomGradientStopsOpenTheGradientBuilder) {
  auto w = Start();
  TdtpDocument &doc = w->Document();
  auto made = std::make_unique<TdtpEffectShape>();
  made->SetBounds(10, 10, 40, 30);
  TdtpEffectShape *shape = made.get();
  doc.AddShape(std::move(made));
  shape->SetSelected(true);
  // Takes the effect by class name and adds it to the selected shape, as the menu item does; the
  // panel is then bound to the new gradient.
  w->Pictures().SelectEffect(QStringLiteral("TdtpGradientEffect"));
  auto *gradient = dynamic_cast<TdtpGradientEffect *>(shape->Effects(0));
  ASSERT_NE(gradient, nullptr);
  auto *panel = dynamic_cast<TfrEffect *>(w->Editing().PanelHost().EffectPanel());
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->Inlay(), nullptr);
  // Custom stops open the builder on the gradient's two colours.
  auto *custom = panel->Inlay()->findChild<QRadioButton *>(QStringLiteral("rbCustom1"));
  ASSERT_NE(custom, nullptr);
  bool opened = false;
  // Queued before the click, because the click doesn't return while the modal builder is open. The
  // timer fires inside the builder's event loop and closes it there.
  QTimer::singleShot(0, w.get(), [&opened] {
    // The cast makes sure that it is the builder that opened; any other modal window leaves opened
    // false.
    if (auto *builder = dynamic_cast<TGradBuilder *>(QApplication::activeModalWidget())) {
      opened = true;
      builder->accept();
    }
  });
  custom->click();
  EXPECT_TRUE(opened);
  // Method 2 stands for custom stops. The builder starts with the gradient's two colours, so
  // accepting it unchanged has to leave at least two stops.
  EXPECT_EQ(gradient->PaletteMethod(), 2);
  EXPECT_GE(gradient->ColorStops().Count(), 2);
}

TEST_F(MainWindowTest, TheBrowserPanelTakesTheHeightOfItsLayout) {
  auto w = Start();
  auto *panel = w->findChild<QWidget *>(QStringLiteral("Panel3"));
  TImageBrowser &browser = w->Library().Browser();
  // Outside the full window the toggle switches the panel between its usual height of 182 and a
  // strip of 28 pixels, where the layout state is 48.
  browser.ToggleLayout();
  EXPECT_EQ(browser.LayoutState(), 48);
  EXPECT_EQ(panel->maximumHeight(), 28);
  browser.ToggleLayout();
  EXPECT_EQ(panel->maximumHeight(), 182);
}

// On every resize of the window: the insert buttons grow with their column and stack 2 pixels
// apart, the print-preview button and its separator show only up to 825 pixels, and the
// full-window browser's thumbnail view follows the window's width.
TEST_F(MainWindowTest, TheInsertColumnNarrowWindowButtonsAndBrowserFollowEveryResize) {
  // The expected heights follow 16 pixels for each 270 of column height, cut to whole pixels: 700
  // gives 41.48 and so 41. At 1080 the rule would give 64, but the height stops at 56. An empty
  // column gives 0.
  const std::pair<int, int> heights[] = {{0, 0}, {270, 16}, {540, 32}, {700, 41}, {1080, 56}, {2000, 56}};
  for (const auto &[column, button] : heights) EXPECT_EQ(InsertButtonHeight(column), button) << column;

  auto w = Start();
  w->show();
  // The events are processed so that the window has laid itself out before anything is measured.
  // The width is checked because a minimum size could keep the window wider than asked.
  auto resize = [&](int Width, int Height) {
    w->resize(Width, Height);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->width(), Width);
  };
  auto *column = w->findChild<TInsertColumn *>(QStringLiteral("Panel5"));
  auto *preview = w->findChild<QToolButton *>(QStringLiteral("ToolButton21"));
  auto *separator = w->findChild<QAction *>(QStringLiteral("ToolButton36"));
  ASSERT_TRUE(column && preview && separator);
  // The buttons take their commands by name from ActionNames, in that order; a name the window
  // doesn't know would leave a button without an action.
  for (int i = 0; i < TInsertColumn::ButtonCount; ++i) {
    QAction *a = column->Button(i)->defaultAction();
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(a->objectName(), QString::fromLatin1(TInsertColumn::ActionNames[size_t(i)]));
  }
  QAction *shape = w->Action(QStringLiteral("acShape"));
  EXPECT_EQ(column->Button(3)->defaultAction(), shape);
  // Every button shows a picture; slmen4 the one of the shape command acShape repeats.
  auto picture = [](const QAction *A) { return A->icon().pixmap(InsertPictureSize).toImage(); };
  for (int i = 0; i < TInsertColumn::ButtonCount; ++i)
    EXPECT_FALSE(column->Button(i)->icon().isNull()) << i;
  // Before any shape has been chosen, the command stands for the rectangle.
  EXPECT_EQ(picture(shape), picture(w->Action(QStringLiteral("acShapeAddRectangle"))));
  QAction *star = w->Action(QStringLiteral("acShapeAddStar"));
  EXPECT_NE(picture(shape), picture(star));
  // Choosing the star makes it the shape that acShape repeats, so its picture and tooltip change
  // to the star's.
  star->trigger();
  EXPECT_EQ(picture(shape), picture(star));
  EXPECT_EQ(shape->toolTip(), star->text());
  // The trigger has begun an insertion that waits for the pointer; it is ended here so that the
  // document isn't left in that mode.
  w->Document().EndInsertShape(false);
  QAction *print = w->findChild<QAction *>(QStringLiteral("acPrintPreview"));
  EXPECT_EQ(preview->defaultAction(), print);
  EXPECT_EQ(preview->toolTip(), print->text());

  // 820 lies below the limit of 825 and 826 just above it. The heights vary too, so the buttons
  // are measured at several sizes of the column.
  for (const auto &[width, height] : {std::pair{1280, 900}, std::pair{820, 600}, std::pair{826, 1000}}) {
    resize(width, height);
    // Computed from the height the column really got, which depends on the menus and panels around
    // it and not only on the window.
    const int h = InsertButtonHeight(column->height());
    ASSERT_GT(h, 0) << height;
    for (int i = 0; i < TInsertColumn::ButtonCount; ++i) {
      // Button i starts at i times its height plus the gap of 2: with a height of 32, the third
      // one starts at 2 x 34 = 68.
      EXPECT_EQ(column->Button(i)->geometry(), QRect(0, i * (h + 2), column->width(), h)) << width << " " << i;
    }
    const bool narrow = width <= 825;
    EXPECT_EQ(preview->isVisible(), narrow) << width;
    EXPECT_EQ(separator->isVisible(), narrow) << width;
  }

  TImageBrowser &b = w->Library().Browser();
  b.showbrowser1->click();
  // Switches from full-window state 82 to 81, the one in which the view's width is checked.
  b.ToggleLayout();
  ASSERT_EQ(b.LayoutState(), 81);
  EXPECT_TRUE(column->isHidden());
  for (int width : {1000, 1200}) {
    resize(width, 900);
    // The window's width less 16 and 160 pixels: 1000 leaves 824 and 1200 leaves 1024. A limit set
    // only once would fail at the second width.
    EXPECT_EQ(b.Grid().maximumWidth(), width - 16 - 160) << width;
  }
}

// A line width change records the whole line; its undo makes the line's effects new objects,
// and the Effect tab is bound to them before anything there can act.
TEST_F(MainWindowTest, TheEffectTabFollowsTheEffectsAnUndoRemade) {
  auto w = Start();
  TdtpDocument &doc = w->Document();
  auto made = std::make_unique<TdtpLineShape>();
  TdtpLineShape *line = made.get();
  doc.AddShape(std::move(made));
  line->AddEffectByClass(&FindEffectClass(QStringLiteral("TdtpBlurEffect")), true);
  line->SetSelected(true);
  TEditPanelHost &host = w->Editing().PanelHost();
  auto *panel = dynamic_cast<TfrLineShape *>(host.ShapePanel());
  auto *effects = dynamic_cast<TfrEffect *>(host.EffectPanel());
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(effects, nullptr);
  // Selects the effect in the list, so the panel holds a reference to it before the undo replaces
  // the object.
  effects->clbInstalled->setCurrentRow(0);
  ASSERT_EQ(effects->SelectedEffect(), line->Effects(0));

  // Leaves the width change as the only step, which the count of 0 after the undo confirms.
  doc.ClearUndo();
  panel->edLineWidth->setValue(4);
  EXPECT_FLOAT_EQ(line->LineWidth(), 4);
  ASSERT_TRUE(doc.Undo());
  EXPECT_FLOAT_EQ(line->LineWidth(), 1);
  EXPECT_EQ(doc.UndoCount(), 0);
  ASSERT_EQ(line->EffectCount(), 1);
  // The effects are new objects by now. A panel still bound to the old ones would work on objects
  // that no longer belong to the line, so both the list's selection and the inlay must point at
  // the new effect.
  EXPECT_EQ(effects->SelectedEffect(), line->Effects(0));
  ASSERT_NE(effects->Inlay(), nullptr);
  EXPECT_EQ(effects->Inlay()->Effect(), line->Effects(0));
  EXPECT_EQ(panel->edLineWidth->value(), 1) << "the Shape tab shows the value after the undo";
}

// The cells are zero in a fresh process; the window sets them, so every effect the Effects menu
// adds starts from the factory values.
TEST_F(MainWindowTest, EveryEffectTheMenuAddsStartsFromTheFactoryValues) {
  QStringList listed;
  GetEffectClassNames(&listed);
  // The defaults are shared by the whole process and earlier tests may have changed them, so they
  // are put back before the expected values are taken.
  ResetEffectDefaults();
  QList<QByteArray> factory;
  // The snapshot is taken from fresh effects outside any document, in the order of the list, which
  // is also the order of the menu.
  for (const QString &name : listed) factory << EffectXmlText(*FindEffectClass(name).Create());
  // Every cell is emptied to imitate a fresh process. From here only the start of the window can
  // bring the factory values back.
  ShadowEffectDefaults() = {};
  BrightContrEffectDefaults() = {};
  HSLAdjustEffectDefaults() = {};
  AccentEffectDefaults() = {};
  SepiaEffectDefaults() = {};
  FrameEffectDefaults() = {};
  GradientEffectDefaults() = {};
  SharpenEffectDefaults() = {};
  BlurEffectDefaults() = {};
  PencilEffectDefaults() = {};
  BevelEffectDefaults() = {};
  WhiteBalanceEffectDefaults() = {};
  NoiseEffectDefaults() = {};
  MotionBlurEffectDefaults() = {};
  VignetteEffectDefaults() = {};
  ImageBorderEffectDefaults() = {};

  auto w = Start();
  TdtpDocument &doc = w->Document();
  auto *menu = w->findChild<QMenu *>(QStringLiteral("Efekty"));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), listed.size());
  for (int i = 0; i < listed.size(); ++i) {
    // Each effect gets a shape of its own, so the menu always adds and never finds one already
    // there.
    auto made = std::make_unique<TdtpEffectShape>();
    made->SetBounds(10, 10, 40, 30);
    TdtpEffectShape *shape = made.get();
    doc.AddShape(std::move(made));
    // The item works with a single selected shape, so the one from the round before has to be
    // deselected.
    doc.ClearSelection();
    shape->SetSelected(true);
    doc.SetFocusedShape(shape);
    menu->actions()[i]->trigger();
    ASSERT_EQ(shape->EffectCount(), 1) << listed[i].toStdString();
    EXPECT_EQ(EffectXmlText(*shape->Effects(0)), factory[i]) << listed[i].toStdString();
  }
}

// A pointer cursor is the page view's own and ends at its edge; the busy cursor holds for the
// whole program until the work ends.
TEST_F(MainWindowTest, PointerCursorsBelongToThePageViewBusyOnesToTheProgram) {
  auto w = Start();
  QWidget *view = w->Document().Control()->viewport();
  w->SetScreenCursor(-21); // the hand over a shape
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // This attribute tells that the view has a cursor of its own and doesn't take its parent's.
  EXPECT_TRUE(view->testAttribute(Qt::WA_SetCursor));
  EXPECT_EQ(view->cursor().shape(), ScreenCursor(-21).shape());
  // A busy cursor goes the other way, as an override for the whole application, so it shows over
  // every widget.
  w->SetScreenCursor(-11);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Another busy cursor while the first is still in force. Qt stacks overrides and each needs its
  // own restore, so the second must replace the first and not be pushed on top.
  w->SetScreenCursor(-19);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  w->SetScreenCursor(0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "one override, gone with the work";
  // Cursor 0 ends both kinds: the override is gone, and the view has given up the hand set at the
  // beginning.
  EXPECT_FALSE(view->testAttribute(Qt::WA_SetCursor));
}

// A resize of the window fits the page to the view as it then is, and so does Zoom Page.
TEST_F(MainWindowTest, ZoomPageFitsThePageAfterTheWindowResized) {
  auto w = Start();
  w->resize(1000, 700);
  w->show();
  QApplication::processEvents();
  TdtpDocument &doc = w->Document();
  // Measures how well the page fits: its size in screen pixels divided by the view's size less a
  // margin of 23. The larger of the two ratios counts, because the tighter direction decides the
  // zoom. In a view 1000 pixels wide, a page of 977 gives 1.0.
  auto fit = [&] {
    const QWidget *view = doc.Control()->viewport();
    const double k = doc.ScreenDpm();
    return std::max(doc.PageWidth() * k / (view->width() - 23), doc.PageHeight() * k / (view->height() - 23));
  };
  w->Action(QStringLiteral("acZoomPage"))->trigger();
  QApplication::processEvents();
  // The tolerance of 3 percent leaves room for rounding to pixels and zoom steps.
  EXPECT_NEAR(fit(), 1.0, 0.03);
  // One size larger than the first and one smaller, so the fit has to work in both directions. It
  // is checked before and after the command, which must agree with the automatic fit.
  for (QSize size : {QSize(1500, 950), QSize(900, 620)}) {
    w->resize(size);
    QApplication::processEvents();
    EXPECT_NEAR(fit(), 1.0, 0.03) << "the resize itself fits the page, " << size.width();
    w->Action(QStringLiteral("acZoomPage"))->trigger();
    QApplication::processEvents();
    EXPECT_NEAR(fit(), 1.0, 0.03) << size.width();
  }
}

} // namespace

// The pointer position shows the first move at once and a fast run of moves at most every
// few frames, always ending on the last position.
TEST_F(MainWindowTest, ThePointerPositionFollowsFastMovesAndEndsOnTheLast) {
  auto w = Start();
  // The label is what the user sees, while StatusText gives the latest text set; the two may
  // differ for a moment, and the checks below rely on that.
  QLabel *panel = w->findChild<QLabel *>(QStringLiteral("sbMainPanel0"));
  ASSERT_NE(panel, nullptr);
  w->SetStatusPanel(0, QStringLiteral("X: 1 Y: 1"));
  EXPECT_EQ(panel->text(), QStringLiteral("X: 1 Y: 1"));
  for (int i = 2; i <= 20; ++i)
    w->SetStatusPanel(0, QStringLiteral("X: %1 Y: 1").arg(i));
  EXPECT_EQ(panel->text(), QStringLiteral("X: 1 Y: 1")) << "moves within the interval wait for the timer";
  // The stored text is already the last of the nineteen moves although the label still shows the
  // first.
  EXPECT_EQ(w->StatusText(0), QStringLiteral("X: 20 Y: 1"));
  // Processes events until the condition holds or the time is up. The caller checks the result
  // itself, since running out of time isn't reported here.
  auto wait = [](int Ms, const std::function<bool()> &Done) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  wait(1000, [&] { return panel->text() == QStringLiteral("X: 20 Y: 1"); });
  EXPECT_EQ(panel->text(), QStringLiteral("X: 20 Y: 1"));
  // Once shown, the next move after a pause shows at once again.
  wait(100, [] { return false; });
  // An empty text counts as a move like any other and clears the label at once, because the pause
  // before it was long enough.
  w->SetStatusPanel(0, QString());
  EXPECT_EQ(panel->text(), QString());
  w->SetStatusPanel(1, QStringLiteral("status"));
  EXPECT_EQ(w->StatusText(1), QStringLiteral("status"));
}

// A message made in English reaches the box in the interface's language where the language file
// translates it, also when it names a file or carries a reason on a line of its own, so that the
// box is made for the text it shows.
TEST_F(MainWindowTest, MessagesMadeInEnglishAreShownInTheInterfacesLanguage) {
  auto w = Start();
  auto *languages = w->findChild<QComboBox *>(QStringLiteral("cbLanguage"));
  ASSERT_NE(languages, nullptr);
  languages->setCurrentIndex(languages->findText(QStringLiteral("Polski")));
  // The file name differs from call to call, so the message can't be looked up as a whole: the
  // fixed part is translated, the path is carried over unchanged, and the quotes take the Polish
  // form.
  w->LocalizedMessageDlg(QStringLiteral("The page was saved in CMYK as \"/tmp/a.tif\"."), TMsgDlgType::mtInformation,
                         mbOK);
  w->LocalizedMessageDlg(QStringLiteral("A holiday file could not be read; its holidays are missing:\nx.evn"),
                         TdtpMessageType::mtWarning, mbOK);
  ASSERT_EQ(Dialogs->Messages.size(), 2);
  EXPECT_EQ(Dialogs->Messages[0], QStringLiteral("Strona została zapisana w CMYK jako „/tmp/a.tif”."));
  EXPECT_TRUE(Dialogs->Messages[1].startsWith(QStringLiteral("Nie można odczytać pliku świąt"))) << Dialogs->Messages[1].toStdString();
  // The line after the break isn't translated: it is data, here a file name, and has to come
  // through as it was.
  EXPECT_TRUE(Dialogs->Messages[1].endsWith(QStringLiteral("\nx.evn")));
  // So do those of the effect dialogs (the retouch window's brush picture), in the language of
  // the messages' own texts.
  w->Pictures().EffectDialogs().ShowInformation(w.get(), QStringLiteral("Cannot read the brush picture \"/tmp/b c.png\""),
                                                QStringLiteral("warning"));
  ASSERT_EQ(Dialogs->Messages.size(), 3);
  EXPECT_EQ(Dialogs->Messages[2], QStringLiteral("Nie można odczytać obrazu pędzla „/tmp/b c.png”"));
  // The index passed on has to match the text's language, because it also decides the texts of the
  // title and the buttons.
  EXPECT_EQ(Dialogs->LastLanguage, 9);
  languages->setCurrentIndex(languages->findText(QStringLiteral("English")));
  // Back in English the same message passes through unchanged, with its straight quotes.
  w->LocalizedMessageDlg(QStringLiteral("The page was saved in CMYK as \"/tmp/a.tif\"."), TMsgDlgType::mtInformation,
                         mbOK);
  EXPECT_EQ(Dialogs->Messages.back(), QStringLiteral("The page was saved in CMYK as \"/tmp/a.tif\"."));
}

// Every action or menu the program's code asks of the main window by name ("acShapeAddBitmap",
// "mniEdit1") is one the window has, and every action the action states set is in its registry:
// an unknown name gives an empty caption, no command or a state that never arrives.
TEST_F(MainWindowTest, EveryActionAskedByNameExists) {
  std::unique_ptr<TfrmMain> w = Start();
  // Matches a whole quoted name that starts with "ac" or "mni" and a capital, or with "acshape".
  // "acUndo" is found; "action" isn't, because a small letter follows the "ac".
  const QRegularExpression name(QStringLiteral(R"re("((?:ac[A-Z]|acshape|mni[A-Z])[A-Za-z0-9_]*)")re"));
  int names = 0;
  QStringList unknown;
  for (const char *folder : {"app", "panels", "output", "calendar", "library", "effects"})
    for (QDirIterator it(QStringLiteral(ORV_SOURCE_DIR "/") + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                         QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
      // Reads the sources themselves, so the test needs the source folder at the place it had when
      // the program was built.
      QFile source(it.next());
      ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
      const QString text = QString::fromUtf8(source.readAll());
      for (auto m = name.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        // A name given to an object is no name asked.
        if (QStringView(text).first(found.capturedStart()).endsWith(QLatin1String("setObjectName(QStringLiteral("))) continue;
        const QString asked = found.captured(1);
        ++names;
        // A name is known if it is in the window's registry of actions or belongs to any object
        // below the window, such as a menu.
        if (!w->Action(asked) && !w->findChild<QObject *>(asked)) unknown << it.fileName() + QStringLiteral(": ") + asked;
      }
    }
  // Without this the test would pass when nothing was read, for example after a folder was
  // renamed, since an iterator over a missing folder simply yields no files.
  EXPECT_GT(names, 100);
  // The states reach only the actions of the window's registry.
  TActionSnapshot pressed;
  // The empty snapshot gives the states of an idle window. This one has a press in the view and
  // two shapes selected, so the states that depend on these are computed as well.
  pressed.PressInView = pressed.UnlockableHit = true;
  pressed.SelectionCount = pressed.ShapeCount = 2;
  for (const TActionSnapshot &snapshot : {TActionSnapshot{}, pressed})
    for (const TActionState &state : ComputeActionStates(snapshot))
      if (!w->Action(state.Name)) unknown << QStringLiteral("the action states: ") + state.Name;
  // The same name may be asked for many times in a file, so each is reported once.
  unknown.removeDuplicates();
  EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QStringLiteral(", ")).toStdString();
}

// While the window lives, a photo's crop dialog and picture choice speak its language and follow
// its settings; once it is gone they are back to their start values.
TEST_F(MainWindowTest, PhotosTakeTheWindowsCropServices) {
  {
    std::unique_ptr<TfrmMain> w = Start();
    // The services are reached through one function for the whole program, which is how photos get
    // at them without knowing the window.
    TdtpCropServices &services = CropServices();
    EXPECT_EQ(services.Translate(QStringLiteral("strselcrop")), w->Lang().Constant(QStringLiteral("strselcrop")));
    auto *languages = w->findChild<QComboBox *>(QStringLiteral("cbLanguage"));
    ASSERT_NE(languages, nullptr);
    languages->setCurrentIndex(languages->findText(QStringLiteral("Polski")));
    EXPECT_EQ(CropServices().Translate(QStringLiteral("strselcrop")), QStringLiteral("Wybierz obszar przycięcia"));
    EXPECT_EQ(CropServices().LoadFromFileCaption(), w->Action(QStringLiteral("acLoadFromFile"))->text());
    // Both values are tried, so a service that gives a fixed answer or keeps the value read at the
    // start can't pass.
    for (bool external : {true, false}) {
      w->Settings.Storage = external;
      EXPECT_EQ(CropServices().StorageExternal(), external);
    }
    // The setting has no closing slash here, while the service gives the folder with one, ready
    // for a file name to be added.
    w->Settings.spphoto = Dir.filePath(QStringLiteral("photos"));
    EXPECT_EQ(CropServices().PhotoFolder(), Dir.filePath(QStringLiteral("photos/")));
    // This one goes the other way: the photo's side sets the folder and the window remembers it.
    CropServices().SetLastPhotoFolder(QStringLiteral("/some/where/"));
    EXPECT_EQ(w->LastPhotoFolder, QStringLiteral("/some/where/"));
    EXPECT_EQ(CropServices().PictureQualityDivisor(), w->PictureQualityDivisor());
  }
  // The window was in Polish when it was destroyed, so the English text shows that the services no
  // longer ask it. A service still calling into the destroyed window would be using freed memory.
  EXPECT_EQ(CropServices().Translate(QStringLiteral("strselcrop")), QStringLiteral("Select Crop Area"));
  EXPECT_TRUE(CropServices().LastPhotoFolder().isEmpty());
}
