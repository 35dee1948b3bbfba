/*
 * Turns a choice of paper format and orientation into the size of the document's pages and, for a
 * user's choice, rescales the shapes to match. The three public names are the shared state: the
 * handlers change them, then ApplyPaperFormat reads them, sets the document's size, copies it to
 * the pages and presses the fitting buttons. TakeNamesFromPageSize goes the other way, from the
 * size the pages have to the names. Where code refills or reselects the combo box its signals are
 * blocked, since a changed index would otherwise run PaperNameChanged in the middle of the work.
 */
#include "calendar/paperformatpanel.h"

#include "calendar/calendarhost.h"
#include "calendar/paperdatabase.h"
#include "calendar/textnewbaseshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/text/polygontext.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

// Each entry has its longer side first, so "sori1" gives a landscape page for all six and "sori2"
// a portrait one. For example, 152.4 x 101.6 is 6 x 4 inches.
const std::array<TPhotoFormat, 6> PhotoFormats = {
    {{127, 89}, {152.4f, 101.6f}, {177.8f, 127}, {203, 152}, {305, 203}, {457, 305}}};

namespace {

// By display unit (0 cm, 1 mm, 2 inch).
constexpr double UnitDivisor[3] = {10, 1, 25.4};
// Used for page sizes and for the millimetre captions; the photo captions in centimetres and
// inches are rounded to whole numbers instead.
constexpr int UnitDecimals[3] = {2, 2, 3};

// Shifts the wanted digits before the point, rounds and shifts back: 15.24 with one decimal
// becomes 152.4, then 152, then 15.2.
double RoundTo(double Value, int Decimals) {
  const double Scale = std::pow(10.0, Decimals);
  return std::nearbyint(Value * Scale) / Scale;
}

// The grid row of the two orientation buttons.
constexpr int OrientationRow = 5;

// 127 mm is 5 inches and gives 1500 pixels.
int Pixels300(float Millimetres) { return int(std::lround(Millimetres / 25.4 * 300)); }

// Refuses NaN and infinity as well as zero and negative numbers.
bool IsSize(double Value) { return std::isfinite(Value) && Value > 0; }

} // namespace

TPaperFormatPanel::TPaperFormatPanel(TdtpDocument &Document, TPaperDatabase &Paper, TCalendarHost &Host,
                                     QWidget *Parent)
    : QWidget(Parent), FDocument(Document), FPaper(Paper), FHost(Host) {
  auto *Layout = new QGridLayout(this);
  for (int I = 0; I < 7; ++I) {
    auto *Button = new QToolButton(this);
    Button->setObjectName(QStringLiteral("sformat%1").arg(I + 1));
    Button->setCheckable(true);
    // PressButtons alone decides which button is down, and sometimes none is: Qt does not let the
    // checked button of an exclusive group be released.
    Button->setAutoExclusive(false);
    connect(Button, &QToolButton::clicked, this, [this, I] { FormatClicked(QStringLiteral("sformat%1").arg(I + 1)); });
    // Two buttons to a row, so the seventh lands in row 3, column 0, beside the combo box that
    // names its paper.
    Layout->addWidget(Button, I / 2, I % 2);
    FFormats[size_t(I)] = Button;
  }
  FFormats[6]->setText(tr("Paper"));
  FPaperName = new QComboBox(this);
  FPaperName->setObjectName(QStringLiteral("sPaperName"));
  connect(FPaperName, &QComboBox::currentIndexChanged, this, [this] { PaperNameChanged(); });
  Layout->addWidget(FPaperName, 3, 1);
  FEdit = new QPushButton(tr("Paper formats"), this);
  FEdit->setObjectName(QStringLiteral("sBitBtn2"));
  connect(FEdit, &QPushButton::clicked, this, [this] { EditPaperFormats(); });
  Layout->addWidget(FEdit, 4, 1);
  FOri1 = new QToolButton(this);
  FOri1->setObjectName(QStringLiteral("sori1"));
  FOri1->setText(tr("Landscape"));
  FOri2 = new QToolButton(this);
  FOri2->setObjectName(QStringLiteral("sori2"));
  FOri2->setText(tr("Portrait"));
  for (QToolButton *Button : {FOri1, FOri2}) {
    Button->setCheckable(true);
    // The object name doubles as the value kept in PaperOrientation.
    connect(Button, &QToolButton::clicked, this, [this, Button] { OrientationClicked(Button->objectName()); });
  }
  Layout->addWidget(FOri1, OrientationRow, 0);
  Layout->addWidget(FOri2, OrientationRow, 1);
  FLPaperName = new QLabel(this);
  FLPaperName->setObjectName(QStringLiteral("sLPaperName"));
  Layout->addWidget(FLPaperName, 6, 0, 1, 2);
  FLabHeight = new QLabel(this);
  FLabHeight->setObjectName(QStringLiteral("sLabHeight1"));
  Layout->addWidget(FLabHeight, 7, 0, 1, 2);
  // The combo box signal is already connected here, but RefillPaperNames blocks it, so building
  // the panel leaves the document's pages alone.
  RefillPaperNames();
  UpdatePaperSizeLabels();
}

