/*
 * Runs the modal settings dialog on settings and event tables shared through FContext, so a choice
 * takes effect before Apply. A showing goes through showEvent to FormShow, which notes the current
 * set names and fills the boxes. A set picked later goes through SetChanged to LoadSet, which
 * replaces the table's rows and marks the table in FTableChanged. Closing ends in done(), which
 * keeps the choices or, when Cancelled is set, reloads the marked tables. Code that fills or
 * selects in a connected box blocks its signals first, since a programmatic change would otherwise
 * run the same handlers as a user's choice.
 */
#include "calendar/loadsettings.h"

#include "calendar/calendaru1.h"
#include "calendar/calendarhost.h"
#include "calendar/calendarsettings.h"
#include "calendar/eventsdatabase.h"
#include "calendar/holidayfiles.h"
#include "platform/ui/windowfit.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both arrays are indexed by TSetKind, so their order must stay that of the enum: skHoliday (0) is
// ".evn" with etHoliday, skNameDay (1) is ".nmd" with etImiona.
const QString SetExtensions[2] = {QStringLiteral(".evn"), QStringLiteral(".nmd")};
const TEventTable SetTables[2] = {etHoliday, etImiona};

QComboBox *NewCombo(QWidget *Parent, const char *Name) {
  auto *Combo = new QComboBox(Parent);
  Combo->setObjectName(QLatin1StringView(Name));
  QFont Font(QStringLiteral("Tahoma"));
  Font.setPixelSize(16);
  Combo->setFont(Font);
  // As wide as its longest choice, also after the choices change with the language.
  Combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return Combo;
}

// The name a language item shows; the C locale has no native name.
QString LanguageName(const QLocale &Locale) {
  const QString Native = Locale.nativeLanguageName();
  if (!Native.isEmpty())
    return Native;
  return QLocale::languageToString(Locale.language() == QLocale::C ? QLocale::English : Locale.language());
}

// The item data of the language box: the system's language, or a language only a project named
// (its locale's name under LocaleRole); the program's languages have their index.
constexpr int SystemLanguageItem = -1, ProjectLanguageItem = -2;
// Holds the locale name beside the item's number, which stays in the default user data role that
// itemData(Index) reads.
constexpr int LocaleRole = Qt::UserRole + 1;

// The C locale names its months in English.
QLocale::Language LanguageOf(const QLocale &Locale) {
  return Locale.language() == QLocale::C ? QLocale::English : Locale.language();
}

} // namespace

