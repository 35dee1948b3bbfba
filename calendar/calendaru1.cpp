/*
 * Edits the holiday and name-day tables in grids with a detail form, and loads, saves, imports and
 * exports them as set files. Edits go straight into the shared event tables, so the dialog keeps a
 * copy of the rows from the last time they counted as saved: at showing, after choosing a set or
 * after saving one. HasUnsavedChanges compares against that copy, and done uses it to put the rows
 * back when the changes are not to be kept. Set boxes load a file whenever their index changes, so
 * code that moves them must block their signals.
 */
#include "calendar/calendaru1.h"

#include "calendar/calendarhost.h"
#include "calendar/clicklabel.h"
#include "calendar/calendarsettings.h"
#include "calendar/dateutils.h"
#include "calendar/eventmodels.h"
#include "calendar/holidayfiles.h"
#include "platform/lang/langmanager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDataWidgetMapper>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Indexed by TEventTable, holidays first and name days second, like the other two-element arrays
// here; the enum's order must match.
const QString SetExtensions[2] = {QStringLiteral(".evn"), QStringLiteral(".nmd")};
const QString SetFilters[2] = {QStringLiteral("Holidays (*.evn)"), QStringLiteral("Name Days (*.nmd)")};
constexpr int PictureBoxSize = 46;
constexpr int PlaceholderSize = 32;
// Centres the tile in the picture box: (46 - 32) / 2 is 7.
constexpr int PlaceholderOffset = 7;

} // namespace

TCalendarU1::TCalendarU1(TCalendarContext Context, QWidget *Parent) : QDialog(Parent), FContext(Context) {
  setWindowTitle(QStringLiteral("Holidays setting"));
  setObjectName(QStringLiteral("CalendarU1"));
  auto *Tabs = new QTabWidget(this);

  auto *LanguageTab = new QWidget(Tabs);
  auto *LanguageLayout = new QVBoxLayout(LanguageTab);
  auto *Group = new QGroupBox(tr("Select Language"), LanguageTab);
  Group->setObjectName(QStringLiteral("sRLang1"));
  auto *GroupLayout = new QGridLayout(Group);
  FLang = new QButtonGroup(this);
  const QString Items[] = {tr("Local"), tr("English"), tr("Custom")};
  for (int I = 0; I < 3; ++I) {
    auto *Radio = new QRadioButton(Items[I], Group);
    // The button ids 0 to 2 double as TNamesLanguage values: the stored choice picks the button
    // below, and NamesLanguageClicked turns a clicked id back into the setting.
    FLang->addButton(Radio, I);
    GroupLayout->addWidget(Radio, I / 2, I % 2);
  }
  FLang->button(FContext.Settings.NamesLanguage)->setChecked(true);
  // Reacts to clicks only, so checking the stored choice above does not apply the names language
  // again.
  connect(FLang, &QButtonGroup::idClicked, this, [this](int Id) { NamesLanguageClicked(Id); });
  FLanguageModel = new TLanguageTableModel(FContext.Events, this);
  auto *LanguageView = new QTableView(LanguageTab);
  LanguageView->setObjectName(QStringLiteral("LanguageGrid"));
  LanguageView->setModel(FLanguageModel);
  LanguageLayout->addWidget(Group);
  LanguageLayout->addWidget(LanguageView);
  Tabs->addTab(LanguageTab, tr("Language"));
  Tabs->addTab(NewEventsTab(etHoliday), tr("Holidays and Events"));
  Tabs->addTab(NewEventsTab(etImiona), tr("Name Days"));

  auto *Close = new QPushButton(tr("Close"), this);
  // Accepting ends in done, as does leaving with Escape, so the question about unsaved changes is
  // asked there and not in this handler.
  connect(Close, &QPushButton::clicked, this, &QDialog::accept);
  auto *Layout = new QVBoxLayout(this);
  Layout->addWidget(Tabs);
  Layout->addWidget(Close, 0, Qt::AlignRight);
  // Installed on the application, so eventFilter sees wheel events for widgets under the pointer
  // even when they are not the focused grid. Qt drops the filter when the dialog is destroyed.
  QCoreApplication::instance()->installEventFilter(this);
}

