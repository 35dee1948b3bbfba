// The calendar settings dialog and the holiday settings dialog, offscreen with a fake host.

#include "calendar/calendaru1.h"
#include "calendar/calendarsettings.h"
#include "calendar/eventmodels.h"
#include "calendar/holidayfiles.h"
#include "calendar/loadsettings.h"
#include "fakecalendarhost.h"

#include "engine/document/document.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <QFile>

namespace {

// Gives each test its own temporary folder, document, settings, fake host and event database, so
// nothing a test writes reaches the next one. SetUp fills these, and Context() hands them to the
// dialog under test. The tests then act through the dialog's child widgets and read the outcome
// from Settings, Events and Host. Settings and Host are also changed while a dialog is open, and
// the dialog has to notice, so the order of those assignments and the clicks matters.
class SettingsDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A QWidget cannot be built without an application object, so this comes before any dialog.
    TestApp();
    // The trailing slash matters: "events/" is appended below as plain text, not joined as a path.
    const QString Data = Home.filePath(QStringLiteral("data/"));
    Events = std::make_unique<TEventsDatabase>(Data, QStringLiteral(ORV_SOURCE_DIR "/resources/events/"),
                                               QLocale(QLocale::Polish, QLocale::Poland));
    Host.Events = Data + QStringLiteral("events/");
    // Languages and Locales run in parallel: the locale at an index belongs to the language at the
    // same index.
    Host.Languages = {QStringLiteral("Deutsch")};
    Host.Locales = {QLocale(QLocale::German)};
    // A set is named by its file name without the ending, so "English" is English.evn in the
    // events folder.
    Settings.HolidaySet = QStringLiteral("Polska");
    Settings.NameDaySet = QStringLiteral("Imieniny");
  }
  // Dereferences Events, so it works from SetUp on. The dialogs keep using the fixture's objects,
  // so they must not outlive the test.
  TCalendarContext Context() { return {Doc, *Events, Settings, Host}; }
  // Searches all descendants by object name and gives null when none matches. Callers use the
  // result unchecked, so renaming a widget in a dialog crashes the test rather than failing an
  // expectation.
  QComboBox *Combo(QWidget &Dialog, const char *Name) {
    return Dialog.findChild<QComboBox *>(QLatin1StringView(Name));
  }
  // Text must be an item of the list: findText gives -1 for an unknown text, and
  // setCurrentIndex(-1) then deselects instead of reporting it. Choosing the item that is already
  // current changes no index.
  void Choose(QWidget &Dialog, const char *Name, const QString &Text) {
    QComboBox *C = Combo(Dialog, Name);
    C->setCurrentIndex(C->findText(Text));
  }
  int64_t Holidays() { return Events->RowCount(etHoliday); }
  // Counts the rows in the source tree's file, not in the test's data folder, so imports and saves
  // do not affect it. Name must be a readable set, because the optional is dereferenced unchecked.
  static size_t ShippedCount(const char *Name) {
    return ReadSetFile(QStringLiteral(ORV_SOURCE_DIR "/resources/events/") + QLatin1StringView(Name))->size();
  }

  // Declared first so that it is destroyed last: the folder is removed after the database that
  // works in it is gone.
  QTemporaryDir Home;
  TdtpDocument Doc;
  TFakeCalendarHost Host;
  TCalendarSettings Settings;
  // A pointer, because the database can be built only in SetUp, once the folder's path and the
  // application exist.
  std::unique_ptr<TEventsDatabase> Events;
};

} // namespace