TfrmLoadSettings::TfrmLoadSettings(TCalendarContext Context, TCalendarU1 *HolidayDialog, QWidget *Parent)
    : QDialog(Parent), FContext(Context), FHolidayDialog(HolidayDialog) {
  setWindowTitle(QStringLiteral("Calendar Settings"));
  setObjectName(QStringLiteral("frmLoadSettings"));
  auto *Form = new QFormLayout;
  FLanguage = NewCombo(this, "cbLanguage1");
  FYear = NewCombo(this, "sComboYear1");
  FMonth = NewCombo(this, "sComboMonth1");
  FMonth->setMaxVisibleItems(12);
  FDays = NewCombo(this, "sComboDays1");
  FDays->setMaxVisibleItems(7);
  FNamedays = NewCombo(this, "cbNamedays1");
  FHolDays = NewCombo(this, "cHolDays1");
  Form->addRow(tr("Language"), FLanguage);
  Form->addRow(tr("Year"), FYear);
  Form->addRow(tr("Month"), FMonth);
  Form->addRow(tr("First day"), FDays);
  Form->addRow(tr("Name Days"), FNamedays);
  Form->addRow(tr("Holidays and events"), FHolDays);
  FEdit = new QPushButton(tr("Edit "), this);
  FEdit->setObjectName(QStringLiteral("sBitBtn3"));
  FCancel = new QPushButton(tr("Cancel"), this);
  FCancel->setObjectName(QStringLiteral("sBitBtn2"));
  FApply = new QPushButton(tr("Apply"), this);
  FApply->setObjectName(QStringLiteral("sBitBtn1"));
  FApply->setDefault(true);
  auto *Buttons = new QHBoxLayout;
  Buttons->addWidget(FEdit);
  Buttons->addStretch();
  Buttons->addWidget(FCancel);
  Buttons->addWidget(FApply);
  auto *Layout = new QVBoxLayout(this);
  Layout->addLayout(Form);
  Layout->addLayout(Buttons);
  Layout->setSizeConstraint(QLayout::SetFixedSize);
  KeepTitleWhole(*this);

  connect(FEdit, &QPushButton::clicked, this, [this] { EditClicked(); });
  // CancelClicked comes before reject(): done() sees Cancelled already set, and the set names it
  // reloads are the restored ones.
  connect(FCancel, &QPushButton::clicked, this, [this] {
    CancelClicked();
    reject();
  });
  // ApplyClicked must run before accept(): it finds changed sets by comparing the boxes with the
  // stored names, and done() then overwrites those names with the boxes' texts.
  connect(FApply, &QPushButton::clicked, this, [this] {
    ApplyClicked();
    accept();
  });

  // The boxes get their first items before the signals are connected, so filling them loads no set
  // and changes no language.
  FillSetLists();
  // Item 0 is the system's language; each further item a language of the user interface (its
  // index as the item's data), the system's own language not named twice.
  FLanguage->addItem(LanguageName(QLocale::system()), SystemLanguageItem);
  const QStringList UiLanguages = FContext.Host.UiLanguages();
  // The item data is the index in UiLanguages, not the position in the box, and the two part once
  // the system's language is skipped. With that language at index 2, the language of index 3
  // stands at position 3, while index 1 stands at position 2.
  for (int I = 0; I < UiLanguages.size(); ++I)
    if (UiLanguages[I].compare(FLanguage->itemText(0), Qt::CaseInsensitive) != 0)
      FLanguage->addItem(UiLanguages[I], I);
  connect(FLanguage, &QComboBox::currentIndexChanged, this, [this] { LanguageChanged(); });
  // An emptied box reports index -1, which must not be stored as day 0. Index 0 to 6 becomes
  // FirstDay 1 to 7.
  connect(FDays, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (Index >= 0)
      FContext.Settings.FirstDay = Index + 1;
  });
  connect(FNamedays, &QComboBox::currentIndexChanged, this, [this] { NameDaySetChanged(); });
  connect(FHolDays, &QComboBox::currentIndexChanged, this, [this] { HolidaySetChanged(); });
  if (!FContext.Settings.Language.isEmpty()) {
    const QSignalBlocker Block(FLanguage);
    SelectText(FLanguage, FContext.Settings.Language);
  }
  // Called directly because the selection above was made with signals blocked; it also fills the
  // year, month and day boxes for the first time.
  LanguageChanged();
}

TfrmLoadSettings::~TfrmLoadSettings() = default;

// The text depends on the user-interface language, and set names are compared with it to recognise
// "no set". A stored name must therefore follow a translation change, which UiLanguageChanged sees
// to.
QString TfrmLoadSettings::NoneText() const { return FContext.Host.Translate(QStringLiteral("strNone")); }

QComboBox *TfrmLoadSettings::SetCombo(TSetKind Kind) const { return Kind == skHoliday ? FHolDays : FNamedays; }

// Returns the string inside the shared settings, so assigning to SetName(Kind) changes the
// project's setting although the method is const.
QString &TfrmLoadSettings::SetName(TSetKind Kind) const {
  return Kind == skHoliday ? FContext.Settings.HolidaySet : FContext.Settings.NameDaySet;
}

// A text that is not in the list gives findText -1 and leaves the box without a selection; callers
// test currentIndex() afterwards to choose a fallback.
void TfrmLoadSettings::SelectText(QComboBox *Combo, const QString &Text) {
  Combo->setCurrentIndex(Combo->findText(Text, Qt::MatchExactly));
}

