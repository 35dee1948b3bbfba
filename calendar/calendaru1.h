#pragma once
// TCalendarU1: the "Holidays setting" dialog. It edits the three tables of the events
// database (a table view per table, with a detail form for the current holiday or name-day
// row), chooses the names language of the calendars, and exchanges holiday sets (".evn") and
// name-day sets (".nmd") with the events folder.

#include "calendar/calendarfill.h"
#include "calendar/eventsdatabase.h"
#include "calendar/holidayfiles.h"

#include <QDialog>
#include <QPixmap>

#include <functional>

class QButtonGroup;
class QComboBox;
class QDataWidgetMapper;
class QLabel;
class QPushButton;
class QTableView;
class TEventTableModel;
class TPictureBox;
class TLanguageTableModel;

class TCalendarU1 : public QDialog {
public:
  explicit TCalendarU1(TCalendarContext Context, QWidget *Parent = nullptr);
  ~TCalendarU1() override;

  // Writes the table as a set file to Path; without a path asks for the file. True when a
  // file was written.
  bool ExportTableXml(TEventTable Table, const QString &Path = {});
  // Replaces the table's rows with those of a set or iCalendar file; without a path asks for
  // it. With Beside the file's rows are added after the table's own (an import beside the
  // chosen set). 1 on success, 0 when nothing was imported. A file that cannot be read raises,
  // and so does an iCalendar file without a usable event ("no events found").
  int ImportTableXml(TEventTable Table, const QString &Path = {}, bool Beside = false);
  // The table differs from the set it was loaded from or saved to (or from what it held when
  // the dialog was shown): rows imported, typed or deleted since.
  bool HasUnsavedChanges(TEventTable Table);
  // The message after an import: how many events or dates it brought, and for an iCalendar
  // file the events kept only on their first date, cut short, left out and skipped.
  QString ImportMessage(const TImportReport &Report);
  // Refills table Language from the calendar language and relists both set lists.
  void RelistSets();

  // The handlers.
  void FormShow();
  void HolidaySetChosen();
  void NameDaySetChosen();
  void SaveSet(TEventTable Table);
  void ExportClicked(TEventTable Table);
  void ImportClicked(TEventTable Table);
  void ChoosePicture();
  void RemovePicture();
  void NamesLanguageClicked(int Index);

  // The 32 x 32 picture an empty picture box shows at 7, 7 of its 46 x 46 background.
  static QPixmap PlaceholderImage();

  TEventTableModel &Model(TEventTable Table) const { return *FModels[Table]; }
  TLanguageTableModel &LanguageModel() const { return *FLanguageModel; }

protected:
  void showEvent(QShowEvent *Event) override;
  // Closing with unsaved changes asks whether the project keeps them (Yes), drops them (No,
  // the tables as they were when shown) or the dialog stays (Cancel).
  void done(int Result) override;
  // One wheel notch while a grid has the focus moves its current row like an arrow key.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QWidget *NewEventsTab(TEventTable Table);
  QComboBox *SetCombo(TEventTable Table) const { return FSetCombos[Table]; }
  void ShowPicture();
  void Guarded(const std::function<void()> &Action);
  void SetChosen(TEventTable Table);
  // The table now matches a set file (or the dialog was just shown).
  void MarkSaved(TEventTable Table);

  TCalendarContext FContext;
  TEventTableModel *FModels[2] = {nullptr, nullptr};
  TLanguageTableModel *FLanguageModel = nullptr;
  QDataWidgetMapper *FMappers[2] = {nullptr, nullptr};
  QTableView *FViews[2] = {nullptr, nullptr};
  QComboBox *FSetCombos[2] = {nullptr, nullptr};
  QPushButton *FApplyButtons[2] = {nullptr, nullptr};
  QButtonGroup *FLang = nullptr;
  TPictureBox *FPicture = nullptr;
  QLabel *FRemovePicture = nullptr;
  // What the last import brought.
  TImportReport FLastImport;
  // Each table's rows as its set file holds them, or as shown, with the table's
  // TableEditedInProject then; the set chosen in each list.
  std::vector<TEventRow> FSavedRows[2];
  bool FSavedEdited[2] = {false, false};
  int FChosenSet[2] = {-1, -1};
  // HolidaysEditedInProject when the dialog was shown, for changes dropped at closing.
  bool FShownHolidaysEdited = false;
};
