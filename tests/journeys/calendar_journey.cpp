// The calendar's dates as a person sets them: family dates imported beside the public holidays,
// Polish name days on a shipped template, and a month grid drawn the size it is meant to be.

#include "calendarsteps.h"
#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "platform/gfx/bitmap32.h"

#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QTableView>
#include <QToolButton>

using namespace calendarsteps;
using namespace editorsteps;
using namespace journeyfixture;

namespace {

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A family calendar as calendar programs write it: a birthday every year in January and a
// wedding on one day.
QString WriteFamilyCalendar(TJourney &j) {
  const QString path = j.DocumentsFolder() + QStringLiteral("family.ics");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Family//EN\r\n"
          "BEGIN:VEVENT\r\nUID:1@family\r\nDTSTART;VALUE=DATE:19800120\r\nRRULE:FREQ=YEARLY\r\n"
          "SUMMARY:Anna's birthday\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:2@family\r\nDTSTART;VALUE=DATE:20270123\r\nSUMMARY:Wedding\r\nEND:VEVENT\r\n"
          "END:VCALENDAR\r\n");
  return path;
}

// The texts of a table view's rows in one column.
QStringList ColumnTexts(QTableView *View, int Column) {
  QStringList texts;
  for (int r = 0; View && r < View->model()->rowCount(); ++r)
    texts << View->model()->index(r, Column).data().toString();
  return texts;
}

} // namespace

// Calendar Settings → Edit → Import of a family calendar: its dates join the English holidays;
// Close asks before anything is dropped (Cancel stays, Yes keeps); the save button names its
// file and, cancelled, writes nothing; Apply with the same set keeps the project's dates, and the
// January grid shows New Year's Day and the birthday side by side. The English set file never
// changes.
TEST(Journeys, FamilyDatesBesideTheHolidays) {
  TJourney j(QStringLiteral("family_dates"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TdtpCalendarShape *grid = DrawGrid(j, {5, 5}, {145, 95});
  ASSERT_TRUE(grid);
  const QString setFile = j.HomeFolder() + QStringLiteral("/.local/share/Denvarik/Orvatia/data/events/English.evn");
  const QByteArray setBytes = ReadAll(setFile);
  ASSERT_FALSE(setBytes.isEmpty()) << "the user's English holiday set";
  const QString family = WriteFamilyCalendar(j);

  bool imported = false;
  QStringList rows;
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), QStringLiteral("2027")));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Month")), QStringLiteral("January")));
    EXPECT_EQ(j.Labelled<QComboBox>(&d, QStringLiteral("Holidays and events"))->currentText(), QStringLiteral("English"));
    j.WhenModal(QStringLiteral("Holidays setting"), [&](QWidget &h) {
      ASSERT_TRUE(j.ChooseTab(&h, QStringLiteral("Holidays and Events")));
      j.WhenModal(QStringLiteral("Import"), [&](QWidget &f) { EXPECT_TRUE(j.TypeFileName(f, family)); });
      j.WhenModal(QStringLiteral("Information"), [&](QWidget &m) {
        imported = MessageText(m).contains(QStringLiteral("Events imported: 2"));
        j.ClickButton(&m, QStringLiteral("OK"));
      });
      j.ClickButton(&h, QStringLiteral("Import"));
      j.Settle(100);
      rows = ColumnTexts(h.findChild<QTableView *>(QStringLiteral("HolidayGrid")), 3);
      j.Shot(QStringLiteral("imported"));
      // The save button names the file it writes: the chosen set is proposed, and nothing is
      // written when the dialog is cancelled.
      j.WhenModal(QStringLiteral("Save"), [&](QWidget &s) {
        auto *name = j.Labelled<QLineEdit>(&s, QStringLiteral("File name"));
        EXPECT_TRUE(name && name->text().contains(QStringLiteral("English"))) << (name ? name->text().toStdString() : "");
        j.ClickButton(&s, QStringLiteral("Cancel"));
      });
      j.ClickButton(&h, QStringLiteral("Save"));
      // Close asks: Cancel stays in the dialog, Yes keeps the dates for the project.
      j.WhenModal(QStringLiteral("Warning"), [&](QWidget &q) {
        EXPECT_TRUE(MessageText(q).contains(QStringLiteral("Keep the changes"))) << MessageText(q).toStdString();
        j.ClickButton(&q, QStringLiteral("Cancel"));
      });
      j.ClickButton(&h, QStringLiteral("Close"));
      j.Settle(50);
      EXPECT_TRUE(h.isVisible()) << "Cancel stays in the dialog";
      j.WhenModal(QStringLiteral("Warning"), [&](QWidget &q) { j.ClickButton(&q, QStringLiteral("Yes")); });
      j.ClickButton(&h, QStringLiteral("Close"));
    });
    j.ClickButton(&d, QStringLiteral("Edit"));
    // Apply with the set the dates were imported beside keeps them without a question.
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(300);
  j.Shot(QStringLiteral("applied"));

  EXPECT_TRUE(imported);
  EXPECT_TRUE(rows.contains(QStringLiteral("New Year's Day"))) << rows.join(u'|').toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("Christmas Day")));
  EXPECT_TRUE(rows.contains(QStringLiteral("Anna's birthday")));
  EXPECT_TRUE(rows.contains(QStringLiteral("Wedding")));
  grid = FirstGrid(doc, 0);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->GetMonth(), 1);
  EXPECT_EQ(grid->GetYear(), 2027);
  const QStringList shown = EventTexts(*grid);
  EXPECT_TRUE(shown.contains(QStringLiteral("New Year's Day"))) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Anna's birthday"))) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Wedding"))) << shown.join(u'|').toStdString();
  EXPECT_EQ(ReadAll(setFile), setBytes) << "the English set file stays as it was";
  QuitWithoutSaving(j);
}