TCalendarU1::~TCalendarU1() = default;

QWidget *TCalendarU1::NewEventsTab(TEventTable Table) {
  const bool IsHoliday = Table == etHoliday;
  auto *Tab = new QWidget;
  auto *Layout = new QVBoxLayout(Tab);
  auto *Group = new QGroupBox(IsHoliday ? tr("Holidays and Events") : tr("Name Days"), Tab);
  auto *Buttons = new QHBoxLayout(Group);
  auto *Export = new QPushButton(tr("Export"), Group);
  Export->setObjectName(IsHoliday ? QStringLiteral("sBitBtn4") : QStringLiteral("sBitBtn6"));
  auto *Import = new QPushButton(tr("Import"), Group);
  Import->setObjectName(IsHoliday ? QStringLiteral("sBitBtn5") : QStringLiteral("sBitBtn7"));
  // Made without a caption; FormShow gives it the host's save caption at each showing.
  auto *Apply = new QPushButton(Group);
  Apply->setObjectName(IsHoliday ? QStringLiteral("sApply1") : QStringLiteral("sApply2"));
  FApplyButtons[Table] = Apply;
  auto *Sets = new QComboBox(Group);
  Sets->setObjectName(IsHoliday ? QStringLiteral("cHolDays1") : QStringLiteral("cbNamedays1"));
  FSetCombos[Table] = Sets;
  for (QWidget *W : {static_cast<QWidget *>(Export), static_cast<QWidget *>(Import), static_cast<QWidget *>(Apply),
                     static_cast<QWidget *>(Sets)})
    Buttons->addWidget(W);
  connect(Export, &QPushButton::clicked, this, [this, Table] { ExportClicked(Table); });
  connect(Import, &QPushButton::clicked, this, [this, Table] { ImportClicked(Table); });
  connect(Apply, &QPushButton::clicked, this, [this, Table] { SaveSet(Table); });
  // Fires on changes made by code as well as by the user. RelistSets, FormShow, SetChosen and
  // SaveSet therefore hold a QSignalBlocker while they move the index, or the set would be loaded
  // over the table.
  connect(Sets, &QComboBox::currentIndexChanged, this,
          [this, IsHoliday] { IsHoliday ? HolidaySetChosen() : NameDaySetChosen(); });
  Layout->addWidget(Group);

  // The year is passed as a function, so it is read from the settings when the model asks for it
  // and not frozen when the dialog is built.
  auto *Model = new TEventTableModel(FContext.Events, Table, [this] { return FContext.Settings.NewRecordYear; }, this);
  FModels[Table] = Model;
  auto *View = new QTableView(Tab);
  View->setObjectName(IsHoliday ? QStringLiteral("HolidayGrid") : QStringLiteral("ImionaGrid"));
  View->setModel(Model);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->setSelectionMode(QAbstractItemView::SingleSelection);
  View->horizontalHeader()->setStretchLastSection(true);
  FViews[Table] = View;

  // The navigator: a new row and deleting the current one.
  auto *Navigator = new QHBoxLayout;
  auto *Add = new QPushButton(QStringLiteral("+"), Tab);
  Add->setObjectName(IsHoliday ? QStringLiteral("HolidayAdd") : QStringLiteral("ImionaAdd"));
  auto *Remove = new QPushButton(QStringLiteral("-"), Tab);
  Remove->setObjectName(IsHoliday ? QStringLiteral("HolidayDelete") : QStringLiteral("ImionaDelete"));
  Navigator->addWidget(Add);
  Navigator->addWidget(Remove);
  Navigator->addStretch();
  connect(Add, &QPushButton::clicked, this, [this, Model, View] {
    // If the insertion throws, Guarded shows the message and the selection stays where it was,
    // because selecting the new last row comes after it.
    Guarded([&] {
      Model->insertRows(Model->rowCount(), 1);
      View->selectRow(Model->rowCount() - 1);
    });
  });
  connect(Remove, &QPushButton::clicked, this, [this, Model, View] {
    Guarded([&] {
      if (View->currentIndex().isValid())
        Model->removeRows(View->currentIndex().row(), 1);
    });
  });

  // The detail form of the current row.
  auto *Form = new QFormLayout;
  auto *Mapper = new QDataWidgetMapper(this);
  Mapper->setModel(Model);
  // A field is written to the model when its editor loses focus or is committed. Text still being
  // typed is not in the table yet, which is why exporting and comparing call submit first.
  Mapper->setSubmitPolicy(QDataWidgetMapper::AutoSubmit);
  FMappers[Table] = Mapper;
  const char *Labels[] = {"Day", "Month", "Year"};
  // The column number also picks the label, so day, month and year must remain columns 0 to 2. The
  // object names use the untranslated label, such as HolidayDay, while the visible label is
  // translated.
  for (int C = TEventTableModel::ecDay; C <= TEventTableModel::ecYear; ++C) {
    auto *Edit = new QLineEdit(Tab);
    Edit->setObjectName(QString::fromLatin1(IsHoliday ? "Holiday" : "Imiona") + QString::fromLatin1(Labels[C]));
    Form->addRow(tr(Labels[C]), Edit);
    Mapper->addMapping(Edit, C);
  }
  auto *Only = new QCheckBox(tr("Show only this year"), Tab);
  Only->setObjectName(IsHoliday ? QStringLiteral("HolidayOty") : QStringLiteral("ImionaOty"));
  Form->addRow(Only);
  Mapper->addMapping(Only, TEventTableModel::ecOty, "checked");
  connect(Only, &QCheckBox::toggled, Mapper, &QDataWidgetMapper::submit);
  auto *Opis = new QPlainTextEdit(Tab);
  Opis->setObjectName(IsHoliday ? QStringLiteral("HolidayOpis") : QStringLiteral("ImionaOpis"));
  Opis->setMaximumHeight(60);
  Form->addRow(Opis);
  Mapper->addMapping(Opis, TEventTableModel::ecOpis, "plainText");
  // The form follows the grid's current row; ChoosePicture and RemovePicture then take their row
  // from the holiday mapper rather than from the grid.
  connect(View->selectionModel(), &QItemSelectionModel::currentRowChanged, Mapper, [this, Mapper](const QModelIndex &I) {
    Mapper->setCurrentIndex(I.row());
    ShowPicture();
  });
  // A reset leaves the grid without a current row, so form and grid both start again at the first
  // one.
  connect(Model, &QAbstractItemModel::modelReset, Mapper, [this, Mapper, View] {
    Mapper->toFirst();
    View->selectRow(0);
    ShowPicture();
  });
  // Only the holiday tab has a picture. FPicture is set after the holiday model and mapper are
  // stored, so ShowPicture can take a non-null FPicture as proof that both exist.
  if (IsHoliday) {
    auto *Picture = new TPictureBox(Tab);
    Picture->setObjectName(QStringLiteral("ImageEnDBView1"));
    Picture->setFixedSize(PictureBoxSize, PictureBoxSize);
    Picture->setFrameShape(QFrame::Box);
    Picture->setAlignment(Qt::AlignCenter);
    Picture->OnClick = [this] { ChoosePicture(); };
    auto *X = new TClickLabel(QStringLiteral("x"), Tab);
    X->setObjectName(QStringLiteral("sLabel2"));
    X->OnClick = [this] { RemovePicture(); };
    FPicture = Picture;
    FRemovePicture = X;
    auto *Row = new QHBoxLayout;
    Row->addWidget(Picture);
    Row->addWidget(X, 0, Qt::AlignTop);
    Row->addStretch();
    Form->addRow(Row);
  }
  auto *Body = new QHBoxLayout;
  auto *Left = new QVBoxLayout;
  Left->addWidget(View);
  Left->addLayout(Navigator);
  Body->addLayout(Left, 2);
  Body->addLayout(Form, 1);
  Layout->addLayout(Body);
  Mapper->toFirst();
  return Tab;
}

