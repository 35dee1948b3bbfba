/*
 * Edits the day entries of one calendar shape and the look of its cells. Entries go straight into
 * the calendar as they are typed: picking a date loads its entry into the editors, and each edit
 * runs UpdateHoliday. The look is tried out on a model cell, a one-page document of its own with a
 * frame, a day number and an event text that can be dragged. Only ApplyOk, called after the dialog
 * was accepted, turns the positions in that model into offsets and copies them to the calendar or
 * to those of the whole project.
 */
#include "calendar/editcalendar.h"

#include "calendar/calendarhost.h"
#include "calendar/calendarsettings.h"
#include "calendar/clicklabel.h"
#include "calendar/dateutils.h"
#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/limitspin.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Tells UpdateHoliday to clear the picture, since an empty string there means that the picture
// stays as it is.
const QString NonePicture = QStringLiteral("none");

// Editing, deleting and rotating stay off for the model shapes: the dialog keeps plain pointers to
// them, and ApplyOk works out offsets from their unrotated bounds.
void SetPermissions(TdtpShape &Shape, bool Move, bool Resize) {
  Shape.SetAllowEdit(false);
  Shape.SetAllowDelete(false);
  Shape.SetAllowRotate(false);
  Shape.SetAllowMove(Move);
  Shape.SetAllowResize(Resize);
}

} // namespace

