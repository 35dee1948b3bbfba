/*
 * Puts a small colour chooser into a frame: HSV box, palette grid, hex edit, swatch and screen
 * picker. Their handlers meet in SetPanelColor, which updates the other controls and then calls
 * Notify, the single place where OnChange fires. The current colour is held by the swatch
 * sColorSelect, not by the panel. PanelUpdating keeps the handlers quiet while the controls are
 * set, and PanelNotifying makes SetPanelColor leave the controls alone while OnChange runs.
 * Double-clicking the hex edit opens the full dialog through EditInDialog.
 */
#include "platform/ui/colorpanel.h"

#include "platform/ui/colorconv.h"
#include "platform/ui/colordialogex.h"
#include "platform/ui/colorgrid.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/hsvbox.h"
#include "platform/ui/screenpicker.h"

#include "platform/core/finally.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

// Shared by the panels: the palette name taken over from an accepted dialog, kept apart from
// LastPaletteName because a cancelled dialog may have changed that one.
QString PanelPaletteName;

const QStringList &StandardPanelColors() {
  static const QStringList Colors = {
      QStringLiteral("000000"), QStringLiteral("993300"), QStringLiteral("333300"), QStringLiteral("003300"),
      QStringLiteral("003366"), QStringLiteral("000080"), QStringLiteral("333399"), QStringLiteral("333333"),
      QStringLiteral("800000"), QStringLiteral("FF6600"), QStringLiteral("808000"), QStringLiteral("008000"),
      QStringLiteral("008080"), QStringLiteral("0000FF"), QStringLiteral("666699"), QStringLiteral("808080"),
      QStringLiteral("FF0000"), QStringLiteral("FF9900"), QStringLiteral("99CC00"), QStringLiteral("339966"),
      QStringLiteral("33CCCC"), QStringLiteral("3366FF"), QStringLiteral("800080"), QStringLiteral("969696"),
      QStringLiteral("FF00FF"), QStringLiteral("FFCC00"), QStringLiteral("FFFF00"), QStringLiteral("00FF00"),
      QStringLiteral("00FFFF"), QStringLiteral("00CCFF"), QStringLiteral("993366"), QStringLiteral("C0C0C0"),
      QStringLiteral("FF99CC"), QStringLiteral("FFCC99"), QStringLiteral("FFFF99"), QStringLiteral("CCFFCC"),
      QStringLiteral("CCFFFF"), QStringLiteral("99CCFF"), QStringLiteral("CC99FF"), QStringLiteral("FFFFFF")};
  return Colors;
}

namespace {

// The screen picker's picture: a pipette.
QIcon PipetteIcon() {
  QPixmap Picture(20, 20);
  Picture.fill(Qt::transparent);
  QPainter P(&Picture);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(QColor(40, 40, 40), 1.4));
  P.setBrush(QColor(235, 235, 235));
  // Glass tube from the tip at the lower left to the bulb at the upper right.
  const QPointF Tube[] = {{2, 18}, {3.5, 14}, {11, 6.5}, {13.5, 9}, {6, 16.5}};
  P.drawPolygon(Tube, 5);
  P.setBrush(QColor(40, 40, 40));
  P.drawLine(QPointF(10, 5), QPointF(15, 10));
  P.drawEllipse(QPointF(15.5, 4.5), 3, 3);
  return QIcon(Picture);
}

} // namespace