// Turns the program's own Exception into a message, since Qt does not support exceptions leaving a
// slot. Steps after the throwing one are skipped, and other exception types pass through.
void TCalendarU1::Guarded(const std::function<void()> &Action) {
  try {
    Action();
  } catch (const Exception &E) {
    FContext.Host.ShowMessage(E.Message());
  }
}

void TCalendarU1::ShowPicture() {
  if (!FPicture)
    return;
  const int Row = FMappers[etHoliday]->currentIndex();
  // An empty table or a row out of range gives an empty path and so the placeholder.
  const QString Plik = Row >= 0 && Row < FModels[etHoliday]->rowCount() ? FModels[etHoliday]->Row(Row).Plik : QString();
  const QPixmap Pixmap = Plik.isEmpty() ? QPixmap() : QPixmap(Plik);
  // Null covers both an empty path and a file that cannot be read as an image.
  if (Pixmap.isNull()) {
    QPixmap Background(PictureBoxSize, PictureBoxSize);
    Background.fill(Qt::white);
    // The temporary painter ends with this statement, so the pixmap is no longer being painted on
    // when it is handed over.
    QPainter(&Background).drawPixmap(PlaceholderOffset, PlaceholderOffset, PlaceholderImage());
    FPicture->SetBackground(Background);
    FPicture->setPixmap(QPixmap());
    // A path whose file is gone keeps its "x", so that it can be cleared.
    FRemovePicture->setVisible(!Plik.isEmpty());
  } else {
    // Cuts a strip one pixel wide from the left edge. After a placeholder that strip is plain
    // white, because the tile starts only at 7, so the plus sign does not show behind the picture.
    FPicture->SetBackground(FPicture->Background().copy(0, 0, 1, PictureBoxSize));
    // Fits the picture into the box without distortion: 200 by 100 becomes 46 by 23 in a box of
    // 46.
    FPicture->setPixmap(Pixmap.scaled(FPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    FRemovePicture->setVisible(true);
  }
}

QPixmap TCalendarU1::PlaceholderImage() {
  // A grey tile with a frame and a plus sign.
  QPixmap Image(PlaceholderSize, PlaceholderSize);
  Image.fill(QColor(0xE6, 0xE6, 0xE6));
  QPainter Painter(&Image);
  Painter.setPen(QColor(0x80, 0x80, 0x80));
  // A one-pixel outline reaches one pixel past the given size, so 31 makes the frame end on the
  // tile's last pixel.
  Painter.drawRect(0, 0, PlaceholderSize - 1, PlaceholderSize - 1);
  const int Mid = PlaceholderSize / 2;
  // Two bars of 2 by 16 pixels cross in the middle: this one covers 15 to 16 across and 8 to 23
  // down.
  Painter.fillRect(Mid - 1, 8, 2, PlaceholderSize - 16, Painter.pen().color());
  Painter.fillRect(8, Mid - 1, PlaceholderSize - 16, 2, Painter.pen().color());
  return Image;
}

bool TCalendarU1::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::Wheel) {
    const auto *Wheel = static_cast<const QWheelEvent *>(Event);
    const QPoint Delta = Wheel->angleDelta();
    QWidget *Focus = QApplication::focusWidget();
    // Takes exactly one plain wheel notch, 120 in Qt's units. Finer touchpad steps, sideways
    // movement, modifiers and held buttons go on to normal handling.
    if (Focus && (Delta.y() == 120 || Delta.y() == -120) && Delta.x() == 0 &&
        Wheel->modifiers() == Qt::NoModifier && Wheel->buttons() == Qt::NoButton)
      for (QTableView *View : FViews)
        if (View == Focus) {
          // One notch moves the focused grid by one row, as an arrow key would. The event can live
          // on the stack because sendEvent delivers it before returning. It passes this filter
          // too, but is not a wheel event and goes through.
          QKeyEvent Key(QEvent::KeyPress, Delta.y() > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
          QCoreApplication::sendEvent(View, &Key);
          // Swallows the wheel event, so the grid does not scroll as well and a box under the
          // pointer does not change its choice.
          return true;
        }
  }
  return QDialog::eventFilter(Watched, Event);
}

// An empty path asks for a file, and cancelling that gives false. Exceptions are left to the
// callers, which run it inside Guarded.
bool TCalendarU1::ExportTableXml(TEventTable Table, const QString &Path) {
  QString Target = Path;
  if (Target.isEmpty()) {
    Target = FContext.Host.SaveFileName(this, tr("Export"), FContext.Host.EventsFolder(), SetFilters[Table],
                                        SetExtensions[Table].mid(1));
    if (Target.isEmpty())
      return false;
  }
  // Brings a field still being edited into the table, or the file would lack it.
  FMappers[Table]->submit();
  // The leading colons are needed: without them the name would find this method instead of the
  // free function.
  return ::ExportTableXml(FContext.Events, Table, Target);
}

// With Beside the file's rows join the table, otherwise they replace it. Cancelling the file
// dialog gives 0 and leaves both the table and the last report as they were.
int TCalendarU1::ImportTableXml(TEventTable Table, const QString &Path, bool Beside) {
  QString Source = Path;
  if (Source.isEmpty()) {
    Source = FContext.Host.OpenFileName(this, tr("Import"), FContext.Host.EventsFolder(),
                                        SetFilters[Table] + QStringLiteral(";;ICalendar Files (*.ics)"));
    if (Source.isEmpty())
      return 0;
  }
  int Result = 0;
  // Cleared before the import, so a failed one cannot leave the previous file's report behind.
  FLastImport = TImportReport();
  try {
    Result = Beside ? ::AddTableXml(FContext.Events, Table, Source, &FLastImport)
                    : ::ImportTableXml(FContext.Events, Table, Source, &FLastImport);
  } catch (...) {
    // The table may have changed before the failure, so the grid is reloaded to show what it holds
    // now; the exception then goes on to the caller's Guarded.
    FModels[Table]->Reload();
    throw;
  }
  FModels[Table]->Reload();
  return Result;
}

// Not a pure query: it first writes a field still being edited into the table. Rows are compared
// in order, and a different number of rows counts as a change.
bool TCalendarU1::HasUnsavedChanges(TEventTable Table) {
  FMappers[Table]->submit();
  const std::vector<TEventRow> Rows = FContext.Events.Rows(Table);
  // Row ids do not count: a set loaded again is the same set.
  return !std::equal(Rows.begin(), Rows.end(), FSavedRows[Table].begin(), FSavedRows[Table].end(),
                     [](TEventRow A, const TEventRow &B) {
                       A.RowId = B.RowId;
                       return A == B;
                     });
}

// Makes the present state the one to return to: the rows, the edited flag and the chosen index.
// Callers that change the flag or the index must do so before this call, or the old values are
// kept.
void TCalendarU1::MarkSaved(TEventTable Table) {
  FSavedRows[Table] = FContext.Events.Rows(Table);
  FSavedEdited[Table] = FContext.Settings.TableEditedInProject[Table];
  FChosenSet[Table] = SetCombo(Table)->currentIndex();
}

void TCalendarU1::RelistSets() {
  FContext.Events.RefillLanguage(FContext.Settings.FormatSettings());
  FLanguageModel->Reload();
  for (TEventTable Table : {etImiona, etHoliday}) {
    QComboBox *Combo = SetCombo(Table);
    const QSignalBlocker Block(Combo);
    // Read before clear empties the box, so the same set can be found again by name. If its file
    // is no longer listed, findText gives -1 and the box shows no choice.
    const QString Current = Combo->currentText();
    Combo->clear();
    Combo->addItems(ListSetFiles(FContext.Host.EventsFolder(), SetExtensions[Table]));
    Combo->setCurrentIndex(Combo->findText(Current, Qt::MatchExactly));
  }
}

void TCalendarU1::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  FormShow();
}

