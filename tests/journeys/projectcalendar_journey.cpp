// A project's own calendar: the holidays imported for one project stay with it and a new
// project starts from the sets chosen for it; Apply keeps what was imported without a question,
// also after the project was saved and opened again; and a calendar keeps the language it was
// made in, whatever the interface speaks or the program's setting names.

#include "calendarsteps.h"
#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "platform/core/folders.h"
#include "platform/core/inifile.h"
#include "platform/gfx/bitmap32.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTableView>

using namespace calendarsteps;
using namespace editorsteps;
using namespace journeyfixture;

namespace {

// Anna's birthday every 20 January.
QString WriteBirthdays(TJourney &j) {
  const QString path = j.DocumentsFolder() + QStringLiteral("birthdays.ics");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Family//EN\r\n"
          "BEGIN:VEVENT\r\nUID:1@family\r\nDTSTART;VALUE=DATE:19800120\r\nRRULE:FREQ=YEARLY\r\n"
          "SUMMARY:Anna's birthday\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  return path;
}

QString Menu(TJourney &j, const char *Key, const char *Fallback) {
  return j.Lng(QStringLiteral("frmMain/%1.Caption").arg(QLatin1String(Key)), QString::fromUtf8(Fallback));
}

// Calendar Settings → Edit → the birthdays imported beside the holidays, kept at Close.
void ImportBirthdays(TJourney &j, QWidget &Settings, const QString &File) {
  j.WhenModal(QStringLiteral("Holidays setting"), [&j, File](QWidget &h) {
    ASSERT_TRUE(j.ChooseTab(&h, QStringLiteral("Holidays and Events")));
    j.WhenModal(QStringLiteral("Import"), [&j, File](QWidget &f) { EXPECT_TRUE(j.TypeFileName(f, File)); });
    j.WhenModal(QStringLiteral("Information"), [&j](QWidget &m) { j.ClickButton(&m, QStringLiteral("OK")); });
    j.ClickButton(&h, QStringLiteral("Import"));
    j.WhenModal(QStringLiteral("Warning"), [&j](QWidget &q) {
      EXPECT_TRUE(MessageText(q).contains(QStringLiteral("Keep the changes"))) << MessageText(q).toStdString();
      j.ClickButton(&q, QStringLiteral("Yes"));
    });
    j.ClickButton(&h, QStringLiteral("Close"));
  });
  j.ClickButton(&Settings, QStringLiteral("Edit"));
}

QString ComboText(TJourney &j, QWidget &Dialog, const QString &Label) {
  auto *box = j.Labelled<QComboBox>(&Dialog, Label);
  return box ? box->currentText() : QString();
}

QStringList ColumnTexts(QTableView *View, int Column) {
  QStringList texts;
  for (int r = 0; View && r < View->model()->rowCount(); ++r) texts << View->model()->index(r, Column).data().toString();
  return texts;
}

QString IniFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Denvarik/Orvatia/Orvatia.ini");
}

// The settings another session starts with: that interface language and calendar language item.
void WriteSession(const char *Ini) {
  QDir().mkpath(QFileInfo(IniFile()).absolutePath());
  QFile ini(IniFile());
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ini.write(Ini);
}

} // namespace