TEST_F(SettingsDialogTest, YearListAndSelections) {
  const int Current = QDate::currentDate().year();
  // Neither value can be selected in the year list, so the dialog falls back to the current year.
  for (int Stored : {0, 1900}) {
    Settings.Year = Stored;
    TfrmLoadSettings Dialog(Context(), nullptr);
    // Called directly, so the lists are filled without showing the window.
    Dialog.FormShow();
    EXPECT_EQ(Combo(Dialog, "sComboYear1")->count(), 111);
    EXPECT_EQ(Dialog.SelectedYear(), Current) << Stored;
  }
  Settings.Year = 2017;
  Settings.MonthIndex = 4;
  Settings.FirstDay = 2;
  Settings.ManyCalendars = true;
  TfrmLoadSettings Dialog(Context(), nullptr);
  Dialog.FormShow();
  EXPECT_EQ(Dialog.SelectedYear(), 2017);
  EXPECT_EQ(Dialog.SelectedMonthIndex(), 4);
  // The stored first day counts from 1 and the list from 0, so 2 becomes index 1. The month is
  // stored as an index already, so 4 stays 4.
  EXPECT_EQ(Dialog.SelectedFirstDayIndex(), 1);
  // With many calendars the month list is disabled, though its selection is still set and
  // readable.
  EXPECT_FALSE(Combo(Dialog, "sComboMonth1")->isEnabled());
  // Language item 0 is the system's own; item 1 the first program language.
  EXPECT_EQ(Combo(Dialog, "sComboMonth1")->itemText(0), QLocale::system().standaloneMonthName(1));
  // Takes effect at once, without a confirming button: the month list, the database's local names
  // and Settings all follow.
  Combo(Dialog, "cbLanguage1")->setCurrentIndex(1);
  EXPECT_EQ(Combo(Dialog, "sComboMonth1")->itemText(2), QStringLiteral("März"));
  EXPECT_EQ(Events->LanguageRows()[2].Long[nlLocal], QStringLiteral("März"));
  EXPECT_EQ(Settings.Language, QStringLiteral("Deutsch"));

  // The system's language among the program's is named once, and the others keep their locale.
  Host.Languages = {Combo(Dialog, "cbLanguage1")->itemText(0), QStringLiteral("Deutsch")};
  // With the system's language in the list, item 1 belongs to Locales[1]; in the first dialog item
  // 1 belonged to Locales[0]. An item's number therefore does not give its locale by a fixed
  // offset, and März below shows that the right one was found.
  Host.Locales = {QLocale::system(), QLocale(QLocale::German)};
  TfrmLoadSettings Twice(Context(), nullptr);
  QComboBox *Languages = Combo(Twice, "cbLanguage1");
  // Two items, not three: the system's own item and the host's first language are the same.
  ASSERT_EQ(Languages->count(), 2);
  EXPECT_EQ(Languages->itemText(1), QStringLiteral("Deutsch"));
  Languages->setCurrentIndex(1);
  EXPECT_EQ(Combo(Twice, "sComboMonth1")->itemText(2), QStringLiteral("März"));
}

TEST_F(SettingsDialogTest, SetChoicesAndCancel) {
  TfrmLoadSettings Dialog(Context(), nullptr);
  Dialog.show();
  const int64_t Polska = Holidays();
  ASSERT_GT(Polska, 0);

  // The same set again imports nothing: a row added meanwhile stays.
  Events->Append(etImiona, TEventsDatabase::NewRecord(2017));
  Choose(Dialog, "cbNamedays1", QStringLiteral("Imieniny"));
  // The set has 366 rows and one was appended. A repeated import would bring the count back to
  // 366.
  EXPECT_EQ(Events->RowCount(etImiona), 367);

  // "strNone" empties the table at once; Cancel loads the set of before back.
  Choose(Dialog, "cHolDays1", QStringLiteral("(none)"));
  EXPECT_EQ(Holidays(), 0);
  Choose(Dialog, "sComboYear1", QStringLiteral("2020"));
  // Changed after the year was picked, so that closing has a difference to work out: 2020 - 2016
  // gives the shift of 4.
  Settings.Year = 2016;
  Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn2"))->click();
  // Cancel takes back the choice of set but not the year: without a proposed year, the one in the
  // list is still stored and the shift recorded.
  EXPECT_EQ(Holidays(), Polska);
  EXPECT_EQ(Settings.HolidaySet, QStringLiteral("Polska"));
  EXPECT_TRUE(Settings.Cancelled);
  EXPECT_EQ(Settings.Year, 2020);
  EXPECT_EQ(Settings.YearShift, 4);
  EXPECT_EQ(Settings.NewRecordYear, 2020);
}