// The same import, then Apply, and Apply again later: the dates are still there each time (an
// import counts as an edit of the project's holidays).
TEST(Journeys, ApplyKeepsImportedDates) {
  TJourney j(QStringLiteral("apply_keeps_import"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(DrawGrid(j, {5, 5}, {145, 95}));
  const QString family = WriteFamilyCalendar(j);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), QStringLiteral("2027")));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Month")), QStringLiteral("January")));
    j.WhenModal(QStringLiteral("Holidays setting"), [&](QWidget &h) {
      ASSERT_TRUE(j.ChooseTab(&h, QStringLiteral("Holidays and Events")));
      j.WhenModal(QStringLiteral("Import"), [&](QWidget &f) { EXPECT_TRUE(j.TypeFileName(f, family)); });
      j.WhenModal(QStringLiteral("Information"), [&](QWidget &m) { j.ClickButton(&m, QStringLiteral("OK")); });
      j.ClickButton(&h, QStringLiteral("Import"));
      j.WhenModal(QStringLiteral("Warning"), [&](QWidget &q) { j.ClickButton(&q, QStringLiteral("Yes")); });
      j.ClickButton(&h, QStringLiteral("Close"));
    });
    j.ClickButton(&d, QStringLiteral("Edit"));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  TdtpCalendarShape *grid = FirstGrid(doc, 0);
  ASSERT_TRUE(grid);
  EXPECT_TRUE(EventTexts(*grid).contains(QStringLiteral("Anna's birthday")));

  // Apply once more, the dates kept again; the set's own holidays are there too.
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(200);
  grid = FirstGrid(doc, 0);
  ASSERT_TRUE(grid);
  const QStringList shown = EventTexts(*grid);
  EXPECT_TRUE(shown.contains(QStringLiteral("Anna's birthday"))) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("New Year's Day"))) << shown.join(u'|').toStdString();
  QuitWithoutSaving(j);
}

// The twelve-month template with Polish holidays and name days: the January grid shows the
// name days of the ordinary days and the holiday on New Year's Day, as printed.
TEST(Journeys, PolishNameDaysOnATemplate) {
  TJourney j(QStringLiteral("name_days"));
  ToTheEditor(j);
  ChooseTemplate(j, QStringLiteral("Calendar 12 months.ovp"));
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), QStringLiteral("2027")));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Name Days")), QStringLiteral("Imieniny")));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Holidays and events")), QStringLiteral("Polska")));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(j.ChooseMenu({j.Lng(QStringLiteral("frmMain/mniFile1.Caption"), QStringLiteral("File")),
                            j.Lng(QStringLiteral("frmMain/acFileOpen.Caption"), QStringLiteral("Open"))}));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(400);
  j.Shot(QStringLiteral("name-days"));
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.PageCount(), 12);
  TdtpCalendarShape *january = FirstGrid(doc, 0);
  ASSERT_TRUE(january);
  EXPECT_EQ(january->GetMonth(), 1);
  const QStringList shown = EventTexts(*january);
  EXPECT_TRUE(shown.contains(QStringLiteral("Nowy Rok"))) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Izydora, Bazylego, Grzegorza"))) << "2 January";
  EXPECT_TRUE(shown.contains(QStringLiteral("Agnieszki, Jarosława, Nory"))) << "21 January";
  EXPECT_FALSE(shown.contains(QStringLiteral("Mieczysława, Mieszka, Marii"))) << "New Year's Day shows its holiday";
  TdtpCalendarShape *december = FirstGrid(doc, 11);
  ASSERT_TRUE(december);
  EXPECT_TRUE(EventTexts(*december).contains(QStringLiteral("Mikołaja, Jaremy, Emiliana"))) << "6 December";
  j.Stop();
}

// On the 15 x 10 cm paper a month grid drawn 64 mm wide takes the rectangle drawn and stays on
// the page.
TEST(Journeys, AMonthGridDrawnByHand) {
  TJourney j(QStringLiteral("drawn_grid"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("frmMain/tsUser.Caption"), QStringLiteral("Settings"))));
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("frmMain/tsProjectSettings.Caption"), QStringLiteral("Project settings"))));
  j.Settle(100);
  auto *small = j.Main().findChild<QToolButton *>(QStringLiteral("sformat2"));
  ASSERT_TRUE(small && small->isVisible());
  j.Click(small);
  j.Settle(300);
  TdtpPage *page = doc.GetCurrentPage();
  ASSERT_TRUE(page);
  const float w = page->GetPageWidth(), h = page->GetPageHeight();
  EXPECT_NEAR(std::max(w, h), 152.4, 0.5);
  EXPECT_NEAR(std::min(w, h), 101.6, 0.5);

  TdtpCalendarShape *grid = DrawGrid(j, {10, 10}, {74, 58});
  ASSERT_TRUE(grid);
  j.Shot(QStringLiteral("drawn"));
  const float mm = 1.5f; // a pixel of the page view and the snapping of the drag
  EXPECT_NEAR(grid->DocLeft(), 10, mm);
  EXPECT_NEAR(grid->DocTop(), 10, mm);
  EXPECT_NEAR(grid->DocWidth(), 64, mm);
  EXPECT_NEAR(grid->DocHeight(), 48, mm);
  EXPECT_LE(grid->DocLeft() + grid->DocWidth(), w);
  EXPECT_LE(grid->DocTop() + grid->DocHeight(), h);
  // It keeps that size when it is painted and selected.
  j.Settle(300);
  EXPECT_NEAR(grid->DocWidth(), 64, mm);
  EXPECT_NEAR(grid->DocHeight(), 48, mm);
  QuitWithoutSaving(j);
}