// Builds the widgets, fills them from the calendar and connects the signals last, so that filling
// does not run the handlers. The handlers use FFrame and FHoliday, so BuildCell has to come before
// the connections too.
TfrmEditCalendar::TfrmEditCalendar(TCalendarContext Context, TdtpCalendarShape &Calendar, QWidget *Parent)
    : QDialog(Parent), FContext(Context), FCalendar(Calendar), FEditor(std::make_unique<TdtpDocument>()) {
  setWindowTitle(QStringLiteral("Calendar Editor"));
  setObjectName(QStringLiteral("frmEditCalendar"));
  FMonthCalendar = new QCalendarWidget(this);
  FMonthCalendar->setObjectName(QStringLiteral("sMonthCalendar1"));
  // Month and day names in the calendar's language, as its month list shows them.
  FMonthCalendar->setLocale(FContext.Settings.Locale());
  FDateLabel = new QLabel(this);
  FDateLabel->setObjectName(QStringLiteral("sLabel1"));
  FMonth = new QComboBox(this);
  FMonth->setObjectName(QStringLiteral("sComboMonth1"));
  FYear = new QComboBox(this);
  FYear->setObjectName(QStringLiteral("sComboYear1"));
  FHolidays = new QRadioButton(tr("Holidays and Events"), this);
  FHolidays->setObjectName(QStringLiteral("sRadioButton1"));
  FHolidays->setChecked(true);
  FNameDays = new QRadioButton(tr("NameDays"), this);
  FNameDays->setObjectName(QStringLiteral("sRadioButton2"));
  FOpis = new QPlainTextEdit(this);
  FOpis->setObjectName(QStringLiteral("sOpis1"));
  FOpis->setMaximumHeight(70);
  FCheckYear = new QCheckBox(tr("Show only this year"), this);
  FCheckYear->setObjectName(QStringLiteral("sCheckYear1"));
  auto *Picture = new TClickLabel(this);
  Picture->setObjectName(QStringLiteral("ImageEnDBView2"));
  Picture->setFixedSize(60, 60);
  Picture->setFrameShape(QFrame::Box);
  Picture->setAlignment(Qt::AlignCenter);
  Picture->OnClick = [this] { ChoosePicture(); };
  FPicture = Picture;
  auto *X = new TClickLabel(QStringLiteral("x"), this);
  X->setObjectName(QStringLiteral("Label1"));
  X->OnClick = [this] { RemovePicture(); };
  FRemovePicture = X;
  FUseOutline = new QCheckBox(tr("Frame"), this);
  FUseOutline->setObjectName(QStringLiteral("chbUseOutline"));
  FOutlineStyle = new QComboBox(this);
  FOutlineStyle->setObjectName(QStringLiteral("sOutlineStyle1"));
  // The position in this list is the frame style number stored in the calendar, 0 dashed, 1 dotted
  // and 2 solid, so the order must stay.
  FOutlineStyle->addItems({tr("Dashed"), tr("Dotted"), tr("Solid")});
  FBorderSize = new TLimitDoubleSpinBox(this);
  FBorderSize->setObjectName(QStringLiteral("sBorderSize1"));
  FBorderSize->setRange(0, 20);
  FBorderSize->setSingleStep(0.1);
  FBorderSize->setDecimals(2);
  FColor = new TsColorSelectEx(this);
  FColor->setObjectName(QStringLiteral("sColorSelect1"));
  FUseForAll = new QCheckBox(tr("Use to  all calendars in this project"), this);
  FUseForAll->setObjectName(QStringLiteral("sUseForAll1"));
  auto *Ok = new QPushButton(tr("OK"), this);
  Ok->setObjectName(QStringLiteral("btnOK"));
  // OK only closes the dialog with Accepted; the layout is applied afterwards by
  // OpenCalendarEditor.
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  TdtpDocumentControl *Control = FEditor->CreateControl(this);
  Control->setObjectName(QStringLiteral("dtpEditor1"));
  Control->setMinimumSize(220, 220);
  Control->viewport()->installEventFilter(this);

  auto *Left = new QVBoxLayout;
  Left->addWidget(FMonthCalendar);
  Left->addWidget(FDateLabel);
  auto *Pick = new QFormLayout;
  Pick->addRow(tr("Month"), FMonth);
  Pick->addRow(tr("Year"), FYear);
  Left->addLayout(Pick);
  Left->addWidget(FHolidays);
  Left->addWidget(FNameDays);
  auto *Entry = new QFormLayout;
  Entry->addRow(tr("Description"), FOpis);
  Left->addLayout(Entry);
  Left->addWidget(FCheckYear);
  auto *PictureRow = new QHBoxLayout;
  PictureRow->addWidget(FPicture);
  PictureRow->addWidget(FRemovePicture, 0, Qt::AlignTop);
  PictureRow->addStretch();
  Left->addLayout(PictureRow);
  auto *Right = new QVBoxLayout;
  Right->addWidget(Control, 1);
  auto *FrameRow = new QHBoxLayout;
  for (QWidget *W : {static_cast<QWidget *>(FUseOutline), static_cast<QWidget *>(FOutlineStyle),
                     static_cast<QWidget *>(FBorderSize), static_cast<QWidget *>(FColor)})
    FrameRow->addWidget(W);
  Right->addLayout(FrameRow);
  Right->addWidget(FUseForAll);
  Right->addWidget(Ok, 0, Qt::AlignRight);
  auto *Layout = new QHBoxLayout(this);
  Layout->addLayout(Left);
  Layout->addLayout(Right, 1);

  // Opening: the calendar's date, names and years, the model cell and the frame values.
  for (const QString &Name : FCalendar.MonthName())
    FMonth->addItem(Name);
  // The years of the shipped holiday sets, which cover those the calendar settings offer.
  for (int Y = FirstEditorYear; Y <= std::max(LastEditorYear, int(FCalendar.GetYear())); ++Y)
    FYear->addItem(QString::number(Y));
  // The clamp keeps a month outside 1..12 from giving an invalid date, which SetDate would ignore.
  // The editor opens on the 1st.
  SetDate(QDate(FCalendar.GetYear(), std::clamp<int>(FCalendar.GetMonth(), 1, 12), 1));
  BuildCell();
  FUseOutline->setChecked(FCalendar.FrameUseOutline());
  // A style the list does not have is shown as solid.
  FOutlineStyle->setCurrentIndex(FCalendar.FrameStyle() >= 0 && FCalendar.FrameStyle() <= 2 ? FCalendar.FrameStyle() : 2);
  FBorderSize->setValue(FCalendar.FrameOutlineWidth());
  FColor->SetColorValue(FCalendar.FrameOutlineColor());

  connect(FMonthCalendar, &QCalendarWidget::selectionChanged, this, [this] { DateChanged(); });
  // Clicking the day that is already selected changes no selection, so clicked is connected as
  // well to reload its entry.
  connect(FMonthCalendar, &QCalendarWidget::clicked, this, [this] { DateChanged(); });
  // The day is kept where the new month has it: from 31 January 2024, index 1 gives min(31, 29),
  // so 29 February.
  connect(FMonth, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (Index >= 0)
      SetDate(QDate(Date().year(), Index + 1, std::min(Date().day(), QDate(Date().year(), Index + 1, 1).daysInMonth())));
  });
  // The same shortening for years: 29 February 2024 becomes 28 February when 2023 is chosen.
  connect(FYear, &QComboBox::currentIndexChanged, this, [this] {
    const int Y = FYear->currentText().toInt();
    SetDate(QDate(Y, Date().month(), std::min(Date().day(), QDate(Y, Date().month(), 1).daysInMonth())));
  });
  // The two radio buttons exclude each other, so FHolidays toggles on a switch in either direction
  // and one connection is enough.
  connect(FHolidays, &QRadioButton::toggled, this, [this] { CollectionChanged(); });
  // The empty picture argument leaves the entry's picture alone. textChanged also fires when code
  // sets the text, which is why DateChanged blocks it.
  connect(FOpis, &QPlainTextEdit::textChanged, this, [this] { UpdateHoliday(QString()); });
  connect(FCheckYear, &QCheckBox::clicked, this, [this] { UpdateHoliday(QString()); });
  // The frame controls change only the model frame here; ApplyTo later reads the values from the
  // controls themselves.
  connect(FUseOutline, &QCheckBox::toggled, this, [this](bool On) { FFrame->SetVisible(On); });
  connect(FBorderSize, &QDoubleSpinBox::valueChanged, this, [this](double V) { FFrame->SetOutlineWidth(float(V)); });
  FColor->OnChange = [this](TsColorSelectEx *Sender) { FFrame->SetOutlineColor(Sender->ColorValue()); };
  connect(FOutlineStyle, &QComboBox::currentIndexChanged, this,
          [this](int Index) { FFrame->SetStippleSize(float(std::max(0, Index))); });
  DateChanged();
}