// A project begun from a template: the dialog proposes the year chosen before; Apply shifts the
// calendars from the template's year, Cancel leaves the project's year as its calendars show it.
TEST_F(SettingsDialogTest, AProposedYearShiftsFromTheProjectsYear) {
  for (const bool Apply : {true, false}) {
    // Both rounds share Settings, and the Apply round leaves 2029 in it, so the starting values
    // are set again.
    Settings.Year = Settings.NewRecordYear = 2016;
    Settings.ProposedYear = 2029;
    Settings.YearShift = 0;
    TfrmLoadSettings Dialog(Context(), nullptr);
    Dialog.show();
    EXPECT_EQ(Dialog.SelectedYear(), 2029);
    Dialog.findChild<QPushButton *>(Apply ? QStringLiteral("sBitBtn1") : QStringLiteral("sBitBtn2"))->click();
    // A proposal is used up by either button; left in place, it would be offered again at the next
    // showing.
    EXPECT_EQ(Settings.ProposedYear, 0) << Apply;
    EXPECT_EQ(Settings.Year, Apply ? 2029 : 2016) << Apply;
    // 2029 - 2016 = 13. Cancel ignores the proposal, so nothing is shifted.
    EXPECT_EQ(Settings.YearShift, Apply ? 13 : 0) << Apply;
    EXPECT_EQ(Settings.NewRecordYear, Apply ? 2029 : 2016) << Apply;
  }
}

TEST_F(SettingsDialogTest, EditedHolidaysAskBeforeTheyAreReplaced) {
  TfrmLoadSettings Dialog(Context(), nullptr);
  Dialog.show();
  const int64_t Polska = Holidays();
  // Marks the rows as the user's own, which makes this dialog ask before a set replaces them.
  Settings.HolidaysEditedInProject = true;
  Host.Answer = mrNo;
  Choose(Dialog, "cHolDays1", QStringLiteral("English"));
  EXPECT_EQ(Host.Questions.size(), 1);
  EXPECT_EQ(Holidays(), Polska);
  Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->click();
  // Apply asks again, because the list says English while the table still holds the Polish rows.
  // The exact number of questions is left open.
  EXPECT_GE(Host.Questions.size(), 2);
  EXPECT_EQ(Holidays(), Polska);
  EXPECT_TRUE(Settings.HolidaysEditedInProject);
  EXPECT_EQ(Settings.HolidaySet, QStringLiteral("English")); // the list's choice is kept as it stands

  // Back to Polska, so that choosing English after the next showing is a real change of the list.
  Settings.HolidaySet = QStringLiteral("Polska");
  Dialog.show();
  Host.Answer = mrYes;
  Choose(Dialog, "cHolDays1", QStringLiteral("English"));
  EXPECT_EQ(Events->Rows(etHoliday)[0].Opis, QStringLiteral("New Year's Day"));
  // The rows now come straight from a set, so there are no edits left to protect.
  EXPECT_FALSE(Settings.HolidaysEditedInProject);
  Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->click();
  EXPECT_EQ(Settings.HolidaySet, QStringLiteral("English"));
}

TEST_F(SettingsDialogTest, AnUnreadableSetFallsBackToNone) {
  // Leads out of the events folder to a file that does not exist, so the set cannot be read.
  Settings.HolidaySet = QStringLiteral("../outside");
  Events->Clear(etHoliday);
  TfrmLoadSettings Dialog(Context(), nullptr);
  Dialog.FormShow();
  // The setting itself is replaced, not just the list's selection, so the unusable name is not
  // kept.
  EXPECT_EQ(Settings.HolidaySet, QStringLiteral("(none)"));
  EXPECT_EQ(Combo(Dialog, "cHolDays1")->currentIndex(), 0);
}