TPaperFormatPanel::~TPaperFormatPanel() = default;

void TPaperFormatPanel::SetDisplayUnit(int Unit) {
  // Any other number falls back to millimetres, which keeps FDisplayUnit a valid index into
  // UnitDivisor and UnitDecimals.
  FDisplayUnit = Unit >= 0 && Unit <= 2 ? Unit : 1;
  UpdatePaperSizeLabels();
}

QString TPaperFormatPanel::SizeText(float Millimetres, int Decimals) const {
  // The shortest form drops trailing zeros: 152.4 mm shown in inches with three decimals reads
  // "6", not "6.000".
  const double Value = RoundTo(Millimetres / UnitDivisor[FDisplayUnit], Decimals);
  return QLocale().toString(Value, 'f', QLocale::FloatingPointShortest);
}

void TPaperFormatPanel::UpdatePaperSizeLabels() {
  const int Decimals = UnitDecimals[FDisplayUnit];
  for (size_t I = 0; I < PhotoFormats.size(); ++I) {
    const TPhotoFormat &F = PhotoFormats[I];
    QString Caption;
    switch (FDisplayUnit) {
    case 1:
      Caption = SizeText(F.Width, Decimals) + QStringLiteral(" x ") + SizeText(F.Height, Decimals) + QStringLiteral(" (mm)");
      break;
    case 0:
      // Whole centimetres: 127 x 89 mm reads "13 x 9 (cm)".
      Caption = SizeText(F.Width, 0) + QStringLiteral(" x ") + SizeText(F.Height, 0) + QStringLiteral(" (cm)");
      break;
    default:
      // Whole inches: 203 x 152 mm reads 8" x 6", although it is slightly less.
      Caption = SizeText(F.Width, 0) + u'"' + QStringLiteral(" x ") + SizeText(F.Height, 0) + u'"';
      break;
    }
    FFormats[I]->setText(Caption);
  }
  // This replaces the name and stored size that ApplyCustomFormat may have put there.
  FLPaperName->setText(PageSizeText());
}

// The page's size, whichever format gave it.
QString TPaperFormatPanel::PageSizeText() const {
  const float PW = FDocument.PageWidth(), PH = FDocument.PageHeight();
  // Written as a negated test so that NaN gives an empty text too.
  if (!(PW > 0) || !(PH > 0))
    return QString();
  const int Decimals = UnitDecimals[FDisplayUnit];
  const QString W = SizeText(PW, Decimals), H = SizeText(PH, Decimals);
  switch (FDisplayUnit) {
  case 1:
    return W + QStringLiteral("mm x ") + H + QStringLiteral("mm");
  case 0:
    return W + QStringLiteral("cm x ") + H + QStringLiteral("cm");
  default:
    return W + u'"' + QStringLiteral(" x ") + H + u'"';
  }
}

