#pragma once
// TMainCalendar: the calendar data of the main window: the events database "events.adb" and
// the paper database "paper.adb" of the data folder, the holiday settings and calendar
// settings dialogs, the paper formats of the "Project settings" page, and the context the
// calendar operations work in.

#include "app/program/folders.h"
#include "calendar/calendarfill.h"

#include <QPointer>
#include <memory>

class QTemporaryDir;
class QWidget;
class TCalendarSettings;
class TCalendarU1;
class TEventsDatabase;
class TfrmLoadSettings;
class TPaperDatabase;
class TPaperFormatPanel;

class TMainCalendar {
public:
  // Opens both databases (the paper table filled from the data folder's "paper.txt" when it is
  // empty, incomplete paper rows deleted) and creates the two dialogs. A database file set
  // aside as foreign is reported through Host; one that cannot be opened at all is reported and
  // replaced by a new one in a temporary folder, so that the program runs on. Empty set names
  // in Settings (a first run) become the default sets of the system language. Nothing passed
  // in is owned.
  TMainCalendar(TdtpDocument &Document, TCalendarSettings &Settings, TCalendarHost &Host,
                const TProgramFolders &Folders);
  ~TMainCalendar();
  TMainCalendar(const TMainCalendar &) = delete;
  TMainCalendar &operator=(const TMainCalendar &) = delete;

  TCalendarContext &Context() { return *FContext; }
  TEventsDatabase &Events() { return *FEvents; }
  TPaperDatabase &Paper() { return *FPaper; }
  TCalendarU1 &HolidayDialog() { return *FHolidayDialog; }
  TfrmLoadSettings &SettingsDialog() { return *FSettingsDialog; }

  // The paper formats, made on Parent (which owns them) at the first call; nil before.
  TPaperFormatPanel &CreatePaperPanel(QWidget *Parent);
  TPaperFormatPanel *PaperPanel() const;

private:
  // OpenIn(folder) in the data folder, else in the fallback folder.
  template <class TDatabase, class TOpen>
  std::unique_ptr<TDatabase> Open(const QString &DataFolder, const QString &File, TOpen &&OpenIn);

  TCalendarHost &FHost;
  std::unique_ptr<QTemporaryDir> FFallbackFolder;
  std::unique_ptr<TEventsDatabase> FEvents;
  std::unique_ptr<TPaperDatabase> FPaper;
  std::unique_ptr<TCalendarContext> FContext;
  std::unique_ptr<TCalendarU1> FHolidayDialog;
  std::unique_ptr<TfrmLoadSettings> FSettingsDialog;
  QPointer<TPaperFormatPanel> FPaperPanel;
};