TEST_F(SettingsDialogTest, HolidayDialogEditsImportsAndExports) {
  TCalendarU1 Dialog(Context());
  Dialog.show();
  // A typed Custom name survives the refill of the calendar language.
  TLanguageTableModel &Language = Dialog.LanguageModel();
  // Column 4 edits the custom name of the row's month, here the first. RelistSets then refills the
  // table, and both the database and the model must still hold the typed text.
  Language.setData(Language.index(0, 4), QStringLiteral("Sty"), Qt::EditRole);
  Dialog.RelistSets();
  EXPECT_EQ(Events->LanguageRows()[0].Long[nlCustom], QStringLiteral("Sty"));
  EXPECT_EQ(Language.data(Language.index(0, 4), Qt::DisplayRole).toString(), QStringLiteral("Sty"));

  // Choosing a set here replaces the table without a question.
  Settings.HolidaysEditedInProject = true;
  // HolidaysEditedInProject alone raises no question here, unlike in TfrmLoadSettings.
  // ClosingWithUnsavedChangesAsks shows that this dialog does ask once its own closing question
  // has kept rows for the project.
  Choose(Dialog, "cHolDays1", QStringLiteral("English"));
  EXPECT_TRUE(Host.Questions.isEmpty());
  EXPECT_TRUE(Host.Messages.isEmpty()) << Host.Messages.join(u'|').toStdString();
  EXPECT_EQ(Dialog.Model(etHoliday).Row(0).Opis, QStringLiteral("New Year's Day"));

  // A new row carries the dialog's year.
  Settings.NewRecordYear = 2017;
  TEventTableModel &Imiona = Dialog.Model(etImiona);
  const int Before = Imiona.rowCount();
  Dialog.findChild<QPushButton *>(QStringLiteral("ImionaAdd"))->click();
  // Must hold before Row(Before) is read, as that index exists only if the row was added.
  ASSERT_EQ(Imiona.rowCount(), Before + 1);
  EXPECT_EQ(Imiona.Row(Before).Year, 2017);
  // The new row reaches the database at once, not when the dialog closes.
  EXPECT_EQ(Events->Rows(etImiona).back().Year, 2017);

  // The fake host answers both the save and the open dialog with this path, so the import below
  // reads the file exported here.
  Host.ChosenFile = Home.filePath(QStringLiteral("out.evn"));
  Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn4"))->click();
  // Messages pile up through the test, one for each export or import, hence the rising indexes
  // below. value() gives an empty string past the end, so a missing message fails the check
  // instead of crashing.
  EXPECT_EQ(Host.Messages.value(0), QStringLiteral("strXmlGenerated")); // the constants, untranslated here
  // An import of the set's own rows into the emptied table adds them back and edits nothing.
  Events->Clear(etHoliday);
  Settings.HolidaysEditedInProject = false;
  Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn5"))->click();
  EXPECT_EQ(Host.Messages.value(1), QStringLiteral("strXmlImported"));
  EXPECT_FALSE(Settings.HolidaysEditedInProject);
  EXPECT_FALSE(Dialog.HasUnsavedChanges(etHoliday));
  EXPECT_EQ(Dialog.Model(etHoliday).rowCount(), int(Events->RowCount(etHoliday)));
  EXPECT_GT(Events->RowCount(etHoliday), 0);
  // Imported again, the same rows are not added twice.
  Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn5"))->click();
  // Rows already in the table are recognised, so the count stays at that of the shipped file
  // rather than doubling.
  EXPECT_EQ(Dialog.Model(etHoliday).rowCount(), int(ShippedCount("English.evn")));

  // A calendar import says how many events it skipped; one without a usable event changes nothing.
  const int64_t Holidays = Events->RowCount(etHoliday);
  // Uses EXPECT because an ASSERT returns without a value, which a lambda returning a string does
  // not allow. File is closed when the lambda ends, so the text is on disk before the import reads
  // it.
  auto WriteIcs = [&](const char *Name, const QByteArray &Text) {
    QFile File(Home.filePath(QLatin1StringView(Name)));
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
    return File.fileName();
  };
  // The event has a summary but no DTSTART, so there is no day to put it on.
  Host.ChosenFile = WriteIcs("none.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn5"))->click();
  EXPECT_EQ(Host.Messages.value(3), QStringLiteral("no events found"));
  EXPECT_EQ(Events->RowCount(etHoliday), Holidays);
  // The same undated event plus a dated one: one row is added and one event is reported as
  // skipped.
  Host.ChosenFile = WriteIcs("two.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\n"
                                        "BEGIN:VEVENT\r\nDTSTART:20160501\r\nSUMMARY:May\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn5"))->click();
  // One line for each kind of outcome that occurred; kinds without events add no line.
  EXPECT_EQ(Host.Messages.value(4), QStringLiteral("strIcsImported\nstrIcsSkipped"));
  // The calendar's date joins the set's holidays, and the project's holidays count as edited.
  EXPECT_EQ(Events->RowCount(etHoliday), Holidays + 1);
  EXPECT_EQ(Events->Rows(etHoliday).back().Opis, QStringLiteral("May"));
  EXPECT_EQ(Events->Rows(etHoliday).front().Opis, QStringLiteral("New Year's Day"));
  EXPECT_TRUE(Settings.HolidaysEditedInProject);
  EXPECT_TRUE(Settings.TableEditedInProject[etHoliday]);
  // Edits are tracked for each table, so importing holidays leaves the name days unmarked.
  EXPECT_FALSE(Settings.TableEditedInProject[etImiona]);
}