// The sets are listed before the stored names are looked up in the boxes, and the models are
// reloaded before MarkSaved. The rows present at this point become the ones a No at closing brings
// back.
void TCalendarU1::FormShow() {
  RelistSets();
  TCalendarHost &Host = FContext.Host;
  QStringList LanguageHeads;
  for (const char *Name : {"strColLocal", "strColLocalShort", "strColEnglish", "strColEnglishShort", "strColCustom", "strColCustomShort"})
    LanguageHeads << Host.Translate(QString::fromLatin1(Name));
  FLanguageModel->SetHeaderTexts(LanguageHeads);
  const QString Names[2] = {FContext.Settings.HolidaySet, FContext.Settings.NameDaySet};
  for (TEventTable Table : {etHoliday, etImiona}) {
    const QSignalBlocker Block(SetCombo(Table));
    // Without a stored name the box keeps the choice RelistSets restored.
    if (!Names[Table].isEmpty())
      SetCombo(Table)->setCurrentIndex(SetCombo(Table)->findText(Names[Table], Qt::MatchExactly));
    FApplyButtons[Table]->setText(FContext.Host.SaveCommandCaption());
    // The tables keep their field names; the heads speak the interface's language.
    FModels[Table]->SetHeaderTexts({Host.Translate(QStringLiteral("strColDay")), Host.Translate(QStringLiteral("strColMonth")),
                                    Host.Translate(QStringLiteral("strColYear")), Host.Translate(QStringLiteral("strColOpis")),
                                    Host.Translate(QStringLiteral("strColPlik")), Host.Translate(QStringLiteral("strColOty"))});
    FModels[Table]->Reload();
    MarkSaved(Table);
  }
  // Kept next to the rows, so that a No in done can also undo the flag an import has set.
  FShownHolidaysEdited = FContext.Settings.HolidaysEditedInProject;
}