TfrmEditCalendar::~TfrmEditCalendar() = default;

// Lays out the model cell at the calendar's cell size and offsets. It also records the day's and
// the text's natural size and the positions they would have with zero offsets, against which
// ApplyOk measures what the user moved.
void TfrmEditCalendar::BuildCell() {
  const TdtpCalendarShape &C = FCalendar;
  const float CW = C.GetCellWidth(), CH = C.GetCellHeight();
  const float FH = C.GetFontHeight(), FEH = C.GetFontEventHeight();
  // Without either option the cell has no event text, so the text is hidden and the day number is
  // not raised to make room for it.
  const bool Texts = C.HasOption(coDaysImie) || C.HasOption(coHolidays);
  FEditor->ClearPages();
  FEditor->AddPage();
  FEditor->SetPageWidth(CW);
  FEditor->SetPageHeight(CH);
  FEditor->SuspendUndo();

  auto Frame = std::make_unique<TdtpRectangleShape>();
  // The pointer is taken before the move, which leaves Frame empty and the document owning the
  // shape. The day and the text below follow the same pattern.
  FFrame = Frame.get();
  FEditor->AddShape(std::move(Frame));
  FFrame->SetName(QStringLiteral("kwadrat"));
  FFrame->SetBounds(0, 0, CW, CH);
  FFrame->SetUseFill(false);
  FFrame->SetUseOutline(true);
  FFrame->SetOutlineColor(C.FrameOutlineColor());
  FFrame->SetOutlineWidth(C.FrameOutlineWidth());
  FFrame->SetStippleSize(float(C.FrameStyle()));
  FFrame->SetVisible(C.FrameUseOutline());
  SetPermissions(*FFrame, false, false);

  auto Day = std::make_unique<TdtpPolygonText>();
  FDay = Day.get();
  FEditor->AddShape(std::move(Day));
  FDay->SetName(QStringLiteral("day"));
  FDay->SetText(QStringLiteral("15"));
  FDay->SetAlignment(2);
  FDay->SetFontName(C.GetFontName());
  FDay->SetFontStyle(C.GetFontStyle());
  FDay->SetFontColor(C.GetFontColor());
  FDay->SetFontHeight(FH);
  // The day can be resized as well as moved, and ApplyOk takes over its font height; the event
  // text can only be moved.
  SetPermissions(*FDay, true, true);
  // Measured after the text and font are set, as the natural size depends on them.
  FDayW0 = FDay->DocWidth();
  FDayH0 = FDay->DocHeight();
  const TFloatPoint OD = C.OffsetDay(), OH = C.OffsetHol();
  const float DayLeft = CW / 2 - FDayW0 / 2 + OD.X;
  // With CH 30, FH 9, FEH 3 and no offset the top is 3 + 15 - 9 - 3 = 6, or 9 when there are no
  // event texts.
  const float DayTop = FH / 3 + CH / 2 + OD.Y - FH - (Texts ? FEH : 0);
  FDay->SetBounds(DayLeft, DayTop, FDayW0, FDayH0);
  // Takes the stored offset out again: with a left edge of 17 and an offset of 2 the base is 15,
  // so an untouched day gives back 2 in ApplyOk.
  FBaseDay = {DayLeft - OD.X, DayTop - OD.Y};

  auto Holiday = std::make_unique<TdtpPolygonMemo>();
  FHoliday = Holiday.get();
  FEditor->AddShape(std::move(Holiday));
  FHoliday->SetName(QStringLiteral("holiday"));
  FHoliday->SetText(QStringLiteral("Holiday"));
  FHoliday->SetAlignment(2);
  FHoliday->SetFontName(C.GetFontEventName());
  FHoliday->SetFontStyle(C.GetFontEventStyle());
  FHoliday->SetFontHeight(FEH);
  FHoliday->SetLineHeight(0.85f);
  FHoliday->SetFontColor(NameDays() ? C.GetFontDaysColor() : C.GetFontHolColor());
  FHoliday->SetVisible(Texts);
  SetPermissions(*FHoliday, true, false);
  FHolW0 = FHoliday->DocWidth();
  const float HolLeft = CW / 2 - FHolW0 / 2 + OH.X;
  const float HolTop = FH / 3 + CH / 2 + OH.Y - FEH / 2;
  FHoliday->SetBounds(HolLeft, HolTop, FHolW0, FHoliday->DocHeight());
  FBaseHol = {HolLeft - OH.X, HolTop - OH.Y};

  FEditor->ResumeUndo();
  // Building the cell must not be undoable, or an undo could remove shapes the dialog still points
  // to.
  FEditor->ClearUndo();
  FEditor->ZoomToFit();
}