// Closing the holiday settings with rows imported or typed since they were shown asks: Cancel
// stays, No drops them, Yes keeps them for the project. The save button names its file in the
// save dialog and writes nothing when that is cancelled.
TEST_F(SettingsDialogTest, ClosingWithUnsavedChangesAsks) {
  TCalendarU1 Dialog(Context());
  Settings.HolidaySet = QStringLiteral("English");
  Dialog.show();
  Choose(Dialog, "cHolDays1", QStringLiteral("English"));
  // A copy of the untouched rows; the counts below are measured against its size.
  const std::vector<TEventRow> Set = Events->Rows(etHoliday);
  const QString SetFile = Host.Events + QStringLiteral("English.evn");
  QFile File(SetFile);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  // Kept to show at the end that no save changed the set's own file. File is closed afterwards
  // because an open QFile cannot be opened again.
  const QByteArray SetBytes = File.readAll();
  File.close();
  Host.ChosenFile = Home.filePath(QStringLiteral("family.ics"));
  QFile Ics(Host.ChosenFile);
  ASSERT_TRUE(Ics.open(QIODevice::WriteOnly));
  // The yearly rule becomes a single repeating row, not one for each year, so an import adds
  // exactly one row to Set.
  Ics.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:19900314\r\nSUMMARY:Anna's birthday\r\n"
            "RRULE:FREQ=YEARLY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  // Flushes the text, so that the import finds the complete file.
  Ics.close();

  // Kept tells whether the imported row is still there after accept(). mrYes comes last on
  // purpose: its extra row stays in the table, and the checks after the loop build on it.
  struct TCase {
    int Answer;
    bool Closed, Kept;
  } Cases[] = {{mrCancel, false, true}, {mrNo, true, false}, {mrYes, true, true}};
  for (const TCase &Case : Cases) {
    Settings.HolidaysEditedInProject = false;
    // The showing sets the state that accept() compares with.
    Dialog.show();
    Dialog.findChild<QPushButton *>(QStringLiteral("sBitBtn5"))->click();
    // Stops at once if a round did not begin with the plain set, since the later counts would then
    // mean nothing.
    ASSERT_EQ(Events->RowCount(etHoliday), int64_t(Set.size() + 1)) << Case.Answer;
    Host.Questions.clear();
    Host.Answer = Case.Answer;
    Dialog.accept();
    EXPECT_EQ(Host.Questions.value(0), QStringLiteral("strkeepholidays")) << Case.Answer;
    EXPECT_EQ(Dialog.isVisible(), !Case.Closed) << Case.Answer;
    EXPECT_EQ(Events->RowCount(etHoliday), int64_t(Set.size() + (Case.Kept ? 1 : 0))) << Case.Answer;
    EXPECT_EQ(Settings.HolidaysEditedInProject, Case.Kept) << Case.Answer;
    // After Cancel the dialog is still open with the imported row. Answering No drops the row and
    // closes, so the next round starts from Set again.
    if (!Case.Closed) {
      Host.Answer = mrNo;
      Dialog.accept();
    }
    EXPECT_FALSE(Dialog.isVisible());
  }
  // Nothing changed since the showing: no question.
  Host.Questions.clear();
  // The row kept by the mrYes round was there at this showing, so it no longer counts as a change.
  Dialog.show();
  Dialog.accept();
  EXPECT_TRUE(Host.Questions.isEmpty());

  // Choosing another set over the rows kept for the project asks first; No keeps them and
  // the choice.
  Dialog.show();
  Host.Answer = mrNo;
  Choose(Dialog, "cHolDays1", QStringLiteral("Polska"));
  EXPECT_EQ(Host.Questions.value(0), QStringLiteral("strreplaceholiday"));
  // The list goes back to the set in use, whereas TfrmLoadSettings leaves the refused choice
  // standing.
  EXPECT_EQ(Combo(Dialog, "cHolDays1")->currentText(), QStringLiteral("English"));
  EXPECT_EQ(Events->RowCount(etHoliday), int64_t(Set.size() + 1));
  // Adds a row without a text: the table now holds the set, the birthday and this blank row.
  Dialog.findChild<QPushButton *>(QStringLiteral("HolidayAdd"))->click();
  EXPECT_EQ(Events->RowCount(etHoliday), int64_t(Set.size() + 2));

  // The save button asks for the name; cancelled, it writes nothing.
  Host.ChosenFile.clear();
  // The empty path is how the fake host reports a cancelled save dialog.
  Dialog.findChild<QPushButton *>(QStringLiteral("sApply1"))->click();
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), SetBytes);
  File.close();
  // Named "Family" in the events folder, the table becomes that set, saved.
  Host.ChosenFile = Host.Events + QStringLiteral("Family.evn");
  Dialog.findChild<QPushButton *>(QStringLiteral("sApply1"))->click();
  EXPECT_EQ(Settings.HolidaySet, QStringLiteral("Family"));
  EXPECT_EQ(Combo(Dialog, "cHolDays1")->currentText(), QStringLiteral("Family"));
  EXPECT_FALSE(Dialog.HasUnsavedChanges(etHoliday));
  EXPECT_FALSE(Settings.TableEditedInProject[etHoliday]);
  // Of Set.size() + 2 rows in the table, the blank one is left out of the file.
  EXPECT_EQ(ReadSetFile(Host.ChosenFile)->size(), Set.size() + 1) << "the row without a text is not filed";
  Host.Questions.clear();
  Dialog.accept();
  EXPECT_TRUE(Host.Questions.isEmpty());
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), SetBytes) << "the English set stays as it was";
}