void TCalendarU1::HolidaySetChosen() { SetChosen(etHoliday); }

void TCalendarU1::NameDaySetChosen() { SetChosen(etImiona); }

void TCalendarU1::SetChosen(TEventTable Table) {
  QComboBox *Combo = SetCombo(Table);
  // Rows imported or typed, now or kept from before, are not replaced without a question.
  if ((HasUnsavedChanges(Table) || FContext.Settings.TableEditedInProject[Table]) &&
      FContext.Host.LocalizedMessageDlg(FContext.Host.Translate(QStringLiteral("strreplaceholiday")),
                                        TdtpMessageType::mtWarning, mbYes | mbNo) != mrYes) {
    const QSignalBlocker Block(Combo);
    // Puts the earlier choice back under the blocker; otherwise the move would call this method
    // again and load that set's file.
    Combo->setCurrentIndex(FChosenSet[Table]);
    return;
  }
  Guarded([&] {
    ImportTableXml(Table, SetFilePath(FContext.Host.EventsFolder(), Combo->currentText(), SetExtensions[Table]));
    // Reached only when the import did not throw: a failed load leaves both the edited flag and
    // the project's set name as they were.
    FContext.Settings.TableEditedInProject[Table] = false;
    // The set the table holds now is the project's choice.
    (Table == etHoliday ? FContext.Settings.HolidaySet : FContext.Settings.NameDaySet) = Combo->currentText();
  });
  MarkSaved(Table);
}