bool TfrmEditCalendar::NameDays() const { return FNameDays && FNameDays->isChecked(); }

// The month calendar's selection is the one place that holds the edited date; the month and year
// lists only steer it.
QDate TfrmEditCalendar::Date() const { return FMonthCalendar->selectedDate(); }

// Moves the month calendar and both lists to the date. A changed selection reaches DateChanged
// through selectionChanged, which stays unblocked. A year missing from the list leaves the year
// list without a selection.
void TfrmEditCalendar::SetDate(const QDate &Date) {
  if (!Date.isValid())
    return;
  FMonthCalendar->setSelectedDate(Date);
  FMonthCalendar->setCurrentPage(Date.year(), Date.month());
  // Without the blockers, setting the lists would run their handlers, which call SetDate again
  // with a half-updated date.
  const QSignalBlocker BlockMonth(FMonth), BlockYear(FYear);
  FMonth->setCurrentIndex(Date.month() - 1);
  FYear->setCurrentIndex(FYear->findText(QString::number(Date.year())));
}

bool TfrmEditCalendar::eventFilter(QObject *Watched, QEvent *Event) {
  // The cell is fitted to the view once the view has its size, and at every later size.
  if (Event->type() == QEvent::Resize && Watched == FEditor->Control()->viewport() && !FFitting) {
    // The flag stops a resize caused by the fitting itself from starting another fit.
    FFitting = true;
    FEditor->ZoomToFit();
    FFitting = false;
  }
  return QDialog::eventFilter(Watched, Event);
}

void TfrmEditCalendar::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  CollectionChanged();
}