// The message after a calendar import names what the table could not hold as the file says,
// ten names a line at most.
TEST_F(SettingsDialogTest, TheImportMessageNamesWhatWasLeftOut) {
  // Texts with placeholders replace the bare keys, so the inserted numbers and names can be
  // checked.
  Host.Texts = {{QStringLiteral("strIcsImported"), QStringLiteral("Imported %d")},
                {QStringLiteral("strIcsFirstDateOnly"), QStringLiteral("First date: %s")},
                {QStringLiteral("strIcsCutShort"), QStringLiteral("First %d days: %s")},
                {QStringLiteral("strIcsOutsideYears"), QStringLiteral("Not in %d-%d: %s")},
                {QStringLiteral("strIcsOverLimit"), QStringLiteral("Over %d dates: %s")},
                {QStringLiteral("strIcsSkipped"), QStringLiteral("Skipped %d")}};
  TCalendarU1 Dialog(Context());
  // Filled by hand: only the wording is tested, and no file is imported.
  TImportReport Report;
  Report.Calendar = true;
  Report.Events = 15;
  Report.Skipped = 1;
  // Twelve names against a limit of ten: E1 to E10 are listed, and the rest becomes "(+2)".
  for (int I = 1; I <= 12; ++I)
    Report.Calendars.FirstDateOnly << QStringLiteral("E%1").arg(I);
  Report.Calendars.CutShort = QStringList{QStringLiteral("Sabbatical")};
  Report.Calendars.OutsideYears = QStringList{QStringLiteral("Wedding")};
  Report.Calendars.OverLimit = QStringList{QStringLiteral("Forever")};
  // The limits 366, 2000-2200 and 500000 come from the program, as the report carries none of
  // them.
  EXPECT_EQ(Dialog.ImportMessage(Report).toStdString(), "Imported 15\n"
                                                        "First date: E1, E2, E3, E4, E5, E6, E7, E8, E9, E10, \u2026 (+2)\n"
                                                        "First 366 days: Sabbatical\n"
                                                        "Not in 2000-2200: Wedding\n"
                                                        "Over 500000 dates: Forever\n"
                                                        "Skipped 1");
}