void TCalendarU1::SaveSet(TEventTable Table) {
  // The file is always named in the save dialog (the chosen set proposed), which asks before
  // it replaces one.
  Guarded([this, Table] {
    const QString Folder = FContext.Host.EventsFolder();
    const QString Name = SetCombo(Table)->currentText();
    const QString Proposed = Name.isEmpty() ? Folder : SetFilePath(Folder, Name, SetExtensions[Table]);
    const QString Target = FContext.Host.SaveFileName(this, FApplyButtons[Table]->text(), Proposed,
                                                      SetFilters[Table], SetExtensions[Table].mid(1));
    if (Target.isEmpty() || !ExportTableXml(Table, Target))
      return;
    // A set of the events folder becomes the chosen set, as the table holds it.
    const QFileInfo Saved(Target);
    // A file in another folder or with another extension is a plain export: the chosen set, the
    // edited flag and the saved rows stay unchanged.
    if (Saved.absoluteDir() != QDir(Folder) || !Saved.fileName().endsWith(SetExtensions[Table], Qt::CaseInsensitive))
      return;
    const QString Set = FileBaseName(Target);
    (Table == etHoliday ? FContext.Settings.HolidaySet : FContext.Settings.NameDaySet) = Set;
    // The new file must be in the list before it can be found by name below.
    RelistSets();
    {
      // Without the blocker, selecting the saved set would load it again and, if the table counts
      // as edited, ask about replacing it.
      const QSignalBlocker Block(SetCombo(Table));
      SetCombo(Table)->setCurrentIndex(SetCombo(Table)->findText(Set, Qt::MatchExactly));
    }
    // Cleared before MarkSaved, which copies the flag.
    FContext.Settings.TableEditedInProject[Table] = false;
    MarkSaved(Table);
  });
}