void TPaperFormatPanel::RefillPaperNames() {
  // The selection is kept by its text, because rows may have moved; a name that is gone gives way
  // to the first one, and an empty table to no selection.
  const QString Current = FPaperName->currentText();
  const QSignalBlocker Block(FPaperName);
  FPaperName->clear();
  FPaperName->addItems(FPaper.Names());
  const int Index = FPaperName->findText(Current);
  FPaperName->setCurrentIndex(Index >= 0 ? Index : (FPaperName->count() ? 0 : -1));
}

void TPaperFormatPanel::PressButtons() {
  // A click on a checkable button has already toggled it, so the handlers call this even when
  // nothing changes. setChecked does not emit clicked, so no handler runs again, and an empty name
  // releases every button.
  for (int I = 0; I < 7; ++I)
    FFormats[size_t(I)]->setChecked(PaperSizeName == QStringLiteral("sformat%1").arg(I + 1));
  FOri1->setChecked(PaperOrientation == u"sori1");
  FOri2->setChecked(PaperOrientation == u"sori2");
  // "sori1" keeps the format as it is and "sori2" turns it: the captions say what each gives.
  const float W = FDocument.PageWidth(), H = FDocument.PageHeight();
  // With "sori2" the page is already turned, so the format itself is landscape when the page is
  // higher than wide: 152.4 x 101.6 turned is 101.6 x 152.4, and "sori1" is still captioned
  // Landscape. A square counts as landscape.
  bool FormatLandscape = W >= H;
  if (PaperOrientation == u"sori2")
    FormatLandscape = H >= W;
  FOri1->setText(FormatLandscape ? tr("Landscape") : tr("Portrait"));
  FOri2->setText(FormatLandscape ? tr("Portrait") : tr("Landscape"));
  // Landscape stays on the left and Portrait on the right, whichever of the two buttons keeps
  // the format as it is.
  QToolButton *Left = FormatLandscape ? FOri1 : FOri2, *Right = FormatLandscape ? FOri2 : FOri1;
  auto *Grid = static_cast<QGridLayout *>(layout());
  int Row = 0, Column = 0, RowSpan = 0, ColumnSpan = 0;
  Grid->getItemPosition(Grid->indexOf(Left), &Row, &Column, &RowSpan, &ColumnSpan);
  // The buttons change places only when the left one is not in column 0 yet; the tab order is then
  // set again to follow the new positions.
  if (Column != 0) {
    Grid->removeWidget(FOri1);
    Grid->removeWidget(FOri2);
    Grid->addWidget(Left, OrientationRow, 0);
    Grid->addWidget(Right, OrientationRow, 1);
    setTabOrder(Left, Right);
  }
}