// Item 0 is the "none" entry in both boxes, and the fallbacks elsewhere rely on that position.
// Clearing loses the selection, so a caller has to select the stored set again.
void TfrmLoadSettings::FillSetLists() {
  for (TSetKind Kind : {skHoliday, skNameDay}) {
    QComboBox *Combo = SetCombo(Kind);
    const QSignalBlocker Block(Combo);
    Combo->clear();
    Combo->addItem(NoneText());
    Combo->addItems(ListSetFiles(FContext.Host.EventsFolder(), SetExtensions[Kind]));
  }
}

bool TfrmLoadSettings::AskReplaceHoliday() {
  return FContext.Host.LocalizedMessageDlg(FContext.Host.Translate(QStringLiteral("strreplaceholiday")),
                                           TdtpMessageType::mtWarning, mbYes | mbNo) == mrYes;
}

void TfrmLoadSettings::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  FormShow();
}

void TfrmLoadSettings::changeEvent(QEvent *Event) {
  QDialog::changeEvent(Event);
  if (Event->type() == QEvent::LanguageChange)
    UiLanguageChanged();
}

void TfrmLoadSettings::UiLanguageChanged() {
  const QString None = NoneText();
  // Item 0 still carries the old translation here, which is how a stored "none" is recognised. The
  // comparison must come before setItemText: a stored "None" equal to item 0 becomes "Keine"
  // together with the item, while a real set name stays as it is.
  for (TSetKind Kind : {skHoliday, skNameDay}) {
    QComboBox *Combo = SetCombo(Kind);
    const QSignalBlocker Block(Combo);
    if (Combo->count() == 0)
      Combo->addItem(None);
    if (SetName(Kind) == Combo->itemText(0))
      SetName(Kind) = None;
    Combo->setItemText(0, None);
  }
}

void TfrmLoadSettings::FormShow() {
  TCalendarSettings &Settings = FContext.Settings;
  // Taken before anything below can change the names; CancelClicked puts these two back.
  Settings.SavedNameDaySet = Settings.NameDaySet;
  Settings.SavedHolidaySet = Settings.HolidaySet;
  Settings.Cancelled = false;
  FTableChanged[0] = FTableChanged[1] = false;
  FCancel->setText(FContext.Host.Translate(QStringLiteral("dlgcancel")));
  {
    const QSignalBlocker Block(FLanguage);
    // A stored language name wins; without one the item is found from the locale. SelectLocale
    // always ends with an item selected, so the fallback to item 0 serves a stored name the list
    // lacks.
    if (!Settings.Language.isEmpty())
      SelectText(FLanguage, Settings.Language);
    else
      SelectLocale(Settings.Locale());
    if (FLanguage->currentIndex() < 0)
      FLanguage->setCurrentIndex(0);
  }
  LanguageChanged();
  FMonth->setEnabled(!Settings.ManyCalendars);
  SelectYearMonthDay();
  ShowSet(skHoliday);
  ShowSet(skNameDay);
  // ShowSet may have loaded or emptied tables just to match the stored names. Those are not the
  // user's changes, so the marks are cleared again and Cancel does not reload for them.
  FTableChanged[0] = FTableChanged[1] = false;
}

// Brings box, table and stored name into agreement. Rows already in the table are kept, so edited
// rows survive a showing; the file is read only for an empty table. A set missing from the list,
// or one that fails to load, ends at the bottom with "none" selected, the table empty and the name
// replaced.
void TfrmLoadSettings::ShowSet(TSetKind Kind) {
  TCalendarSettings &Settings = FContext.Settings;
  QString &Name = SetName(Kind);
  QComboBox *Combo = SetCombo(Kind);
  const QSignalBlocker Block(Combo);
  if (!Name.isEmpty() && Name != NoneText()) {
    try {
      SelectText(Combo, Name);
      // Index 0 is "none" and -1 means not found; neither is a set file, so both take the path of
      // an unreadable set.
      if (Combo->currentIndex() <= 0)
        throw EFileNoExists(QStringLiteral("File not Found: ") + Name);
      if (FContext.Events.RowCount(SetTables[Kind]) == 0) {
        LoadSet(Kind, Name);
        if (Kind == skHoliday)
          Settings.HolidaysEditedInProject = false;
      }
      return;
    } catch (const Exception &) {
      // An unreadable set falls back to none.
    }
  }
  Combo->setCurrentIndex(0);
  FContext.Events.Clear(SetTables[Kind]);
  Name = NoneText();
}