void TCalendarU1::ExportClicked(TEventTable Table) {
  Guarded([this, Table] {
    if (ExportTableXml(Table))
      FContext.Host.ShowMessage(FContext.Host.Translate(QStringLiteral("strXmlGenerated")));
  });
}

void TCalendarU1::ImportClicked(TEventTable Table) {
  Guarded([this, Table] {
    // The file's dates join the chosen set's; the project's holidays count as edited, so that
    // applying the settings keeps them (or asks before it replaces them).
    if (ImportTableXml(Table, {}, true) == 1) {
      FContext.Host.ShowMessage(ImportMessage(FLastImport));
      // A file that leaves the rows equal to the saved ones does not mark the project as edited.
      // MarkSaved is not called here, so closing the dialog still asks whether the imported rows
      // are to be kept.
      if (HasUnsavedChanges(Table)) {
        FContext.Settings.HolidaysEditedInProject = true;
        FContext.Settings.TableEditedInProject[Table] = true;
      }
    }
  });
}

namespace {

// The names of a message: the first ten, then how many more.
QString NamesOf(const QStringList &Names) {
  // Twelve names give the first ten, then an ellipsis and (+2); ten or fewer are listed in full.
  constexpr int Shown = 10;
  if (Names.size() <= Shown)
    return Names.join(QStringLiteral(", "));
  return Names.mid(0, Shown).join(QStringLiteral(", ")) + QStringLiteral(", \u2026 (+") +
         QString::number(Names.size() - Shown) + u')';
}

} // namespace

// A set file gets one line with the number of rows. A calendar file gets the number of events,
// then one more line for each kind of problem that occurred, so an import without any gives a
// single line.
QString TCalendarU1::ImportMessage(const TImportReport &Report) {
  TCalendarHost &Host = FContext.Host;
  if (!Report.Calendar)
    return FormatTemplate(Host.Translate(QStringLiteral("strXmlImported")), {Report.Rows});
  QString Message = FormatTemplate(Host.Translate(QStringLiteral("strIcsImported")), {Report.Events});
  const TiCalImport &Calendar = Report.Calendars;
  if (!Calendar.FirstDateOnly.isEmpty())
    Message += u'\n' + FormatTemplate(Host.Translate(QStringLiteral("strIcsFirstDateOnly")), {NamesOf(Calendar.FirstDateOnly)});
  if (!Calendar.CutShort.isEmpty())
    Message += u'\n' + FormatTemplate(Host.Translate(QStringLiteral("strIcsCutShort")),
                                      {TiCalPackage::MaxEventDays, NamesOf(Calendar.CutShort)});
  if (!Calendar.OutsideYears.isEmpty())
    Message += u'\n' + FormatTemplate(Host.Translate(QStringLiteral("strIcsOutsideYears")),
                                      {FirstEditorYear, LastEditorYear, NamesOf(Calendar.OutsideYears)});
  if (!Calendar.OverLimit.isEmpty())
    Message += u'\n' + FormatTemplate(Host.Translate(QStringLiteral("strIcsOverLimit")),
                                      {TiCalPackage::MaxRows, NamesOf(Calendar.OverLimit)});
  if (Report.Skipped > 0)
    Message += u'\n' + FormatTemplate(Host.Translate(QStringLiteral("strIcsSkipped")), {Report.Skipped});
  return Message;
}

