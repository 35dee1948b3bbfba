#pragma once
// TfrmLoadSettings: the modal "Calendar Settings" dialog: calendar language, year, month,
// first weekday, name-day set and holiday set of the project. Choosing a set loads it into
// the events database at once, asking first when the project holds edited holidays; Cancel
// loads the sets of before back into the tables it changed.

#include "calendar/calendarfill.h"

#include <QDialog>
#include <QLocale>

class QComboBox;
class QPushButton;
class TCalendarU1;

class TfrmLoadSettings : public QDialog {
public:
  // HolidayDialog is the dialog the "Edit " button opens; it may be nil. Nothing is owned.
  TfrmLoadSettings(TCalendarContext Context, TCalendarU1 *HolidayDialog, QWidget *Parent = nullptr);
  ~TfrmLoadSettings() override;

  // The shell's call: shows the dialog modally and, on Apply, fills the calendars
  // (ApplyCalendarSettings with the chosen year, month 13 for a project of many calendars
  // or the chosen month, and the chosen first day). True when applied.
  bool ShowCalendarSettings();

  // A project begins (a new one, or one opened): the rows edited in the project before are
  // not its own. The tables holding them get the chosen sets back, and nothing counts as
  // edited in the project.
  void StartProject();

  // Asks "strreplaceholiday"; true for Yes.
  bool AskReplaceHoliday();

  // The handlers, public for the shell's direct calls and for tests.
  void FormShow();
  void LanguageChanged();
  // The user-interface language changed: the set lists get the translated "strNone" as
  // their first item, and a stored set name that was "strNone" follows.
  void UiLanguageChanged();
  void NameDaySetChanged();
  void HolidaySetChanged();
  void ApplyClicked();
  void CancelClicked();
  void EditClicked();

  int SelectedYear() const;
  int SelectedMonthIndex() const;
  int SelectedFirstDayIndex() const;

protected:
  void showEvent(QShowEvent *Event) override;
  void changeEvent(QEvent *Event) override;
  void done(int Result) override;

private:
  enum TSetKind : uint8_t { skHoliday, skNameDay };
  QComboBox *SetCombo(TSetKind Kind) const;
  QString &SetName(TSetKind Kind) const;
  void FillSetLists();
  void SelectYearMonthDay();
  void ShowSet(TSetKind Kind);
  void SetChanged(TSetKind Kind);
  // Loads the set file into its table, or empties the table for "strNone"; marks the table
  // changed for Cancel.
  void LoadSet(TSetKind Kind, const QString &Name);
  void SelectText(QComboBox *Combo, const QString &Text);
  // The calendar language of an item of the language box, and the item of a language.
  QLocale ItemLocale(int Index) const;
  void SelectLocale(const QLocale &Locale);
  QString NoneText() const;

  TCalendarContext FContext;
  TCalendarU1 *FHolidayDialog;
  QComboBox *FLanguage, *FYear, *FMonth, *FDays, *FNamedays, *FHolDays;
  QPushButton *FApply, *FCancel, *FEdit;
  bool FTableChanged[2] = {false, false};
};
