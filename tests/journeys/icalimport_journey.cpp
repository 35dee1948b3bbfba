// A family's trip imported from a calendar file: three days marked on the June grid, the
// message counting the events, the table's heads in the person's language, and an import the
// person then did not keep leaves the saved project unchanged. A calendar of days around a
// clock change, imported on a computer whose clocks skip midnight (CTest runs that journey
// with TZ=America/Santiago, where 5 September 2027 begins at 01:00), keeps every day.

#include "calendarsteps.h"
#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

#include <functional>

using namespace calendarsteps;
using namespace editorsteps;
using namespace journeyfixture;

namespace {

// A three-day trip in June 2028 and a weekly swim, as calendar programs write them.
QString WriteTripCalendar(TJourney &j) {
  const QString path = j.DocumentsFolder() + QStringLiteral("trip.ics");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Family//EN\r\n"
          "BEGIN:VEVENT\r\nUID:trip@family\r\nDTSTART;VALUE=DATE:20280612\r\nDTEND;VALUE=DATE:20280615\r\n"
          "SUMMARY:Trip to the sea\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:swim@family\r\nDTSTART;TZID=Europe/London:20280601T180000\r\n"
          "RRULE:FREQ=WEEKLY;BYDAY=TH\r\nSUMMARY:Swimming\r\nEND:VEVENT\r\n"
          "END:VCALENDAR\r\n");
  return path;
}

// Days around the clock change of America/Santiago on 5 September 2027: a trip ending on it,
// a birthday on it, a yearly day of the month (every month, which the table cannot hold) and
// a date long before the calendar's years.
QString WriteClockChangeCalendar(TJourney &j) {
  const QString path = j.DocumentsFolder() + QStringLiteral("septiembre.ics");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Familia//ES\r\nX-WR-TIMEZONE:America/Santiago\r\n"
          "BEGIN:VEVENT\r\nUID:trip@familia\r\nDTSTART;VALUE=DATE:20270902\r\nDTEND;VALUE=DATE:20270905\r\n"
          "SUMMARY:Trip to the lakes\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:birthday@familia\r\nDTSTART;VALUE=DATE:20270905\r\nDTEND;VALUE=DATE:20270906\r\n"
          "SUMMARY:Birthday\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:rent@familia\r\nDTSTART;VALUE=DATE:20270910\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=10\r\n"
          "SUMMARY:Rent\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:wedding@familia\r\nDTSTART;VALUE=DATE:19700905\r\nSUMMARY:Wedding\r\nEND:VEVENT\r\n"
          "END:VCALENDAR\r\n");
  return path;
}

// The day numbers under which the grid draws Text, as it prints: the nearest day number above
// each of its lines.
QStringList DaysOf(TdtpCalendarShape &Grid, const QString &Text) {
  std::vector<TCalendarText> texts;
  Grid.TextRecorder = [&texts](const TCalendarText &T) { texts.push_back(T); };
  Grid.RenderToBitmap(int(Grid.DocWidth() * 4), int(Grid.DocHeight() * 4), TDeviceType::dtPrinter, 0);
  Grid.TextRecorder = nullptr;
  QStringList days;
  for (const TCalendarText &t : texts) {
    if (t.Set != cfEvent || t.Text != Text) continue;
    const TCalendarText *best = nullptr;
    double bestDistance = 1e30;
    for (const TCalendarText &n : texts) {
      bool number = false;
      n.Text.toInt(&number);
      if (n.Set != cfGeneral || !number || n.Y > t.Y) continue;
      const double d = std::hypot(n.X - t.X, n.Y - t.Y);
      if (d < bestDistance) bestDistance = d, best = &n;
    }
    days << (best ? best->Text : QStringLiteral("?"));
  }
  return days;
}

// In the holiday settings dialog: Import of the file, its message read and answered.
void ImportInto(TJourney &j, QWidget &h, const QString &file, QString *message) {
  ASSERT_TRUE(j.ChooseTab(&h, QStringLiteral("Holidays and Events")));
  j.WhenModal(QStringLiteral("Import"), [&j, file](QWidget &f) { EXPECT_TRUE(j.TypeFileName(f, file)); });
  j.WhenModal(QStringLiteral("Information"), [&j, message](QWidget &m) {
    *message = MessageText(m);
    j.Shot(QStringLiteral("imported-message"));
    j.ClickButton(&m, QStringLiteral("OK"));
  });
  j.ClickButton(&h, QStringLiteral("Import"));
  j.Settle(100);
}

// The calendar settings set to Year and Month, File imported in the holiday settings (Inside
// then runs there) and kept, and the settings applied; the import's message.
QString ImportAndApply(TJourney &j, const QString &file, const QString &year, const QString &month,
                       const std::function<void(QWidget &)> &inside = {}) {
  QString message;
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), year));
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Month")), month));
    j.WhenModal(QStringLiteral("Holidays setting"), [&](QWidget &h) {
      ImportInto(j, h, file, &message);
      if (inside) inside(h);
      j.WhenModal(QStringLiteral("Warning"), [&](QWidget &q) { j.ClickButton(&q, QStringLiteral("Yes")); });
      j.ClickButton(&h, QStringLiteral("Close"));
    });
    j.ClickButton(&d, QStringLiteral("Edit"));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  EXPECT_TRUE(OpenProjectSettings(j));
  EXPECT_TRUE(j.WaitForModals());
  j.Settle(300);
  return message;
}

} // namespace

