/*
 * Brings up the calendar's databases at start-up and builds the context, the dialogs and the paper
 * panel on top of them. Open wraps the making of either database: a failure or repair becomes a
 * message through FHost, and a failure also leads to a second attempt in a temporary folder. The
 * constructor depends on its order, as the context takes the opened events database and both
 * dialogs take the context. The paper panel comes later, through CreatePaperPanel.
 */
#include "app/calendar/calendardata.h"

#include "app/program/papertext.h"
#include "calendar/calendarhost.h"
#include "calendar/calendarsettings.h"
#include "calendar/calendaru1.h"
#include "calendar/eventsdatabase.h"
#include "calendar/loadsettings.h"
#include "calendar/paperdatabase.h"
#include "calendar/paperformatpanel.h"
#include "platform/core/exception.h"

#include <QLocale>
#include <QTemporaryDir>

// OpenIn gets only the folder, with its closing slash; File serves for the messages alone. If the
// attempt in the temporary folder throws too, the exception leaves Open and the constructor with
// it.
template <class TDatabase, class TOpen>
std::unique_ptr<TDatabase> TMainCalendar::Open(const QString &DataFolder, const QString &File, TOpen &&OpenIn) {
  std::unique_ptr<TDatabase> database;
  const QString path = DataFolder + File;
  try {
    database = OpenIn(DataFolder);
  } catch (const Exception &e) {
    FHost.LocalizedMessageDlg(QStringLiteral("The database \"%1\" could not be opened: %2\nUntil it is mended the "
                                             "program works with a new one that is not kept.")
                                  .arg(path, e.Message()),
                              TdtpMessageType::mtError, mbOK);
    // One temporary folder serves both databases and is made at the first failure. QTemporaryDir
    // gives its path without a closing slash, so one is added.
    if (!FFallbackFolder) FFallbackFolder = std::make_unique<QTemporaryDir>();
    database = OpenIn(FFallbackFolder->path() + QLatin1Char('/'));
    return database;
  }
  // The reports below are separate tests, not alternatives: one opening can bring several
  // messages, and the database is returned in each case.
  const TAppDatabaseState &state = database->OpenState();
  if (!state.SetAsideName.isEmpty())
    FHost.LocalizedMessageDlg(QStringLiteral("\"%1\" was not a database of this program. It was renamed to \"%2\" and "
                                             "a new one was made.")
                                  .arg(path, state.SetAsideName),
                              TdtpMessageType::mtWarning, mbOK);
  if (!state.DamagedName.isEmpty())
    FHost.LocalizedMessageDlg(QStringLiteral("The database \"%1\" was damaged. It was moved to \"%2\" and made anew "
                                             "from the sets that come with the program.")
                                  .arg(path, state.DamagedName),
                              TdtpMessageType::mtWarning, mbOK);
  if (state.WasEmpty)
    FHost.LocalizedMessageDlg(
        QStringLiteral("The database \"%1\" was empty. It was made anew from the sets that come with the program.")
            .arg(path),
        TdtpMessageType::mtWarning, mbOK);
  if (state.ReadOnly)
    FHost.LocalizedMessageDlg(QStringLiteral("The database \"%1\" cannot be written: it is read-only or in use by "
                                             "another program. It is used as it is; changes made to it now are not kept.")
                                  .arg(path),
                              TdtpMessageType::mtWarning, mbOK);
  return database;
}

TMainCalendar::TMainCalendar(TdtpDocument &Document, TCalendarSettings &Settings, TCalendarHost &Host,
                             const TProgramFolders &Folders)
    : FHost(Host) {
  const QLocale system = QLocale::system();
  const QString shipped = Folders.ProgramFolder + QStringLiteral("events/");
  FEvents = Open<TEventsDatabase>(Folders.DataFolder, QStringLiteral("events.adb"), [&](const QString &Folder) {
    return std::make_unique<TEventsDatabase>(Folder, shipped, system);
  });
  for (const QString &error : FEvents->SetFileErrors())
    FHost.LocalizedMessageDlg(
        QStringLiteral("A holiday file could not be read; its holidays are missing:\n%1").arg(error),
        TdtpMessageType::mtWarning, mbOK);
  FPaper = Open<TPaperDatabase>(Folders.DataFolder, QStringLiteral("paper.adb"),
                                [](const QString &Folder) { return std::make_unique<TPaperDatabase>(Folder); });
  try {
    ImportPaperText(*FPaper, Folders.DataFolder + QStringLiteral("paper.txt"));
  } catch (const Exception &e) {
    FHost.LocalizedMessageDlg(e.Message(), TdtpMessageType::mtError, mbOK);
  }

  // A first run starts with the default sets of the system language.
  if (Settings.HolidaySet.isEmpty()) Settings.HolidaySet = TEventsDatabase::DefaultHolidaySet(system);
  if (Settings.NameDaySet.isEmpty()) Settings.NameDaySet = TEventsDatabase::DefaultNameDaySet(system);
  // For a system language without a default name-day set the name becomes the translation of
  // strNone, so it does not stay empty like an unset one.
  if (Settings.NameDaySet.isEmpty()) Settings.NameDaySet = Host.Translate(QStringLiteral("strNone"));

  FContext = std::make_unique<TCalendarContext>(TCalendarContext{Document, *FEvents, Settings, Host});
  FHolidayDialog = std::make_unique<TCalendarU1>(*FContext);
  FSettingsDialog = std::make_unique<TfrmLoadSettings>(*FContext, FHolidayDialog.get());
}

// Defined here, where the types held by the unique_ptr members are complete. Members go in reverse
// order of declaration: dialogs, context, databases and last the temporary folder, so the
// databases are gone before their folder is deleted.
TMainCalendar::~TMainCalendar() = default;

TPaperFormatPanel &TMainCalendar::CreatePaperPanel(QWidget *Parent) {
  // FPaperPanel is a QPointer and turns null when the parent deletes the panel; a later call then
  // makes a new one. While the panel lives, Parent is ignored.
  if (!FPaperPanel) FPaperPanel = new TPaperFormatPanel(FContext->Document, *FPaper, FHost, Parent);
  return *FPaperPanel;
}

TPaperFormatPanel *TMainCalendar::PaperPanel() const { return FPaperPanel.data(); }