bool TPaperFormatPanel::ApplyCustomFormat() {
  // Without a stored name the one selected in the combo box is used.
  QString Name = PaperCustomName;
  if (Name.isEmpty() && FPaperName->currentIndex() >= 0)
    Name = FPaperName->currentText();
  std::optional<TPaperRow> Row = FPaper.FindByName(Name);
  if (!Row) {
    // An unknown name is not refused: it becomes a new row with the document's default page size,
    // in pixels at 300 dpi, so 127 mm is stored as 1500.
    TPaperRow New;
    New.Paper = Name;
    New.Width = Pixels300(FDocument.DefaultPageWidth());
    New.Height = Pixels300(FDocument.DefaultPageHeight());
    New.Units = QStringLiteral("pixels");
    New.RowId = FPaper.Append(New);
    RefillPaperNames();
    Row = New;
  }
  {
    const QSignalBlocker Block(FPaperName);
    // An empty name is not searched for; like a name not in the list, it leads to the first entry,
    // or to none when the list is empty.
    const int Index = Name.isEmpty() ? -1 : FPaperName->findText(Name);
    FPaperName->setCurrentIndex(Index >= 0 ? Index : (FPaperName->count() ? 0 : -1));
  }
  // The row is the one of the selected name, found by name: empty-named rows are not listed.
  if (FPaperName->currentText() != Row->Paper)
    if (auto Selected = FPaper.FindByName(FPaperName->currentText()))
      Row = Selected;
  const double Factor = TPaperDatabase::UnitFactor(Row->Units);
  const double W = Row->Width * Factor, H = Row->Height * Factor;
  // Units that UnitFactor does not know give a factor of 0 and so end here, as do sides over 100
  // metres. The document's size has not been touched up to this point, which is what lets the
  // caller keep the pages.
  if (!IsSize(W) || !IsSize(H) || W > 1e5 || H > 1e5) {
    FHost.ShowMessage(tr("The paper format \"%1\" has no valid size").arg(Row->Paper));
    return false;
  }
  FLPaperName->setText(Row->Paper + u' ' + QString::number(Row->Width) + QStringLiteral(" x ") +
                       QString::number(Row->Height));
  CustomPaperWidth = float(W);
  CustomPaperHeight = float(H);
  FDocument.SetPageWidth(CustomPaperWidth);
  FDocument.SetPageHeight(CustomPaperHeight);
  // Storing the name shown makes PaperNameChanged treat the present selection as already applied.
  PaperCustomName = FPaperName->currentText();
  return true;
}

bool TPaperFormatPanel::ApplyPaperFormat(bool KeepShapes) {
  FFormats[6]->setEnabled(FPaperName->count() > 0);
  if (PaperSizeName.isEmpty())
    PaperSizeName = QStringLiteral("sformat2");
  if (PaperOrientation.isEmpty())
    PaperOrientation = QStringLiteral("sori1");
  // RescaleShapes needs the size from before the change, so it is read before any setter runs.
  const float W0 = FDocument.PageWidth(), H0 = FDocument.PageHeight();
  const float OldCustomWidth = CustomPaperWidth, OldCustomHeight = CustomPaperHeight;

  FDocument.SetPagesVisible(false);
  // The user's change of paper is one undo step; the shell's own application is not recorded.
  if (KeepShapes)
    FDocument.SuspendUndo();
  else
    FDocument.BeginUndo();
  FDocument.BeginUpdate();
  bool Applied = true;
  // "sformat3" gives 3; a name without the prefix or without a number stays 0 and applies nothing.
  int Format = 0;
  if (PaperSizeName.startsWith(u"sformat"))
    Format = PaperSizeName.mid(7).toInt();
  if (Format >= 1 && Format <= 6) {
    PaperCustomName.clear();
    FDocument.SetPageWidth(PhotoFormats[size_t(Format - 1)].Width);
    FDocument.SetPageHeight(PhotoFormats[size_t(Format - 1)].Height);
  } else {
    if (Format != 7)
      PaperCustomName.clear();
    Applied = Format == 7 && ApplyCustomFormat();
  }
  if (Applied) {
    // The format has just set the size afresh in its "sori1" form, so one swap is right however
    // the page stood before.
    if (PaperOrientation == u"sori2") {
      const float W = FDocument.PageWidth(), H = FDocument.PageHeight();
      FDocument.SetPageWidth(H);
      FDocument.SetPageHeight(W);
    }
    const float W = FDocument.PageWidth(), H = FDocument.PageHeight();
    for (int I = 0; I < FDocument.PageCount(); ++I) {
      TdtpPage *Page = FDocument.Pages(I);
      if (Page->GetPageWidth() != W || Page->GetPageHeight() != H) {
        Page->SetPageWidth(W);
        Page->SetPageHeight(H);
      }
    }
    // The defaults and the shapes follow only a user's change. RescaleShapes comes last because it
    // compares the old size with the new one already in the document.
    if (!KeepShapes) {
      if (FDocument.DefaultPageWidth() != W)
        FDocument.SetDefaultPageWidth(W);
      if (FDocument.DefaultPageHeight() != H)
        FDocument.SetDefaultPageHeight(H);
      RescaleShapes(W0, H0);
    }
  } else {
    CustomPaperWidth = OldCustomWidth;
    CustomPaperHeight = OldCustomHeight;
  }
  FDocument.EndUpdate();
  if (KeepShapes)
    FDocument.ResumeUndo();
  else
    FDocument.EndUndo();
  FDocument.ZoomToFit();
  FDocument.SetPagesVisible(true);
  // Needed after a refusal as well, since the click has changed the state of the button.
  PressButtons();
  // A paper-table format is named with its stored size; any other shows the page's.
  if (Applied && Format != 7)
    FLPaperName->setText(PageSizeText());
  // The size in pixels at 300 dpi, after any turn: 152.4 x 101.6 mm reads "1800 x 1200".
  if (Applied)
    FLabHeight->setText(QString::number(Pixels300(FDocument.PageWidth())) + QStringLiteral(" x ") +
                        QString::number(Pixels300(FDocument.PageHeight())));
  return Applied;
}