void TfrmLoadSettings::LanguageChanged() {
  TCalendarSettings &Settings = FContext.Settings;
  Settings.Language = FLanguage->currentText();
  // With no item selected the index is -1, and item 0, the system's language, supplies the locale.
  // The locale is set before the calls below because they read the month and day names through
  // FormatSettings().
  Settings.SetLocale(ItemLocale(std::max(0, FLanguage->currentIndex())));
  FContext.Events.RefillLanguage(Settings.FormatSettings());
  if (FHolidayDialog)
    FHolidayDialog->RelistSets();
  ApplyNamesLanguage(FContext);
  // Years do not depend on the language, so they are filled once: from ten years back to a hundred
  // ahead, 2015 to 2125 when the current year is 2025.
  if (FYear->count() == 0) {
    const QSignalBlocker Block(FYear);
    const int Current = QDate::currentDate().year();
    for (int Y = Current - 10; Y <= Current + 100; ++Y)
      FYear->addItem(QString::number(Y));
  }
  {
    const QSignalBlocker BlockMonth(FMonth), BlockDays(FDays);
    FMonth->clear();
    for (const QString &Name : Settings.FormatSettings().LongMonthNames)
      FMonth->addItem(Name);
    FDays->clear();
    for (const QString &Name : Settings.FormatSettings().LongDayNames)
      FDays->addItem(Name);
  }
  SelectYearMonthDay();
}

QLocale TfrmLoadSettings::ItemLocale(int Index) const {
  const int Item = FLanguage->itemData(Index).toInt();
  if (Item == ProjectLanguageItem)
    return QLocale(FLanguage->itemData(Index, LocaleRole).toString());
  return Item < 0 ? QLocale::system() : FContext.Host.UiLanguageLocale(Item);
}

// The first pass compares full locale names, the second only languages. For de_AT in a list with
// de_DE but no de_AT, the first pass finds nothing and the second selects de_DE. An added item
// keeps the locale's name under LocaleRole, from which ItemLocale rebuilds it.
void TfrmLoadSettings::SelectLocale(const QLocale &Locale) {
  // The item of that very locale, else one of its language; a language the list lacks is added.
  for (const bool SameName : {true, false})
    for (int I = 0; I < FLanguage->count(); ++I) {
      const QLocale Item = ItemLocale(I);
      if (SameName ? Item.name() == Locale.name() : LanguageOf(Item) == LanguageOf(Locale)) {
        FLanguage->setCurrentIndex(I);
        return;
      }
    }
  FLanguage->addItem(LanguageName(Locale), ProjectLanguageItem);
  FLanguage->setItemData(FLanguage->count() - 1, Locale.name(), LocaleRole);
  FLanguage->setCurrentIndex(FLanguage->count() - 1);
}

void TfrmLoadSettings::SelectYearMonthDay() {
  const TCalendarSettings &Settings = FContext.Settings;
  const QSignalBlocker BlockYear(FYear), BlockMonth(FMonth), BlockDays(FDays);
  // A proposed year goes before the project's year, and 0 means "not set" for both; with neither,
  // the current year is shown.
  const int Year = Settings.ProposedYear != 0 ? Settings.ProposedYear
                   : Settings.Year != 0       ? Settings.Year
                                              : QDate::currentDate().year();
  SelectText(FYear, QString::number(Year));
  // A stored year outside the list selects the current year.
  if (FYear->currentIndex() < 0)
    SelectText(FYear, QString::number(QDate::currentDate().year()));
  FMonth->setCurrentIndex(std::clamp(Settings.MonthIndex, 0, 11));
  FDays->setCurrentIndex(Settings.EffectiveFirstDay() - 1);
}