// Both ways of closing, accepting and rejecting, come through here. Returning without the base
// call at the end keeps the dialog open.
void TCalendarU1::done(int Result) {
  // Both tables are checked up front, so both forms are submitted; joining the calls with || could
  // skip the second one and miss its pending edit.
  const bool Changed[2] = {HasUnsavedChanges(etHoliday), HasUnsavedChanges(etImiona)};
  if (Changed[etHoliday] || Changed[etImiona]) {
    const int Answer = FContext.Host.LocalizedMessageDlg(FContext.Host.Translate(QStringLiteral("strkeepholidays")),
                                                         TdtpMessageType::mtWarning, mbYes | mbNo | mbCancel);
    // Cancel, or any answer other than Yes and No, goes back to the dialog with rows and flags
    // unchanged.
    if (Answer != mrYes && Answer != mrNo)
      return;
    TCalendarSettings &Settings = FContext.Settings;
    if (Answer == mrYes) {
      Settings.HolidaysEditedInProject = true;
      // Marks only the tables that changed, so an untouched one still counts as its set.
      for (TEventTable Table : {etHoliday, etImiona})
        if (Changed[Table])
          Settings.TableEditedInProject[Table] = true;
    } else {
      // The rows go back first and the flags after them. If putting the rows back fails, the
      // message is shown, the flags stay as they are and the dialog remains open.
      try {
        for (TEventTable Table : {etHoliday, etImiona})
          if (Changed[Table]) {
            FContext.Events.ReplaceRows(Table, FSavedRows[Table]);
            FModels[Table]->Reload();
          }
      } catch (const Exception &E) {
        FContext.Host.ShowMessage(E.Message());
        return;
      }
      // Restores what FormShow and MarkSaved kept, undoing the flags an import set while the
      // dialog was open.
      Settings.HolidaysEditedInProject = FShownHolidaysEdited;
      for (TEventTable Table : {etHoliday, etImiona})
        if (Changed[Table])
          Settings.TableEditedInProject[Table] = FSavedEdited[Table];
    }
  }
  QDialog::done(Result);
}

void TCalendarU1::ChoosePicture() {
  const int Row = FMappers[etHoliday]->currentIndex();
  if (Row < 0)
    return;
  const QString File = FContext.Host.OpenPictureFile(this, FContext.Host.ClipartFolder());
  // A cancelled choice or a path that does not exist leaves the row's picture as it was.
  if (File.isEmpty() || !QFileInfo::exists(File))
    return;
  Guarded([&] {
    FModels[etHoliday]->setData(FModels[etHoliday]->index(Row, TEventTableModel::ecPlik),
                                QFileInfo(File).absoluteFilePath(), Qt::EditRole);
  });
  // Stands outside Guarded, so the box is redrawn from the row even when storing the path failed.
  ShowPicture();
}

void TCalendarU1::RemovePicture() {
  const int Row = FMappers[etHoliday]->currentIndex();
  if (Row < 0)
    return;
  Guarded([&] {
    FModels[etHoliday]->setData(FModels[etHoliday]->index(Row, TEventTableModel::ecPlik), QStringLiteral(""),
                                Qt::EditRole);
  });
  ShowPicture();
}

void TCalendarU1::NamesLanguageClicked(int Index) {
  // Stored before ApplyNamesLanguage, which receives only the context and has to find the choice
  // there. The clamp keeps the cast within the three known values.
  FContext.Settings.NamesLanguage = TNamesLanguage(std::clamp(Index, 0, 2));
  ApplyNamesLanguage(FContext);
}