bool TPaperFormatPanel::TakeNamesFromPageSize() {
  const double W = FDocument.PageWidth(), H = FDocument.PageHeight();
  auto Same = [](double A, double B) { return std::abs(A - B) < 0.05; };
  // Tries one format in both orientations and stores the three names only on a match. A page of 89
  // x 127 mm matches the first photo format turned, giving "sformat1" and "sori2".
  auto Take = [&](double FormatW, double FormatH, const QString &Size, const QString &Custom) {
    QString Orientation;
    if (Same(FormatW, W) && Same(FormatH, H))
      Orientation = QStringLiteral("sori1");
    else if (Same(FormatW, H) && Same(FormatH, W))
      Orientation = QStringLiteral("sori2");
    else
      return false;
    PaperSizeName = Size;
    PaperOrientation = Orientation;
    PaperCustomName = Custom;
    return true;
  };
  bool Found = false;
  // The photo formats are tried before the table, so a table row of the same size is not reached.
  for (size_t I = 0; I < PhotoFormats.size() && !Found; ++I)
    Found = Take(PhotoFormats[I].Width, PhotoFormats[I].Height, QStringLiteral("sformat%1").arg(I + 1), QString());
  if (!Found)
    for (const TPaperRow &Row : FPaper.Rows()) {
      const double Factor = TPaperDatabase::UnitFactor(Row.Units);
      if (!Row.Paper.isEmpty() && (Found = Take(Row.Width * Factor, Row.Height * Factor, QStringLiteral("sformat7"), Row.Paper)))
        break;
    }
  // The pages take the format's exact numbers here, which can differ from their former size by
  // less than 0.05 mm.
  if (Found)
    return ApplyPaperFormat(true);
  PaperSizeName.clear();
  PaperOrientation.clear();
  PaperCustomName.clear();
  PressButtons();
  return false;
}