void TfrmLoadSettings::LoadSet(TSetKind Kind, const QString &Name) {
  // Marked before the import, so that a load that throws halfway still counts as a change and
  // Cancel restores the table. Errors go on to the caller.
  FTableChanged[Kind] = true;
  FContext.Settings.TableEditedInProject[SetTables[Kind]] = false;
  if (Name.isEmpty() || Name == NoneText()) {
    FContext.Events.Clear(SetTables[Kind]);
    return;
  }
  ImportTableXml(FContext.Events, SetTables[Kind], SetFilePath(FContext.Host.EventsFolder(), Name, SetExtensions[Kind]));
}

void TfrmLoadSettings::SetChanged(TSetKind Kind) {
  TCalendarSettings &Settings = FContext.Settings;
  const QString Text = SetCombo(Kind)->currentText();
  if (Text == NoneText()) {
    LoadSet(Kind, Text);
    SetName(Kind) = Text;
    return;
  }
  if (Text == SetName(Kind))
    return;
  try {
    // The loaded set is the chosen one from here on (the holiday settings dialog and its Close
    // select it again); Cancel puts back the set of before.
    if (!Settings.HolidaysEditedInProject) {
      // The name is stored only after LoadSet returns; if it throws, the settings keep the earlier
      // name.
      LoadSet(Kind, Text);
      SetName(Kind) = Text;
    } else if (AskReplaceHoliday()) {
      LoadSet(Kind, Text);
      SetName(Kind) = Text;
      // LoadSet cleared the edited mark of this table only. The other table may still hold edited
      // rows, so the common flag is worked out anew.
      Settings.HolidaysEditedInProject = Settings.TablesEditedInProject();
    }
  } catch (const Exception &E) {
    FContext.Host.ShowMessage(E.Message());
  }
}

void TfrmLoadSettings::NameDaySetChanged() { SetChanged(skNameDay); }

void TfrmLoadSettings::HolidaySetChanged() { SetChanged(skHoliday); }

void TfrmLoadSettings::ApplyClicked() {
  TCalendarSettings &Settings = FContext.Settings;
  // A set chosen but not loaded (its question was answered No) replaces the project's edited
  // rows only when the person agrees now; the set the tables hold already asks nothing.
  bool Other[2] = {false, false};
  // A box differs from the stored name when its question was answered No or its load failed.
  for (TSetKind Kind : {skHoliday, skNameDay})
    Other[Kind] = SetCombo(Kind)->currentText() != SetName(Kind);
  const bool Edited = Settings.HolidaysEditedInProject;
  // One question covers both tables, and it is asked only if some set differs and the project has
  // edited rows. With edited holidays, another holiday set chosen and No answered, Replace is
  // false: the holiday table is skipped, while an unedited name-day table with an unchanged name
  // is still read again from its file.
  const bool Replace = (Other[skHoliday] || Other[skNameDay]) && (!Edited || AskReplaceHoliday());
  for (TSetKind Kind : {skNameDay, skHoliday}) {
    // Rows imported or typed in this project stay, and so do those a No kept.
    if (Other[Kind] ? !Replace : Settings.TableEditedInProject[SetTables[Kind]])
      continue;
    const QString Name = SetCombo(Kind)->currentText();
    try {
      if (Name == NoneText()) {
        LoadSet(Kind, Name);
      } else {
        if (!QFileInfo::exists(SetFilePath(FContext.Host.EventsFolder(), Name, SetExtensions[Kind])))
          continue;
        LoadSet(Kind, Name);
      }
      SetName(Kind) = Name;
    } catch (const Exception &E) {
      FContext.Host.ShowMessage(E.Message());
    }
  }
  if (Replace)
    Settings.HolidaysEditedInProject = Settings.TablesEditedInProject();
}

void TfrmLoadSettings::StartProject() {
  TCalendarSettings &Settings = FContext.Settings;
  // Only tables with edited rows are reloaded. The marks are cleared after the loop, since it
  // needs them to decide.
  for (TSetKind Kind : {skHoliday, skNameDay}) {
    if (!Settings.TableEditedInProject[SetTables[Kind]])
      continue;
    try {
      LoadSet(Kind, SetName(Kind));
    } catch (const Exception &) {
      // An unreadable set leaves the table empty; the next showing falls back to none.
      FContext.Events.Clear(SetTables[Kind]);
    }
  }
  Settings.TableEditedInProject[etHoliday] = Settings.TableEditedInProject[etImiona] = false;
  Settings.HolidaysEditedInProject = false;
  // A project read sets it again.
  Settings.ManyCalendars = false;
}

