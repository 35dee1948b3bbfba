// The holiday dialog's Import button (the rows of an iCalendar file joined to the table's, the
// table view refilled) on 50,000 and 500,000 rows (the most one file gives), against
// choosing a holiday set of the same rows in the dialog's set list. The calendar holds birthdays, each every year from 2001 (200
// rows an event, up to the calendar editor's last year); the table holds a set of 100 rows
// before each run.

#include "bench/benchhost.h"
#include "bench/goals.h"
#include "calendar/calendarsettings.h"
#include "calendar/calendaru1.h"
#include "calendar/dateutils.h"
#include "calendar/eventmodels.h"
#include "calendar/holidayfiles.h"
#include "calendar/icalpackage.h"
#include "engine/document/document.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

int GRuns = 5;

// Birthdays of Rows / 200 people, each yearly from a day of 2001.
QByteArray BirthdayCalendar(int Rows) {
  QByteArray Text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
  for (int I = 0; I < Rows / 200; ++I) {
    const QDate Day = QDate(2001, 1, 1).addDays(I % 365);
    Text += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(I) + "@bench\r\nDTSTART;VALUE=DATE:" +
            Day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Birthday of person " +
            QByteArray::number(I) + "\r\nEND:VEVENT\r\n";
  }
  return Text + "END:VCALENDAR\r\n";
}

void WriteFile(const QString &Path, const QByteArray &Data) {
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly) || File.write(Data) != Data.size())
    throw std::runtime_error("cannot write " + Path.toStdString());
}

struct TBench {
  QTemporaryDir Home;
  TEventsDatabase Events{Home.filePath(QStringLiteral("data/")), QString(), QLocale(QLocale::English)};
  TdtpDocument Doc;
  TCalendarSettings Settings;
  TQuietHost Host;
  std::unique_ptr<TCalendarU1> Dialog;
  QComboBox *Sets = nullptr;

  TBench() {
    Host.Events = Home.filePath(QStringLiteral("events/"));
    QDir().mkpath(Host.Events);
    // The set the table holds before each run: the first 100 rows of the smaller calendar.
    const std::vector<TEventRow> Rows = TiCalPackage(BirthdayCalendar(200 * 100)).HolidayRows(FirstEditorYear, LastEditorYear);
    WriteFile(Host.Events + QStringLiteral("Small.evn"), SetFileBytes({Rows.begin(), Rows.begin() + 100}));
    for (int N : {50000, 500000}) {
      const QByteArray Calendar = BirthdayCalendar(N);
      WriteFile(CalendarFile(N), Calendar);
      WriteFile(Host.Events + SetName(N) + QStringLiteral(".evn"),
                SetFileBytes(TiCalPackage(Calendar).HolidayRows(FirstEditorYear, LastEditorYear)));
    }
    Dialog = std::make_unique<TCalendarU1>(TCalendarContext{Doc, Events, Settings, Host});
    Dialog->FormShow();
    Sets = Dialog->findChild<QComboBox *>(QStringLiteral("cHolDays1"));
    Choose(QStringLiteral("Small"));
  }
  QString CalendarFile(int N) const { return Home.filePath(QStringLiteral("birthdays%1.ics").arg(N)); }
  static QString SetName(int N) { return QStringLiteral("Birthdays%1").arg(N); }
  void Choose(const QString &Set) { Sets->setCurrentIndex(Sets->findText(Set)); }
  void Import(int N) {
    Host.OpenFile = CalendarFile(N);
    Dialog->ImportClicked(etHoliday);
    Check(N, QStringLiteral("strIcsImported"));
  }
  void ChooseSet(int N) {
    Choose(SetName(N));
    Check(N, {});
  }
  // The rows the table and its view hold after a run (the 100 of the small set are among the
  // calendar's), and the message of an import.
  void Check(int Rows, const QString &Message) {
    if (Events.RowCount(etHoliday) != Rows || Dialog->Model(etHoliday).rowCount() != Rows)
      throw std::runtime_error("the table holds " + std::to_string(Events.RowCount(etHoliday)) + " rows: " +
                               Host.Shown.join(u'|').toStdString());
    if (!Message.isEmpty() && (Host.Shown.isEmpty() || !Host.Shown.back().startsWith(Message)))
      throw std::runtime_error("no import message");
  }
};

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  for (int I = 1; I < argc; ++I)
    if (std::strcmp(argv[I], "--quick") == 0)
      GRuns = 3;
  try {
    std::printf("Making the calendars and sets\n");
    TBench B;
    auto Reset = [&B] { B.Choose(QStringLiteral("Small")); };
    const std::vector<double> T = MedianTimesMs({{"Import button, 50,000 rows", [&] { B.Import(50000); }, Reset},
                                                 {"Import button, 500,000 rows", [&] { B.Import(500000); }, Reset},
                                                 {"chosen set, 50,000 rows", [&] { B.ChooseSet(50000); }, Reset},
                                                 {"chosen set, 500,000 rows", [&] { B.ChooseSet(500000); }, Reset}},
                                                GRuns);
    Goal("Import button 500,000 rows / 50,000 rows", T[1] / T[0], 12);
    Goal("Import button / chosen set, 500,000 rows", T[1] / T[3], 3);
    Goal("Import button / chosen set, 50,000 rows", T[0] / T[2], 3);
  } catch (const std::exception &E) {
    std::printf("bench_icsimport: %s\n", E.what());
    return 2;
  }
  return GoalSummary();
}