void TPaperFormatPanel::RescaleShapes(float W0, float H0) {
  // These are old size over new, so positions are divided by them: when a page grows from 100 to
  // 200 wide, SX is 0.5 and a left edge at 30 moves to 60.
  const float SX = W0 / FDocument.PageWidth(), SY = H0 / FDocument.PageHeight();
  // The shapes are counted first, so that the progress can be given as a share of the whole.
  int Total = 0;
  for (int I = 0; I < FDocument.PageCount(); ++I)
    Total += FDocument.Pages(I)->GetShapeCount();
  int Count = 0;
  for (int I = 0; I < FDocument.PageCount(); ++I) {
    TdtpPage *Page = FDocument.Pages(I);
    for (int J = 0; J < Page->GetShapeCount(); ++J) {
      TdtpShape *Shape = Page->GetShapes(J);
      ++Count;
      FHost.DocumentProgress(TdtpProgressType::ptCreate2, float(Count) / float(Total), Total, Count);
      // All four values are read before the first setter, which could already move or resize the
      // shape.
      const float L = Shape->DocLeft() / SX, T = Shape->DocTop() / SY;
      const float W = Shape->DocWidth() / SX, H = Shape->DocHeight() / SY;
      // A photo that keeps its aspect would not follow a turn of the page: it is resized freely
      // and keeps its new aspect afterwards.
      auto *Photo = dynamic_cast<TdtpCropBitmap *>(Shape);
      const bool Preserve = Photo && Photo->PreserveAspect();
      if (Preserve)
        Photo->SetPreserveAspect(false);
      // Alignment 0 while resizing, so that no alignment re-anchors the shape.
      if (auto *Text = dynamic_cast<TdtpPolygonText *>(Shape)) {
        const uint8_t Alignment = Text->Alignment();
        Text->SetAlignment(0);
        Text->SetBounds(L, T, W, H);
        Text->SetAlignment(Alignment);
      } else if (auto *Calendar = dynamic_cast<TdtpTextNewBaseShape *>(Shape)) {
        // With alignment 1 or 2 the calendar's AutoSizeLayout would shift the left edge while the
        // bounds are being set.
        const uint8_t Alignment = Calendar->Alignment();
        Calendar->SetAlignment(0);
        Calendar->SetBounds(L, T, W, H);
        Calendar->SetAlignment(Alignment);
      } else {
        Shape->SetBounds(L, T, W, H);
      }
      // The letters of a memo follow the change in height only.
      if (auto *Memo = dynamic_cast<TdtpPolygonMemo *>(Shape))
        Memo->SetFontHeight(Memo->GetFontHeight() / SY);
      if (Photo) {
        if (Photo->GetName() == u"Photo")
          Photo->SetCropRect(Photo->GetCenteredCropRect());
        // The new proportions are stored before the aspect lock returns, otherwise the lock would
        // go by the old ones.
        Photo->StoreAspect();
        Photo->SetPreserveAspect(Preserve);
      }
    }
  }
  if (Total > 0)
    FHost.DocumentProgress(TdtpProgressType::ptCreate2, 1, Total, Total);
}

void TPaperFormatPanel::FormatClicked(const QString &Name) {
  // A second click on the chosen format changes nothing, but Qt has released the button, so it is
  // pressed again.
  if (Name == PaperSizeName) {
    PressButtons();
    return;
  }
  const QString Old = PaperSizeName;
  PaperSizeName = Name;
  // After a refusal the former name returns, so that names, buttons and pages agree.
  if (!ApplyPaperFormat(false)) {
    PaperSizeName = Old;
    PressButtons();
  }
}

void TPaperFormatPanel::OrientationClicked(const QString &Name) {
  if (Name == PaperOrientation) {
    PressButtons();
    return;
  }
  PaperOrientation = Name;
  ApplyPaperFormat(false);
}

void TPaperFormatPanel::PaperNameChanged() {
  if (FPaperName->currentText() == PaperCustomName)
    return;
  PaperCustomName = FPaperName->currentText();
  // With a photo format chosen the name is only remembered; the pages stay as they are.
  if (PaperSizeName == u"sformat7")
    ApplyPaperFormat(false);
}

void TPaperFormatPanel::EditPaperFormats() {
  // The position is kept rather than the text, so a row renamed in the editor stays selected. When
  // the list has become shorter than that, the last entry is taken.
  const int Index = FPaperName->currentIndex();
  FHost.ShowPaperFormats();
  {
    const QSignalBlocker Block(FPaperName);
    FPaperName->clear();
    FPaperName->addItems(FPaper.Names());
    if (Index < FPaperName->count())
      FPaperName->setCurrentIndex(Index);
    else if (FPaperName->count() > 0) {
      FPaperName->setCurrentIndex(FPaperName->count() - 1);
      PaperSizeName = QStringLiteral("sformat2");
      PaperOrientation = QStringLiteral("sori1");
    }
  }
  // With the name cleared, PaperNameChanged sees a difference even for the same entry, so a size
  // edited under an unchanged name still reaches the pages when "sformat7" is chosen.
  PaperCustomName.clear();
  PaperNameChanged();
}
