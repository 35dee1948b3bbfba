// The sets and the calendar language of one project in the calendar settings dialog: a set
// chosen stays chosen through the holiday settings, Apply replaces edited rows only by another
// set, a new project starts from its sets, and a project's own language is selected.

#include "calendar/calendaru1.h"
#include "calendar/calendarsettings.h"
#include "calendar/holidayfiles.h"
#include "calendar/loadsettings.h"
#include "fakecalendarhost.h"

#include "engine/document/document.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ProjectSetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    const QString Data = Home.filePath(QStringLiteral("data/"));
    Events = std::make_unique<TEventsDatabase>(Data, QStringLiteral(ORV_SOURCE_DIR "/resources/events/"),
                                               QLocale(QLocale::English, QLocale::UnitedKingdom));
    Host.Events = Data + QStringLiteral("events/");
    Host.Languages = {QStringLiteral("Deutsch"), QStringLiteral("Polski")};
    Host.Locales = {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Polish, QLocale::Poland)};
    Settings.HolidaySet = QStringLiteral("English");
    Settings.NameDaySet = QStringLiteral("(none)");
  }
  TCalendarContext Context() { return {Doc, *Events, Settings, Host}; }
  static QComboBox *Combo(QWidget &Dialog, const char *Name) {
    return Dialog.findChild<QComboBox *>(QLatin1StringView(Name));
  }
  static void Choose(QWidget &Dialog, const char *Name, const QString &Text) {
    QComboBox *C = Combo(Dialog, Name);
    C->setCurrentIndex(C->findText(Text));
  }
  static void Click(QWidget &Dialog, const char *Name) {
    Dialog.findChild<QPushButton *>(QLatin1StringView(Name))->click();
  }
  std::vector<TEventRow> SetRows(const char *File) {
    std::vector<TEventRow> Rows = *ReadSetFile(Host.Events + QLatin1StringView(File));
    return Rows;
  }
  // The table's rows without their ids.
  std::vector<TEventRow> Rows(TEventTable Table) {
    std::vector<TEventRow> Rows = Events->Rows(Table);
    for (TEventRow &R : Rows)
      R.RowId = 0;
    return Rows;
  }
  // A row imported for this project, kept as the holiday settings keep it.
  void ImportBirthday() {
    TEventRow Birthday = TEventsDatabase::NewRecord(2027);
    Birthday.Day = 14;
    Birthday.Month = 3;
    Birthday.Opis = QStringLiteral("Anna's birthday");
    Events->Append(etHoliday, Birthday);
    Settings.HolidaysEditedInProject = true;
    Settings.TableEditedInProject[etHoliday] = true;
  }
  bool HoldsBirthday() {
    for (const TEventRow &R : Events->Rows(etHoliday))
      if (R.Opis == u"Anna's birthday")
        return true;
    return false;
  }

  QTemporaryDir Home;
  TdtpDocument Doc;
  TFakeCalendarHost Host;
  TCalendarSettings Settings;
  std::unique_ptr<TEventsDatabase> Events;
};

} // namespace

// The sets chosen in the boxes are those the holiday settings show, those the boxes show after
// it closed, and those Apply loads.
TEST_F(ProjectSetsTest, AChosenSetStaysChosenThroughEdit) {
  TCalendarU1 Holidays(Context());
  TfrmLoadSettings Dialog(Context(), &Holidays);
  Dialog.show();
  Choose(Dialog, "cbNamedays1", QStringLiteral("Imieniny"));
  Choose(Dialog, "cHolDays1", QStringLiteral("Polska"));
  QString Shown[2];
  QTimer::singleShot(0, &Holidays, [&] {
    Shown[etHoliday] = Combo(Holidays, "cHolDays1")->currentText();
    Shown[etImiona] = Combo(Holidays, "cbNamedays1")->currentText();
    Holidays.accept();
  });
  Click(Dialog, "sBitBtn3");
  EXPECT_EQ(Shown[etHoliday], QStringLiteral("Polska"));
  EXPECT_EQ(Shown[etImiona], QStringLiteral("Imieniny"));
  EXPECT_EQ(Combo(Dialog, "cHolDays1")->currentText(), QStringLiteral("Polska"));
  EXPECT_EQ(Combo(Dialog, "cbNamedays1")->currentText(), QStringLiteral("Imieniny"));
  Click(Dialog, "sBitBtn1");
  EXPECT_TRUE(Host.Questions.isEmpty()) << Host.Questions.join(u'|').toStdString();
  EXPECT_EQ(Rows(etHoliday), SetRows("Polska.evn"));
  EXPECT_EQ(Rows(etImiona), SetRows("Imieniny.nmd"));
  EXPECT_EQ(Settings.HolidaySet, QStringLiteral("Polska"));
  EXPECT_EQ(Settings.NameDaySet, QStringLiteral("Imieniny"));

  // A set chosen in the holiday settings is the project's choice too; Cancel puts back the set
  // of before, in the table as well.
  Dialog.show();
  QTimer::singleShot(0, &Holidays, [&] {
    Choose(Holidays, "cHolDays1", QStringLiteral("English"));
    Holidays.accept();
  });
  Click(Dialog, "sBitBtn3");
  EXPECT_EQ(Combo(Dialog, "cHolDays1")->currentText(), QStringLiteral("English"));
  EXPECT_EQ(Rows(etHoliday), SetRows("English.evn"));
  Click(Dialog, "sBitBtn2");
  EXPECT_EQ(Settings.HolidaySet, QStringLiteral("Polska"));
  EXPECT_EQ(Rows(etHoliday), SetRows("Polska.evn"));
}