// One project imports birthdays and keeps them; File → New then starts from the chosen sets:
// choosing Polish holidays and name days asks nothing, they stay chosen through Edit and Close,
// Apply fills the new calendar with them, and the settings show them again.
TEST(Journeys, TwoProjectsKeepTheirOwnHolidays) {
  TJourney j(QStringLiteral("two_projects"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(DrawGrid(j, {5, 5}, {145, 95}));
  const QString birthdays = WriteBirthdays(j);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), QStringLiteral("2027")));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Month")), QStringLiteral("January")));
    ImportBirthdays(j, d, birthdays);
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  TdtpCalendarShape *grid = FirstGrid(doc);
  ASSERT_TRUE(grid);
  EXPECT_TRUE(EventTexts(*grid).contains(QStringLiteral("Anna's birthday")));

  // File → New, the changes not saved; the welcome's way back to the editor.
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &q) { j.ClickButton(&q, QStringLiteral("No")); });
  ASSERT_TRUE(j.ChooseMenu({Menu(j, "mniFile1", "File"), Menu(j, "acFileNew", "New")}));
  ASSERT_TRUE(j.WaitForModals());
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  QStringList rows;
  QString shownSets[2], afterEdit[2];
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    // No question comes: nothing was edited in this project.
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Name Days")), QStringLiteral("Imieniny")));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Holidays and events")), QStringLiteral("Polska")));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Month")), QStringLiteral("January")));
    j.WhenModal(QStringLiteral("Holidays setting"), [&](QWidget &h) {
      ASSERT_TRUE(j.ChooseTab(&h, QStringLiteral("Holidays and Events")));
      rows = ColumnTexts(h.findChild<QTableView *>(QStringLiteral("HolidayGrid")), 3);
      shownSets[0] = h.findChild<QComboBox *>(QStringLiteral("cHolDays1"))->currentText();
      shownSets[1] = h.findChild<QComboBox *>(QStringLiteral("cbNamedays1"))->currentText();
      j.Shot(QStringLiteral("holidays-of-the-new-project"));
      j.ClickButton(&h, QStringLiteral("Close"));
    });
    j.ClickButton(&d, QStringLiteral("Edit"));
    afterEdit[0] = ComboText(j, d, QStringLiteral("Holidays and events"));
    afterEdit[1] = ComboText(j, d, QStringLiteral("Name Days"));
    j.Shot(QStringLiteral("after-edit"));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());
  j.Main().activateWindow();
  j.Settle(200);
  EXPECT_EQ(shownSets[0], QStringLiteral("Polska"));
  EXPECT_EQ(shownSets[1], QStringLiteral("Imieniny"));
  EXPECT_EQ(afterEdit[0], QStringLiteral("Polska"));
  EXPECT_EQ(afterEdit[1], QStringLiteral("Imieniny"));
  EXPECT_TRUE(rows.contains(QStringLiteral("Nowy Rok"))) << rows.join(u'|').toStdString();
  EXPECT_FALSE(rows.contains(QStringLiteral("Anna's birthday")));

  grid = DrawGrid(j, {5, 5}, {145, 95});
  ASSERT_TRUE(grid);
  j.Shot(QStringLiteral("new-project-grid"));
  EXPECT_EQ(grid->GetMonth(), 1);
  const QStringList shown = EventTexts(*grid);
  EXPECT_TRUE(shown.contains(QStringLiteral("Nowy Rok"))) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Izydora, Bazylego, Grzegorza"))) << "2 January's name days";
  EXPECT_FALSE(shown.contains(QStringLiteral("Anna's birthday"))) << "the other project's birthday";
  EXPECT_FALSE(shown.contains(QStringLiteral("New Year's Day"))) << "the other project's set";

  // The settings show the sets chosen; Apply asks nothing.
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_EQ(ComboText(j, d, QStringLiteral("Holidays and events")), QStringLiteral("Polska"));
    EXPECT_EQ(ComboText(j, d, QStringLiteral("Name Days")), QStringLiteral("Imieniny"));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_TRUE(EventTexts(*FirstGrid(doc)).contains(QStringLiteral("Nowy Rok")));
  QuitWithoutSaving(j);
}

// Birthdays imported and kept: Apply asks nothing and keeps them, again and again, and so does the
// project saved and opened after a restart.
TEST(Journeys, ApplyWithTheSameSetsKeepsTheImport) {
  TJourney j(QStringLiteral("apply_asks_nothing"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(DrawGrid(j, {5, 5}, {145, 95}));
  const QString birthdays = WriteBirthdays(j);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), QStringLiteral("2027")));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Month")), QStringLiteral("January")));
    ImportBirthdays(j, d, birthdays);
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  for (int round = 0; round < 2; ++round) {
    j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
    ASSERT_TRUE(OpenProjectSettings(j));
    ASSERT_TRUE(j.WaitForModals()) << round;
    const QStringList shown = EventTexts(*FirstGrid(doc));
    EXPECT_TRUE(shown.contains(QStringLiteral("Anna's birthday"))) << round << ": " << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("New Year's Day"))) << round;
  }
  const QString saved = j.DocumentsFolder() + QStringLiteral("Orvatia/family.ovp");
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { j.TypeFileName(d, saved); });
  ASSERT_TRUE(j.ChooseMenu({Menu(j, "mniFile1", "File"), Menu(j, "acFileSaveAs", "Save As...")}));
  ASSERT_TRUE(j.WaitForModals());
  ASSERT_TRUE(QFileInfo(saved).isFile());
  j.Stop();

  // Started again with the project, as a file manager opens it; Apply asks nothing.
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    j.Shot(QStringLiteral("reopened-settings"));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  j.Start({saved});
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(200);
  for (int round = 0; round < 2; ++round) {
    TdtpCalendarShape *grid = FirstGrid(j.Main().Document());
    ASSERT_TRUE(grid);
    const QStringList shown = EventTexts(*grid);
    EXPECT_TRUE(shown.contains(QStringLiteral("Anna's birthday"))) << round << ": " << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("New Year's Day"))) << round;
    if (round == 1) break;
    j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
    ASSERT_TRUE(OpenProjectSettings(j));
    ASSERT_TRUE(j.WaitForModals());
  }
  // Applying the same sets changed nothing, so the program quits without a save question.
  EXPECT_FALSE(j.Main().Document().Modified());
  j.Stop();
}