TEST(Journeys, AThreeDayTripFromACalendarFile) {
  TJourney j(QStringLiteral("ics_trip"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(DrawGrid(j, {5, 5}, {195, 140}));
  const QString trip = WriteTripCalendar(j);

  QStringList heads;
  const QString message = ImportAndApply(j, trip, QStringLiteral("2028"), QStringLiteral("June"), [&](QWidget &h) {
    auto *grid = h.findChild<QTableView *>(QStringLiteral("HolidayGrid"));
    for (int c = 0; grid && c < grid->model()->columnCount(); ++c)
      heads << grid->model()->headerData(c, Qt::Horizontal).toString();
    j.Shot(QStringLiteral("imported"));
  });
  j.Shot(QStringLiteral("june"));

  EXPECT_TRUE(message.contains(QStringLiteral("Events imported: 2"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("Kept only on their first date"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("Swimming"))) << message.toStdString();
  EXPECT_FALSE(message.contains(QStringLiteral("Trip"))) << message.toStdString();
  EXPECT_EQ(heads, (QStringList{QStringLiteral("Day"), QStringLiteral("Month"), QStringLiteral("Year"),
                                QStringLiteral("Description"), QStringLiteral("Picture"), QStringLiteral("Only this year")}));
  TdtpCalendarShape *grid = FirstGrid(doc);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->GetMonth(), 6);
  EXPECT_EQ(grid->GetYear(), 2028);
  EXPECT_EQ(DaysOf(*grid, QStringLiteral("Trip to the sea")),
            (QStringList{QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14")}));
  EXPECT_EQ(DaysOf(*grid, QStringLiteral("Swimming")), QStringList{QStringLiteral("1")});
  QuitWithoutSaving(j);
}

TEST(Journeys, DaysAroundAClockChangeAreAllMarked) {
  TJourney j(QStringLiteral("ics_clock_change"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(DrawGrid(j, {5, 5}, {195, 140}));
  const QString file = WriteClockChangeCalendar(j);
  const QString message = ImportAndApply(j, file, QStringLiteral("2027"), QStringLiteral("September"));
  j.Shot(QStringLiteral("september"));

  EXPECT_EQ(message.split(u'\n').value(0).toStdString(), "Events imported: 3") << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("Kept only on their first date (the calendar cannot repeat them so): Rent")))
      << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("Left out, no date in the years 2000 to 2200: Wedding"))) << message.toStdString();
  EXPECT_FALSE(message.contains(QStringLiteral("skipped"))) << message.toStdString();
  TdtpCalendarShape *grid = FirstGrid(doc);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->GetMonth(), 9);
  EXPECT_EQ(grid->GetYear(), 2027);
  EXPECT_EQ(DaysOf(*grid, QStringLiteral("Trip to the lakes")),
            (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
  EXPECT_EQ(DaysOf(*grid, QStringLiteral("Birthday")), QStringList{QStringLiteral("5")});
  EXPECT_EQ(DaysOf(*grid, QStringLiteral("Rent")), QStringList{QStringLiteral("10")});
  QuitWithoutSaving(j);
}

// A saved project; the trip imported in the holiday settings, then not kept at Close, and the
// settings applied: the project is as saved, and quitting asks nothing.
TEST(Journeys, AnImportNotKeptLeavesTheProjectUnchanged) {
  TJourney j(QStringLiteral("ics_not_kept"));
  ToTheEditor(j);
  ASSERT_TRUE(DrawGrid(j, {5, 5}, {195, 140}));
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { j.TypeFileName(d, QStringLiteral("Family 2028")); });
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_TRUE(j.WaitForModals());
  ASSERT_TRUE(QFileInfo(j.DocumentsFolder() + QStringLiteral("Orvatia/Family 2028.ovp")).isFile());
  ASSERT_FALSE(j.Main().Document().Modified());
  const QString trip = WriteTripCalendar(j);

  QString message;
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    j.WhenModal(QStringLiteral("Holidays setting"), [&](QWidget &h) {
      ImportInto(j, h, trip, &message);
      j.WhenModal(QStringLiteral("Warning"), [&](QWidget &q) {
        EXPECT_TRUE(MessageText(q).contains(QStringLiteral("Keep the changes"))) << MessageText(q).toStdString();
        j.ClickButton(&q, QStringLiteral("No"));
      });
      j.ClickButton(&h, QStringLiteral("Close"));
    });
    j.ClickButton(&d, QStringLiteral("Edit"));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(OpenProjectSettings(j));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(300);
  EXPECT_TRUE(message.contains(QStringLiteral("Events imported: 2"))) << message.toStdString();
  EXPECT_FALSE(j.Main().Document().Modified());
  // No save question: a dialog nobody expects fails the journey.
  j.Stop();
  EXPECT_TRUE(j.WaitForModals());
}