TsColorPanel::TsColorPanel(QWidget *Parent) : QFrame(Parent) {
  resize(233, 95);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  ColorPanel = new THSVBoxEx(this);
  ColorPanel->setObjectName(QStringLiteral("colorpal"));
  ColorPanel->setGeometry(4, 4, 108, 70);
  MainPal = new TsColorGrid(8, 5, QSize(13, 11), 1, this);
  MainPal->setObjectName(QStringLiteral("mainpal"));
  MainPal->move(116, 3);
  MainPal->SetColors(StandardPanelColors());
  sEditHex = new QLineEdit(this);
  sEditHex->setObjectName(QStringLiteral("hex"));
  sEditHex->setMaxLength(6);
  FHexLabel = new QLabel(QStringLiteral("Hex"), this);
  FHexLabel->setBuddy(sEditHex);
  FHexLabel->move(116, 71);
  FHexLabel->adjustSize();
  // The edit beside its label, with room for six of the widest hexadecimal digits.
  const int frame = sEditHex->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, sEditHex);
  const int digits = sEditHex->fontMetrics().horizontalAdvance(QStringLiteral("DDDDDD"));
  // A wide font pushes the edit right of 140 and widens it beyond 48, so that the digits fit and
  // the label is not covered.
  const int hexLeft = std::max(140, FHexLabel->geometry().right() + 4);
  sEditHex->setGeometry(hexLeft, 68, std::max(48, digits + 2 * frame + 6), 21);
  sSpeedButton1 = new QToolButton(this);
  sSpeedButton1->setObjectName(QStringLiteral("picker"));
  // Placed from the edit's right edge, so the edit's geometry must be set first.
  sSpeedButton1->setGeometry(sEditHex->geometry().right() + 3, 67, 37, 23);
  sSpeedButton1->setAutoRaise(true);
  sSpeedButton1->setIcon(PipetteIcon());
  sSpeedButton1->setIconSize(QSize(18, 18));
  sSpeedButton1->setToolTip(QStringLiteral("Pick a colour from the screen"));
  sSpeedButton1->setEnabled(ScreenPickerAvailable());
  SelectedPanel = new QFrame(this);
  SelectedPanel->setObjectName(QStringLiteral("select"));
  SelectedPanel->setGeometry(4, 84, 108, 6);
  SelectedPanel->hide();
  sColorSelect = new TsColorSelectEx(this);
  sColorSelect->setObjectName(QStringLiteral("colorselect"));
  sColorSelect->setGeometry(4, 74, 109, 20);
  sColorSelect->SetImgWidth(101);
  sColorSelect->SetImgHeight(10);

  ColorPanel->OnChange = [this](THSVBoxEx *Box) {
    if (!PanelUpdating) SetPanelColor(Box->Color(), true);
  };
  MainPal->OnChange = [this](TsColorGrid *Grid) {
    if (!PanelUpdating && Grid->ItemIndex() >= 0) SetPanelColor(Grid->CellColor(Grid->ItemIndex()));
  };
  sColorSelect->OnChange = [this](TsColorSelectEx *Swatch) {
    if (!PanelUpdating) SetPanelColor(Swatch->ColorValue());
  };
  connect(sEditHex, &QLineEdit::textChanged, this, [this] { HexChanged(); });
  connect(sSpeedButton1, &QToolButton::clicked, this, [this] { RunPicker(); });
  sEditHex->installEventFilter(this);
  sSpeedButton1->installEventFilter(this);
  // Runs after the controls exist, since SetPanelColor writes to them; OnChange is not set yet, so
  // nobody is told of this first colour.
  SetPanelColor(TColor(0));
  resize(sizeHint());
}

TsColorPanel::~TsColorPanel() = default;

QSize TsColorPanel::sizeHint() const {
  // The margins right of and below the controls match the 4 px on the left.
  QRect parts;
  // isHidden also works before the panel is on screen, when isVisible is false for the children.
  // Hidden parts such as SelectedPanel take no room.
  for (const QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) parts |= w->geometry();
  return QSize(parts.right() + 7, parts.bottom() + 4).expandedTo(minimumSize());
}

TColor TsColorPanel::Color() const { return sColorSelect->ColorValue(); }

void TsColorPanel::Notify() {
  PanelNotifying = true;
  const TFinally Clear([this] { PanelNotifying = false; });
  if (OnChange) OnChange(this);
}