// A calendar made in Polish and one in English, each saved; opened where the program's calendar
// language is the other one, and in the other interface, each keeps its month and day names and
// its settings name its language; switching the interface changes neither.
TEST(Journeys, ACalendarKeepsItsLanguage) {
  TJourney j(QStringLiteral("calendar_language"));
  ToTheEditor(j);
  const QString folder = j.DocumentsFolder() + QStringLiteral("Orvatia/");
  const QString english = folder + QStringLiteral("english.ovp"), polish = folder + QStringLiteral("polski.ovp");
  auto saveAs = [&](const QString &Name) {
    j.WhenModal(QStringLiteral("Save As"), [&j, Name](QWidget &d) { j.TypeFileName(d, Name); });
    ASSERT_TRUE(j.ChooseMenu({Menu(j, "mniFile1", "File"), Menu(j, "acFileSaveAs", "Save As...")}));
    ASSERT_TRUE(j.WaitForModals());
    ASSERT_TRUE(QFileInfo(Name).isFile()) << Name.toStdString();
  };
  ChooseTemplate(j, QStringLiteral("Three photos.ovp"));
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), QStringLiteral("2027")));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(j.ChooseMenu({Menu(j, "mniFile1", "File"), Menu(j, "acFileOpen", "Open")}));
  ASSERT_TRUE(j.WaitForModals());
  ASSERT_TRUE(FirstGrid(j.Main().Document()));
  EXPECT_EQ(FirstGrid(j.Main().Document())->CalendarData().MonthName.value(0), QStringLiteral("January"));
  saveAs(english);
  // The same calendar in Polish, under another name.
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Language")), QStringLiteral("Polski")));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(FirstGrid(j.Main().Document())->CalendarData().MonthName.value(0), QStringLiteral("styczeń"));
  saveAs(polish);
  j.Stop();

  // An English session whose calendar language is English: the Polish calendar stays Polish.
  WriteSession("[View]\nLanguage2=1033\n[ViewCalendar]\nCLanguage=English\n");
  QString language, january;
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    language = ComboText(j, d, QStringLiteral("Language"));
    january = j.Labelled<QComboBox>(&d, QStringLiteral("Month"))->itemText(0);
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  j.Start({polish});
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(200);
  j.Shot(QStringLiteral("polish-in-english"));
  EXPECT_EQ(language, QStringLiteral("Polski"));
  EXPECT_EQ(january, QStringLiteral("styczeń"));
  TdtpCalendarShape *grid = FirstGrid(j.Main().Document());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->CalendarData().MonthName.value(0), QStringLiteral("styczeń"));
  EXPECT_EQ(grid->CalendarData().DayShortName.value(1), QLocale(QLocale::Polish).standaloneDayName(1, QLocale::ShortFormat));
  // The grid's panel lists the months in Polish.
  j.Click(PageSurface(j), OnPage(j, float(grid->DocLeft() + grid->DocWidth() / 2), float(grid->DocTop() + grid->DocHeight() / 2)));
  j.Settle(200);
  QComboBox *months = nullptr;
  for (QComboBox *box : j.Visible<QComboBox>(&j.Main()))
    if (box->objectName() == u"sComboMonth1") months = box;
  ASSERT_TRUE(months) << "the grid's panel";
  EXPECT_EQ(months->itemText(0), QStringLiteral("styczeń"));
  EXPECT_EQ(months->currentText(), QStringLiteral("styczeń"));
  j.Shot(QStringLiteral("grid-panel"));

  // The interface switched to Polish and back: the calendar's names stay, and so does its language.
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("frmMain/tsUser.Caption"), QStringLiteral("Settings"))));
  auto *ui = j.Main().findChild<QComboBox *>(QStringLiteral("cbLanguage"));
  ASSERT_TRUE(ui);
  ASSERT_TRUE(j.ChooseInCombo(ui, QStringLiteral("Polski")));
  j.Settle(100);
  EXPECT_EQ(grid->CalendarData().MonthName.value(0), QStringLiteral("styczeń"));
  ASSERT_TRUE(j.ChooseInCombo(ui, QStringLiteral("English")));
  j.Settle(100);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_EQ(ComboText(j, d, QStringLiteral("Language")), QStringLiteral("Polski"));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(grid->CalendarData().MonthName.value(0), QStringLiteral("styczeń"));
  QuitWithoutSaving(j);

  // The Polish interface, its calendar language Polish: the English calendar stays English.
  WriteSession("[View]\nLanguage2=1045\n[ViewCalendar]\nCLanguage=Polski\n");
  language.clear();
  january.clear();
  const TMemIniFile polishTexts(ProgramFolder() + QStringLiteral("lang/Polski.lng"));
  const QString title = polishTexts.ReadString(QStringLiteral("Texts"), QStringLiteral("Calendar Settings"), QString());
  ASSERT_FALSE(title.isEmpty());
  j.WhenModal(title, [&](QWidget &d) {
    language = d.findChild<QComboBox *>(QStringLiteral("cbLanguage1"))->currentText();
    january = d.findChild<QComboBox *>(QStringLiteral("sComboMonth1"))->itemText(0);
    j.Shot(QStringLiteral("english-in-polish"));
    j.ClickButton(&d, j.Lng(QStringLiteral("Texts/Apply")));
  });
  j.Start({english});
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(language, QStringLiteral("English"));
  EXPECT_EQ(january, QStringLiteral("January"));
  grid = FirstGrid(j.Main().Document());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->CalendarData().MonthName.value(0), QStringLiteral("January"));
  j.Stop();
  EXPECT_TRUE(j.WaitForModals());
}