// Apply with the sets the tables hold asks nothing and keeps what was imported; another set asks,
// and only Yes replaces the imported rows.
TEST_F(ProjectSetsTest, ApplyAsksOnlyWhenAnotherSetWouldReplaceEditedRows) {
  TfrmLoadSettings Dialog(Context(), nullptr);
  Dialog.show();
  ImportBirthday();
  for (int Round = 0; Round < 2; ++Round) {
    Dialog.show();
    Click(Dialog, "sBitBtn1");
    EXPECT_TRUE(Host.Questions.isEmpty()) << Round;
    EXPECT_TRUE(HoldsBirthday()) << Round;
    EXPECT_TRUE(Settings.HolidaysEditedInProject) << Round;
    EXPECT_TRUE(Settings.TableEditedInProject[etHoliday]) << Round;
  }
  for (const int Answer : {mrNo, mrYes}) {
    Host.Questions.clear();
    Host.Answer = Answer;
    Dialog.show();
    Host.Answer = mrNo;
    Choose(Dialog, "cHolDays1", QStringLiteral("Polska"));
    Host.Answer = Answer;
    Click(Dialog, "sBitBtn1");
    EXPECT_EQ(Host.Questions, QStringList(2, QStringLiteral("strreplaceholiday"))) << Answer;
    EXPECT_EQ(HoldsBirthday(), Answer == mrNo) << Answer;
    EXPECT_EQ(Settings.HolidaysEditedInProject, Answer == mrNo) << Answer;
    if (Answer == mrYes) {
      EXPECT_EQ(Rows(etHoliday), SetRows("Polska.evn"));
    }
    Settings.HolidaySet = QStringLiteral("English");
  }

  // A project reopened: its calendars hold the edited rows (the flag), the tables a set. Apply
  // keeps the calendars' rows and asks nothing.
  Host.Questions.clear();
  Settings.HolidaysEditedInProject = true;
  Dialog.show();
  Click(Dialog, "sBitBtn1");
  EXPECT_TRUE(Host.Questions.isEmpty());
  EXPECT_TRUE(Settings.HolidaysEditedInProject);
}

// A new project: the rows the last one edited give way to its chosen sets; tables that hold a
// set as its file has it are left as they are.
TEST_F(ProjectSetsTest, ANewProjectStartsWithTheChosenSets) {
  TfrmLoadSettings Dialog(Context(), nullptr);
  Dialog.show();
  Click(Dialog, "sBitBtn1");
  ImportBirthday();
  TEventRow Typed = TEventsDatabase::NewRecord(2027);
  Typed.Opis = QStringLiteral("typed");
  Events->Append(etImiona, Typed);
  Dialog.StartProject();
  EXPECT_FALSE(HoldsBirthday());
  EXPECT_EQ(Rows(etHoliday), SetRows("English.evn"));
  EXPECT_EQ(Events->RowCount(etImiona), 1) << "a table not edited for the project is not loaded again";
  EXPECT_FALSE(Settings.HolidaysEditedInProject);
  EXPECT_FALSE(Settings.TablesEditedInProject());

  // Choosing a set then asks nothing.
  Dialog.show();
  Choose(Dialog, "cHolDays1", QStringLiteral("Polska"));
  Click(Dialog, "sBitBtn1");
  EXPECT_TRUE(Host.Questions.isEmpty());
  EXPECT_EQ(Rows(etHoliday), SetRows("Polska.evn"));
}

// A project names its calendar language by locale: the dialog shows the program language of that
// locale, another item of its language, or an item of its own; the names follow.
TEST_F(ProjectSetsTest, TheProjectsLanguageIsSelected) {
  TfrmLoadSettings Dialog(Context(), nullptr);
  Dialog.show();
  Click(Dialog, "sBitBtn1");
  const struct {
    QLocale Locale;
    const char *Item, *March;
  } Cases[] = {{QLocale(QLocale::Polish, QLocale::Poland), "Polski", "marzec"},
               {QLocale(QLocale::German, QLocale::Austria), "Deutsch", "März"},
               {QLocale(QLocale::French, QLocale::France), "français", "mars"}};
  for (const auto &Case : Cases) {
    Settings.SetProjectLanguage(Case.Locale);
    Dialog.show();
    EXPECT_EQ(Combo(Dialog, "cbLanguage1")->currentText(), QString::fromUtf8(Case.Item));
    EXPECT_EQ(Combo(Dialog, "sComboMonth1")->itemText(2), QString::fromUtf8(Case.March));
    EXPECT_EQ(Events->LanguageRows()[2].Long[nlLocal], QString::fromUtf8(Case.March));
    Click(Dialog, "sBitBtn1");
    EXPECT_EQ(Settings.Language, QString::fromUtf8(Case.Item));
  }
  // The language added for a project stays selectable; the language named by text is kept.
  EXPECT_EQ(Settings.Locale().name(), QStringLiteral("fr_FR"));
  Dialog.show();
  EXPECT_EQ(Combo(Dialog, "cbLanguage1")->currentText(), QStringLiteral("français"));
  EXPECT_EQ(Combo(Dialog, "cbLanguage1")->findText(QStringLiteral("français")),
            Combo(Dialog, "cbLanguage1")->count() - 1);
  Click(Dialog, "sBitBtn2");
}