// FromHsv marks a colour that came from the HSV box, which is then not set again: an RGB grey
// carries no hue, so writing it back could lose the box's position.
void TsColorPanel::SetPanelColor(TColor Color, bool FromHsv) {
  if (!PanelNotifying) {
    PanelUpdating = true;
    const TFinally Clear([this] { PanelUpdating = false; });
    // A complete text in the focused edit is left alone so that typing is not disturbed; in other
    // cases the text follows the colour.
    if (!sEditHex->hasFocus() || sEditHex->text().size() != 6) sEditHex->setText(TColorToHex(Color));
    sColorSelect->SetColorValue(Color);
    if (!FromHsv) ColorPanel->SetColor(Color);
    if (MainPal->ItemIndex() >= 0 && MainPal->CellColor(MainPal->ItemIndex()) != Color) MainPal->SetItemIndex(-1);
  }
  Notify();
}

void TsColorPanel::HexChanged() {
  // HexToTColor gives black for other lengths, and a half-typed code must not change the colour.
  if (PanelUpdating || sEditHex->text().size() != 6) return;
  // Pasted text that is not hexadecimal is refused; the colour stays.
  const std::optional<TColor> C = HexToTColor(sEditHex->text());
  if (!C) return;
  // Dropped here because SetPanelColor would keep a cell that happens to have the same colour.
  MainPal->SetItemIndex(-1);
  SetPanelColor(*C);
}

void TsColorPanel::RunPicker() {
  if (OnPickerStart) OnPickerStart(this);
  // Set up before the picker runs, so OnPickerEnd follows on a cancelled pick too; after a
  // successful one it comes later than the OnChange from SetPanelColor.
  const TFinally End([this] {
    if (OnPickerEnd) OnPickerEnd(this);
  });
  // A preview changes FLastPicked and fires OnChange, but Color() still returns the old colour
  // until the pick is complete.
  auto Preview = [this](TColor C) {
    FLastPicked = C;
    Notify();
  };
  const std::optional<TColor> Picked = Pick ? Pick(Preview) : PickScreenColor(Preview);
  if (!Picked) return;
  FLastPicked = *Picked;
  SetPanelColor(*Picked);
}

void TsColorPanel::EditInDialog() {
  TColor C = Color();
  // Used when no Dialog is set; it lasts for this call, so its custom colours are not kept.
  TsColorDialogEx Own;
  TColorChooser *Chooser = Dialog ? Dialog : &Own;
  auto *Ex = dynamic_cast<TsColorDialogEx *>(Chooser);
  if (Ex) {
    LastPaletteName = PanelPaletteName;
    Ex->MainColors.clear();
    const QString File = Ex->PaletteFolderPath() + PanelPaletteName + QStringLiteral(".pal");
    // With MainColors set, the form shows these colours and loads no palette at start; left empty,
    // the form looks up LastPaletteName and falls back to the default. 17 * 17 is the cell count
    // of the form's main palette.
    if (!PanelPaletteName.isEmpty() && QFileInfo::exists(File)) Ex->MainColors = ReadPaletteFile(File, 17 * 17);
    Ex->Options &= uint8_t(~cdFullOpen);
  }
  if (!Chooser->Choose(window(), C)) return;
  // Reached after OK alone, so a palette browsed before Cancel is not remembered by the panel.
  if (Ex) PanelPaletteName = LastPaletteName;
  SetPanelColor(C);
  Notify();
}

bool TsColorPanel::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == sEditHex) {
    if (Event->type() == QEvent::KeyPress) {
      auto *Key = static_cast<QKeyEvent *>(Event);
      if (!IsHexEditKeyPress(*Key))
        return true;
    } else if (Event->type() == QEvent::MouseButtonDblClick) {
      EditInDialog();
      return true;
    } else if (Event->type() == QEvent::HideToParent || Event->type() == QEvent::ShowToParent) {
      // The label goes with its edit.
      FHexLabel->setVisible(Event->type() == QEvent::ShowToParent);
      // sizeHint leaves out hidden children, so a surrounding layout has to ask for it again.
      updateGeometry();
    }
  }
  return QFrame::eventFilter(Watched, Event);
}