// Only changes the display, never the entry. An empty path, a missing file and an unreadable
// picture all blank the box and hide the "x".
void TfrmEditCalendar::ShowPicture(const QString &Plik) {
  const QPixmap Pixmap = Plik.isEmpty() || !QFileInfo::exists(Plik) ? QPixmap() : QPixmap(Plik);
  if (Pixmap.isNull())
    FPicture->setPixmap(QPixmap());
  else
    FPicture->setPixmap(Pixmap.scaled(FPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  FRemovePicture->setVisible(!Pixmap.isNull());
}

// Loads the entry of the selected date from the list the radio buttons choose, or empties the text
// when there is none.
void TfrmEditCalendar::DateChanged() {
  const QDate D = Date();
  FDateLabel->setText(FContext.Settings.Locale().toString(D, QLocale::ShortFormat));
  // An unblocked clear() would reach UpdateHoliday with an empty text and wipe or delete the entry
  // about to be shown.
  const QSignalBlocker BlockOpis(FOpis), BlockCheck(FCheckYear);
  FOpis->clear();
  QString Plik;
  if (THoliday *Entry = NameDays() ? FCalendar.FindNameDay(D) : FCalendar.FindHoliday(D)) {
    FOpis->setPlainText(Entry->Opis);
    FCheckYear->setChecked(Entry->Yearly);
    Plik = NameDays() ? QString() : Entry->Plik;
  }
  ShowPicture(Plik);
  // Name days carry neither a picture nor the year setting, so both controls are hidden for them.
  FPicture->setVisible(!NameDays());
  FCheckYear->setVisible(!NameDays());
}

// Gives the model text the colour of the chosen list and reloads the date, since the same day can
// have an entry in each list.
void TfrmEditCalendar::CollectionChanged() {
  FPicture->setEnabled(!NameDays());
  FHoliday->SetFontColor(NameDays() ? FCalendar.GetFontDaysColor() : FCalendar.GetFontHolColor());
  DateChanged();
}

// Writes the editors to the first entry matching the selected date, adding or deleting it as
// needed. Picture is empty to keep the entry's picture, NonePicture to clear it, or the path of a
// new one.
void TfrmEditCalendar::UpdateHoliday(const QString &Picture) {
  const QDate D = Date();
  const QString Text = FOpis->toPlainText();
  FCalendar.SetModifiedHoliday(true);
  THolidays &List = NameDays() ? FCalendar.Imiona() : FCalendar.Holidays();
  int Index = -1;
  for (int I = 0; I < List.Count(); ++I)
    if (List.GetHoliday(I)->Matches(D)) {
      Index = I;
      break;
    }
  if (NameDays()) {
    if (Index >= 0) {
      // A name day is nothing but its text, so emptying the text deletes the entry.
      if (Text.isEmpty())
        List.Delete(Index);
      else
        List.GetHoliday(Index)->Opis = Text;
    } else if (!Text.isEmpty()) {
      List.Add(TDay(D.day()), TMonth(D.month()), TYear(D.year()), Text, QString(), false);
    }
  } else {
    THoliday *Entry = nullptr;
    if (Index >= 0) {
      Entry = List.GetHoliday(Index);
      Entry->Opis = Text;
      Entry->Yearly = FCheckYear->isChecked();
      if (Picture == NonePicture)
        Entry->Plik.clear();
      else if (!Picture.isEmpty())
        Entry->Plik = Picture;
    } else {
      Entry = List.Add(TDay(D.day()), TMonth(D.month()), TYear(D.year()), Text,
                       Picture == NonePicture ? QString() : Picture, FCheckYear->isChecked());
      // The deletion below goes by index, so this relies on Add putting the new entry last.
      Index = List.Count() - 1;
    }
    // An entry survives with a picture alone. Ticking the year box on a blank day adds an entry
    // and drops it again here; Entry must not be used after that.
    if (Entry->Opis.isEmpty() && Entry->Plik.isEmpty())
      List.Delete(Index);
  }
  // The entries are no recorded property: mark the calendar so it repaints and is saved.
  FCalendar.Changed();
  FCalendar.Invalidate();
  FContext.Document.SetModified(true);
}

void TfrmEditCalendar::ChoosePicture() {
  if (NameDays())
    return;
  const QString File = FContext.Host.OpenPictureFile(this, FContext.Host.ClipartFolder());
  if (File.isEmpty() || !QFileInfo::exists(File))
    return;
  // The absolute path keeps the picture findable whatever the current folder is later.
  UpdateHoliday(QFileInfo(File).absoluteFilePath());
  ShowPicture(File);
}

void TfrmEditCalendar::RemovePicture() {
  ShowPicture(QString());
  // This also deletes the entry if it has no text.
  UpdateHoliday(NonePicture);
}

// Copies the look but not the month and year, so it can serve every calendar of the project
// without changing the dates they show.
void TfrmEditCalendar::ApplyTo(TdtpCalendarShape &Target, TFloatPoint OffsetDay, TFloatPoint OffsetHol,
                               float FontHeight) {
  Target.SetOffsetDay(OffsetDay);
  Target.SetOffsetHol(OffsetHol);
  Target.SetFontHeight(FontHeight);
  Target.SetFrameOutlineWidth(float(FBorderSize->value()));
  Target.SetFrameStyle(FOutlineStyle->currentIndex());
  Target.SetFrameUseOutline(FUseOutline->isChecked());
  Target.SetFrameOutlineColor(FColor->ColorValue());
}

void TfrmEditCalendar::ApplyOk() {
  TdtpDocument &Document = FContext.Document;
  // Compares centres, so that resizing around the centre is no move: with base 15 and natural
  // width 10, a day now 14 wide at 13 gives 13 + 2 - 15 = 0.
  const TFloatPoint OffsetDay{FDay->DocLeft() + (FDay->DocWidth() - FDayW0) / 2 - FBaseDay.X,
                              FDay->DocTop() + (FDay->DocHeight() - FDayH0) / 2 - FBaseDay.Y};
  // The text is centred across the cell but measured from its top edge, as BuildCell places it.
  const TFloatPoint OffsetHol{FHoliday->DocLeft() + (FHoliday->DocWidth() - FHolW0) / 2 - FBaseHol.X,
                              FHoliday->DocTop() - FBaseHol.Y};
  const float FontHeight = FDay->GetFontHeight();
  Document.BeginBusy();
  {
    // Groups the changes to all calendars into one undo step, which ends with this block, before
    // the selection is touched.
    const TBracket Undo([&] { Document.BeginUndo(); }, [&] { Document.EndUndo(); });
    // The chosen month and year go only to the edited calendar, and only in this case; with the
    // box ticked each calendar keeps its own.
    if (!FUseForAll->isChecked()) {
      FCalendar.SetMonth(uint16_t(Date().month()));
      FCalendar.SetYear(uint16_t(Date().year()));
      ApplyTo(FCalendar, OffsetDay, OffsetHol, FontHeight);
    } else {
      for (int I = 0; I < Document.PageCount(); ++I) {
        TdtpPage *Page = Document.Pages(I);
        for (int J = 0; J < Page->GetShapeCount(); ++J)
          if (auto *Grid = dynamic_cast<TdtpCalendarShape *>(Page->GetShapes(J)))
            ApplyTo(*Grid, OffsetDay, OffsetHol, FontHeight);
      }
    }
  }
  Document.ClearSelection();
  Document.SetFocusedShape(&FCalendar);
  // Toggling a calendar that is already selected would deselect it, hence the check.
  if (!FCalendar.Selected())
    Document.ToggleSelection(&FCalendar);
  Document.EndBusy();
}

// Entry edits are in the calendar whatever the result; only the look depends on OK. The dialog is
// hidden and pending events are handled first, so it is off the screen while ApplyOk works, but it
// must still exist because ApplyOk reads its controls and model cell.
void OpenCalendarEditor(TCalendarContext &Context, TdtpCalendarShape &Calendar) {
  TfrmEditCalendar Dialog(Context, Calendar);
  if (Dialog.exec() == QDialog::Accepted) {
    Dialog.hide();
    Context.Host.ProcessMessages();
    Dialog.ApplyOk();
  }
}