TEST_F(SettingsDialogTest, UiLanguageChangeTranslatesTheNoneItems) {
  Settings.HolidaySet = QStringLiteral("(none)");
  TfrmLoadSettings Dialog(Context(), nullptr);
  Dialog.FormShow();
  const int64_t Imiona = Events->RowCount(etImiona);
  // Without rows at the start, the unchanged count at the end would prove nothing.
  ASSERT_GT(Imiona, 0);
  // Must change before the event is sent, since sendEvent delivers at once and the dialog fetches
  // the new text while handling it.
  Host.NoneText = QStringLiteral("(brak)");
  QEvent Change(QEvent::LanguageChange);
  QApplication::sendEvent(&Dialog, &Change);
  for (const char *Name : {"cHolDays1", "cbNamedays1"}) {
    EXPECT_EQ(Combo(Dialog, Name)->itemText(0), QStringLiteral("(brak)")) << Name;
    // The old text must be replaced, not left beside the new one.
    EXPECT_EQ(Combo(Dialog, Name)->findText(QStringLiteral("(none)")), -1) << Name;
  }
  EXPECT_EQ(Combo(Dialog, "cHolDays1")->currentIndex(), 0);
  EXPECT_EQ(Combo(Dialog, "cbNamedays1")->currentText(), QStringLiteral("Imieniny"));
  // The setting stores the item's displayed text, so it has to follow the translation; the old
  // text would match no item.
  EXPECT_EQ(Settings.HolidaySet, QStringLiteral("(brak)"));
  EXPECT_EQ(Settings.NameDaySet, QStringLiteral("Imieniny"));
  // Relabelling the list must not count as choosing a set, which would empty or reload the table.
  EXPECT_EQ(Events->RowCount(etImiona), Imiona);
}