void TfrmLoadSettings::CancelClicked() {
  TCalendarSettings &Settings = FContext.Settings;
  Settings.NameDaySet = Settings.SavedNameDaySet;
  Settings.HolidaySet = Settings.SavedHolidaySet;
  Settings.Cancelled = true;
}

void TfrmLoadSettings::EditClicked() {
  // Listed in TSetKind order because the loop below indexes it by Kind.
  const QString Before[2] = {SetName(skHoliday), SetName(skNameDay)};
  if (FHolidayDialog)
    FHolidayDialog->exec();
  // A set chosen there is loaded: Cancel here loads the set of before back.
  for (TSetKind Kind : {skHoliday, skNameDay})
    if (SetName(Kind) != Before[Kind])
      FTableChanged[Kind] = true;
  // The set files may have changed while the other dialog was open. Signals stay blocked while the
  // names are selected again, as SetChanged would otherwise treat that as a new choice.
  FillSetLists();
  for (TSetKind Kind : {skHoliday, skNameDay}) {
    const QSignalBlocker Block(SetCombo(Kind));
    SelectText(SetCombo(Kind), SetName(Kind));
    if (SetCombo(Kind)->currentIndex() < 0)
      SetCombo(Kind)->setCurrentIndex(0);
  }
}

int TfrmLoadSettings::SelectedYear() const { return FYear->currentText().toInt(); }

int TfrmLoadSettings::SelectedMonthIndex() const { return FMonth->currentIndex(); }

int TfrmLoadSettings::SelectedFirstDayIndex() const { return FDays->currentIndex(); }

void TfrmLoadSettings::done(int Result) {
  TCalendarSettings &Settings = FContext.Settings;
  const int Y = SelectedYear();
  if (Result != QDialog::Accepted && !Settings.Cancelled)
    CancelClicked(); // closed by the window's own button or Esc
  // Cancelling a proposed year leaves the project's: its calendars still show that.
  if (!Settings.Cancelled || Settings.ProposedYear == 0) {
    Settings.NewRecordYear = Y;
    // The shift needs the old year, so it is computed before Year is overwritten: from 2024 to
    // 2026 it is 2.
    Settings.YearShift = Y - Settings.Year;
    Settings.Year = Y;
  }
  Settings.ProposedYear = 0;
  Settings.MonthIndex = SelectedMonthIndex();
  if (Settings.Cancelled) {
    // The tables this showing changed get their sets of before back.
    for (TSetKind Kind : {skHoliday, skNameDay}) {
      // The names are already the restored ones here. Blocking keeps the selection from loading a
      // set through SetChanged; the reload below does that, and just for marked tables.
      const QSignalBlocker Block(SetCombo(Kind));
      SelectText(SetCombo(Kind), SetName(Kind));
      if (SetCombo(Kind)->currentIndex() < 0)
        SetCombo(Kind)->setCurrentIndex(0);
      if (!FTableChanged[Kind])
        continue;
      try {
        LoadSet(Kind, SetName(Kind));
      } catch (const Exception &E) {
        FContext.Host.ShowMessage(E.Message());
      }
    }
  } else {
    Settings.NameDaySet = FNamedays->currentText();
    Settings.HolidaySet = FHolDays->currentText();
  }
  QDialog::done(Result);
}

bool TfrmLoadSettings::ShowCalendarSettings() {
  if (exec() != QDialog::Accepted)
    return false;
  const TCalendarSettings &Settings = FContext.Settings;
  // The boxes keep their selections after the dialog closes, so they can still be read here. Their
  // indexes start at 0 and the call counts from 1: March is index 2 and month 3.
  ApplyCalendarSettings(FContext, SelectedYear(), Settings.ManyCalendars ? 13 : SelectedMonthIndex() + 1,
                        uint8_t(SelectedFirstDayIndex() + 1));
  return true;
}