TEST_F(SettingsDialogTest, EmptyPictureBoxShowsThePlaceholder) {
  TCalendarU1 Dialog(Context());
  Dialog.show();
  // The picture box is on this page. On a hidden page isVisibleTo would be false whatever the row
  // holds.
  Dialog.findChild<QTabWidget *>()->setCurrentIndex(1);
  auto *Box = Dialog.findChild<QLabel *>(QStringLiteral("ImageEnDBView1"));
  auto *X = Dialog.findChild<QLabel *>(QStringLiteral("sLabel2"));
  ASSERT_TRUE(Box && X);
  Events->Clear(etHoliday);
  // Two rows are needed: the first without a picture, the second pointing to a plain red image.
  TEventRow Row = TEventsDatabase::NewRecord(2017);
  Events->Append(etHoliday, Row);
  QImage Picture(8, 8, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  Row.Plik = Home.filePath(QStringLiteral("red.png"));
  ASSERT_TRUE(Picture.save(Row.Plik));
  Events->Append(etHoliday, Row);
  // The rows went straight into the database, so the model has to be told to read them again.
  Dialog.Model(etHoliday).Reload();

  const QImage Placeholder = TCalendarU1::PlaceholderImage().toImage();
  ASSERT_EQ(Placeholder.size(), QSize(32, 32));
  QImage Shown = Box->grab().toImage();
  ASSERT_EQ(Shown.size(), QSize(46, 46));
  // The 32-pixel placeholder is centred in the 46-pixel box, leaving (46 - 32) / 2 = 7 pixels on
  // each side. Point (16, 16) of the image is therefore at (23, 23) in the box.
  for (QPoint P : {QPoint(1, 1), QPoint(16, 16), QPoint(16, 9), QPoint(30, 30)})
    EXPECT_EQ(Shown.pixel(P + QPoint(7, 7)), Placeholder.pixel(P)) << P.x() << "," << P.y();
  // Lies in the 7-pixel margin, so it shows the box's background.
  EXPECT_EQ(QColor(Shown.pixel(3, 3)), QColor(Qt::white));
  EXPECT_FALSE(X->isVisibleTo(&Dialog));

  auto *Grid = Dialog.findChild<QTableView *>(QStringLiteral("HolidayGrid"));
  // Moving the current row is enough to change the picture.
  Grid->setCurrentIndex(Grid->model()->index(1, 0));
  Shown = Box->grab().toImage();
  EXPECT_EQ(QColor(Shown.pixel(23, 23)), QColor(Qt::red));
  // Unscaled, the 8-pixel picture would cover only about 19 to 26 in the middle. Red at (8, 8)
  // shows that it is enlarged to fill the box.
  EXPECT_EQ(QColor(Shown.pixel(8, 8)), QColor(Qt::red));
  EXPECT_TRUE(X->isVisibleTo(&Dialog));
}

TEST_F(SettingsDialogTest, OneWheelNotchOnAGridIsAnArrowKey) {
  TCalendarU1 Dialog(Context());
  Dialog.findChild<QTabWidget *>()->setCurrentIndex(2);
  Dialog.show();
  Dialog.activateWindow();
  // Keyboard focus needs an active window, which some platforms do not grant; the test is then
  // skipped, not failed.
  if (!QTest::qWaitForWindowActive(&Dialog))
    GTEST_SKIP() << "the window cannot be activated here";
  auto *Grid = Dialog.findChild<QTableView *>(QStringLiteral("ImionaGrid"));
  ASSERT_GT(Grid->model()->rowCount(), 5);
  Grid->setFocus();
  // Starts at row 2, away from the top, so that a step in either direction has somewhere to go.
  Grid->setCurrentIndex(Grid->model()->index(2, 0));
  ASSERT_EQ(QApplication::focusWidget(), Grid);
  // A wheel mouse of the test's own.
  static const auto *Mouse = new QPointingDevice(
      QStringLiteral("wheel"), 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
      QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 1, 3);
  // Row is the expected position after the event, counted on from the case before: 2, 3, 4, then
  // back to 3. Qt reports one notch as 120, negative towards the user. Double notches and notches
  // with Ctrl or Shift leave the row at 3.
  const struct {
    int Delta;
    Qt::KeyboardModifiers Keys;
    int Row;
  } Cases[] = {{-120, Qt::NoModifier, 3}, {-120, Qt::NoModifier, 4}, {120, Qt::NoModifier, 3},
               {240, Qt::NoModifier, 3},  {-240, Qt::NoModifier, 3}, {-120, Qt::ControlModifier, 3},
               {120, Qt::ShiftModifier, 3}};
  for (const auto &Case : Cases) {
    QWheelEvent Wheel(QPointF(5, 5), Grid->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, Case.Delta),
                      Qt::NoButton, Case.Keys, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, Mouse);
    // Sent to the viewport, the part of a scrolling widget that receives the mouse's events.
    QApplication::sendEvent(Grid->viewport(), &Wheel);
    EXPECT_EQ(Grid->currentIndex().row(), Case.Row) << Case.Delta << " " << int(Case.Keys);
  }
  // Without the focus on the grid a notch moves nothing.
  Dialog.findChild<QWidget *>(QStringLiteral("ImionaDay"))->setFocus();
  QWheelEvent Wheel(QPointF(5, 5), Grid->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, Mouse);
  QApplication::sendEvent(Grid->viewport(), &Wheel);
  // Still 3 from the last case; with the focus on the grid, this notch would have led to row 4.
  EXPECT_EQ(Grid->currentIndex().row(), 3);
}
