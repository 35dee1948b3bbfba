/*
 * Runs a modal editor for the colour and opacity stops of a gradient. The model, shared by both
 * bars and the dialog, holds markers and the segments between them. An edit from a bar, a spin
 * box, the menu or the swatch changes the markers, then RebuildSegments derives the segments and
 * repaints; RebuildPoints goes the other way. Selections pass through ShowStop, which fills the
 * controls with FHandlersActive off so that their signals do not return as edits.
 * EditGradientStops fills the model before showing the dialog and copies the stops out only on OK.
 */
#include "effects/gradbuilder.h"

#include "effects/colorswatch.h"
#include "effects/dialoghost.h"
#include "effects/gradienteffect.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/exception.h"
#include "platform/ui/limitspin.h"

#include <QDir>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// In pixels. A marker at position 400 covers 403 to 410, which still fits the bar's width of 416.
constexpr int MarkerWidth = 8;
constexpr int MarkerOffset = 3;

// Draws a chessboard of 8-pixel squares into R.
void PaintChessboard(QPainter &P, const QRect &R) {
  // White is the ground and only every second square is painted. Squares are cut to R: at a height
  // of 50 the last row is 2 pixels high.
  P.fillRect(R, Qt::white);
  for (int y = R.top(); y <= R.bottom(); y += 8)
    for (int x = R.left(); x <= R.right(); x += 8)
      if (((x - R.left()) / 8 + (y - R.top()) / 8) % 2) P.fillRect(QRect(x, y, 8, 8) & R, QColor(204, 204, 204));
}

// TColor keeps red in its lowest byte, so 0x0080FF becomes red 255, green 128, blue 0.
QColor ToQColor(TColor C) { return QColor(int(C.Value & 0xFF), int((C.Value >> 8) & 0xFF), int((C.Value >> 16) & 0xFF)); }

// The preview view: the gradient with its opacity over a chessboard.
class TGradPreview : public QWidget {
public:
  // Keeps a reference and no copy, so each repaint shows what PaintPreview last drew into the
  // dialog's bitmap.
  TGradPreview(const TBitmap32 &Bitmap, QWidget *Parent) : QWidget(Parent), FBitmap(Bitmap) {
    setObjectName(QStringLiteral("ImageEnView1"));
    setFixedSize(400, 50);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    PaintChessboard(p, rect());
    p.drawImage(0, 0, FBitmap.AsQImage());
  }

private:
  const TBitmap32 &FBitmap;
};

} // namespace

TStopBar::TStopBar(TGradBuilderModel &Model, TGradBar Bar, QWidget *Parent) : QWidget(Parent), FModel(Model), FBar(Bar) {
  setFixedSize(416, 27);
  // Without tracking, Qt sends move events only while a button is down, and markers could not be
  // selected by hovering.
  setMouseTracking(true);
}

// Does not call OnSelect. ShowStop, which the dialog runs from OnSelect, calls this method itself,
// so a notification here would recurse.
void TStopBar::SetSelected(int Index) {
  FSelected = Index;
  update();
}

int TStopBar::PointAt(int X) const {
  const auto &points = FModel.Points(FBar);
  // Later markers lie on top, so look from the end.
  for (int i = int(points.size()) - 1; i >= 0; --i) {
    const int left = MarkerOffset + points[size_t(i)].Position;
    // A marker at position 100 is hit from X = 103 to 110; 111 misses it.
    if (X >= left && X < left + MarkerWidth) return i;
  }
  return -1;
}

void TStopBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().button());
  p.setPen(palette().mid().color());
  // drawRect draws its right and bottom lines one pixel beyond the given size, hence the -1.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const auto &points = FModel.Points(FBar);
  for (int i = 0; i < int(points.size()); ++i) {
    const QRect r(MarkerOffset + points[size_t(i)].Position, 5, MarkerWidth, height() - 10);
    p.fillRect(r, ToQColor(points[size_t(i)].Color));
    p.setPen(i == FSelected ? QPen(palette().highlight().color(), 2) : QPen(Qt::black));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

void TStopBar::mousePressEvent(QMouseEvent *Event) {
  const int x = int(Event->position().x());
  const int hit = PointAt(x);
  if (Event->button() == Qt::RightButton) {
    if (hit >= 0) {
      SetSelected(hit);
      if (OnSelect) OnSelect(hit);
      // The selection has to be made first: the menu's actions work on the bar's selected marker.
      if (OnMenu) OnMenu(hit, Event->globalPosition().toPoint());
    }
    return;
  }
  if (Event->button() != Qt::LeftButton) return;
  if (hit < 0) {
    // The opacity bar also stores colours, with a grey standing for the opacity.
    const TColor c = FBar == TGradBar::gbColor ? TColor::FromRGB(255, 255, 255) : TColor::FromRGB(0, 0, 0);
    // Subtracting the offset and half the marker width centres the marker under the pointer: a
    // press at 207 asks for position 200, which covers 203 to 210.
    const int index = FModel.AddPoint(FBar, x - MarkerOffset - MarkerWidth / 2, c, QString());
    SetSelected(index);
    if (OnChange) OnChange();
    if (OnSelect) OnSelect(index);
    // No drag starts here, so a new marker has to be pressed again before it can be moved.
    return;
  }
  SetSelected(hit);
  if (OnSelect) OnSelect(hit);
  FDragging = true;
  FLastX = x;
}

void TStopBar::mouseMoveEvent(QMouseEvent *Event) {
  const int x = int(Event->position().x());
  if (!FDragging) {
    const int hit = PointAt(x);
    // With no drag running, merely passing over a marker selects it and shows its values. Over
    // empty space the last selection stays.
    if (hit >= 0 && hit != FSelected) {
      SetSelected(hit);
      if (OnSelect) OnSelect(hit);
    }
    return;
  }
  // End points can be selected and recoloured but not dragged.
  if (FSelected < 0 || FModel.IsEndPoint(FBar, FSelected)) return;
  setCursor(Qt::SizeAllCursor);
  // Moves by the distance since the last event, so the marker keeps its place under the pointer:
  // position 100 gripped at 105 and pulled to 108 becomes 103.
  const int position = FModel.Points(FBar)[size_t(FSelected)].Position + (x - FLastX);
  FLastX = x;
  // The index returned by MovePoint becomes the selection, and the drag continues with that
  // marker.
  SetSelected(FModel.MovePoint(FBar, FSelected, position));
  if (OnChange) OnChange();
  if (OnSelect) OnSelect(FSelected);
}

void TStopBar::mouseReleaseEvent(QMouseEvent *) {
  FDragging = false;
  unsetCursor();
}

// Qt sends an ordinary press before the double click, so the marker is already selected when
// ChangeColor asks for the selected one.
void TStopBar::mouseDoubleClickEvent(QMouseEvent *Event) {
  const int hit = PointAt(int(Event->position().x()));
  if (hit >= 0 && OnDoubleClick) OnDoubleClick(hit);
}

TGradBuilder::TGradBuilder(TEffectDialogHost *Host, QWidget *Parent) : QDialog(Parent), FHost(Host) {
  setObjectName(QStringLiteral("GradBuilder"));
  setWindowTitle(QStringLiteral("Gradient builder"));
  // Must equal the fixed size of TGradPreview, which draws the bitmap unscaled from its top left
  // corner.
  FPreview.SetSize(400, 50);
  auto *main = new QVBoxLayout(this);

  ImageEnMGrad2 = new QListWidget(this);
  ImageEnMGrad2->setObjectName(QStringLiteral("ImageEnMGrad2"));
  ImageEnMGrad2->setViewMode(QListView::IconMode);
  ImageEnMGrad2->setIconSize(QSize(36, 36));
  ImageEnMGrad2->setMovement(QListView::Static);
  ImageEnMGrad2->setResizeMode(QListView::Adjust);
  ImageEnMGrad2->setFrameShape(QFrame::NoFrame);
  ImageEnMGrad2->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: #FF8000; }"));
  main->addWidget(ImageEnMGrad2, 1);

  auto *group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("sGroupBox1"));
  auto *bars = new QVBoxLayout(group);
  sPanel2 = new TStopBar(FModel, TGradBar::gbOpacity, group);
  sPanel2->setObjectName(QStringLiteral("sPanel2"));
  ImageEnView1 = new TGradPreview(FPreview, group);
  Panel2 = new TStopBar(FModel, TGradBar::gbColor, group);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  bars->addWidget(sPanel2, 0, Qt::AlignHCenter);
  bars->addWidget(ImageEnView1, 0, Qt::AlignHCenter);
  bars->addWidget(Panel2, 0, Qt::AlignHCenter);

  auto *stops = new QGroupBox(QStringLiteral("Stops"), group);
  stops->setObjectName(QStringLiteral("sGroupBox2"));
  auto *grid = new QGridLayout(stops);
  const auto label = [stops](const char *Name, const char *Text) {
    auto *l = new QLabel(QString::fromLatin1(Text), stops);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
  };
  const auto spin = [stops](const char *Name, int Step) {
    auto *s = new TLimitSpinBox(stops);
    s->setObjectName(QString::fromLatin1(Name));
    s->setRange(0, 100);
    s->setSingleStep(Step);
    // ShowStop enables the controls once a stop is selected.
    s->setEnabled(false);
    return s;
  };
  const auto button = [this](QWidget *Owner, const char *Name, const char *Text) {
    auto *b = new QPushButton(QString::fromLatin1(Text), Owner);
    b->setObjectName(QString::fromLatin1(Name));
    // Push buttons in a QDialog are auto-default, so Enter would press the focused one; this
    // leaves Enter to btnOK.
    b->setAutoDefault(false);
    return b;
  };
  slcolor1 = spin("slcolor1", 1);
  slopacity1 = spin("slopacity1", 1);
  sopacity1 = spin("sopacity1", 5);
  sopacity1->setValue(100);
  scolorsel1 = button(stops, "scolorsel1", "");
  scolorsel1->setEnabled(false);
  sBitBtn1 = button(stops, "sBitBtn1", "Delete");
  sBitBtn2 = button(stops, "sBitBtn2", "Delete");
  sBitBtn1->setEnabled(false);
  sBitBtn2->setEnabled(false);
  grid->addWidget(label("sLabel1", "Location"), 0, 0);
  grid->addWidget(slcolor1, 0, 1);
  grid->addWidget(scolorsel1, 0, 2);
  grid->addWidget(sBitBtn1, 0, 3);
  grid->addWidget(label("sLabel2", "Location"), 1, 0);
  grid->addWidget(slopacity1, 1, 1);
  grid->addWidget(label("sLabel3", "Opacity"), 1, 2);
  grid->addWidget(sopacity1, 1, 3);
  grid->addWidget(sBitBtn2, 1, 4);
  bars->addWidget(stops);
  main->addWidget(group);

  auto *buttons = new QHBoxLayout;
  btnSave = button(this, "btnSave", "Save");
  btnSave->hide();
  btnOK = button(this, "btnOK", "OK");
  btnOK->setDefault(true);
  btnCancel = button(this, "btnCancel", "Cancel");
  buttons->addWidget(btnSave);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  main->addLayout(buttons);

  pmGradientMenu = new QMenu(this);
  pmGradientMenu->setObjectName(QStringLiteral("pmGradientMenu"));
  mniChangeColor = pmGradientMenu->addAction(QStringLiteral("Change color"));
  mniChangeColor->setObjectName(QStringLiteral("mniChangeColor"));
  pmGradientMenu->setDefaultAction(mniChangeColor);
  mniDelete = pmGradientMenu->addAction(QStringLiteral("Delete"));
  mniDelete->setObjectName(QStringLiteral("mniDelete"));

  MakeColorSwatch(scolorsel1, FHost, clWhite32, [this](TColor32 C) {
    if (!FHandlersActive || Panel2->Selected() < 0) return;
    FModel.SetPointColor(TGradBar::gbColor, Panel2->Selected(), Color32ToWinColor(C));
    RebuildSegments();
  });

  Panel2->OnSelect = [this](int Index) { ShowColorStop(Index); };
  sPanel2->OnSelect = [this](int Index) { ShowOpacityStop(Index); };
  Panel2->OnChange = sPanel2->OnChange = [this] { RebuildSegments(); };
  // Only the colour bar gets a menu and a double-click handler. On the opacity bar a right press
  // just selects the marker.
  Panel2->OnMenu = [this](int Index, QPoint Global) {
    mniDelete->setEnabled(!FModel.IsEndPoint(TGradBar::gbColor, Index));
    pmGradientMenu->popup(Global);
  };
  Panel2->OnDoubleClick = [this](int) { ChangeColor(); };
  connect(mniChangeColor, &QAction::triggered, this, [this] { ChangeColor(); });
  connect(mniDelete, &QAction::triggered, this, [this] { DeleteSelected(Panel2); });
  connect(sBitBtn1, &QPushButton::clicked, this, [this] { DeleteSelected(Panel2); });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] { DeleteSelected(sPanel2); });
  // valueChanged also fires when the program sets a value, which is why the spin box handlers test
  // FHandlersActive.
  connect(slcolor1, &QSpinBox::valueChanged, this, [this](int V) { LocationChanged(Panel2, V); });
  connect(slopacity1, &QSpinBox::valueChanged, this, [this](int V) { LocationChanged(sPanel2, V); });
  connect(sopacity1, &QSpinBox::valueChanged, this, [this](int V) {
    if (!FHandlersActive || sPanel2->Selected() < 0) return;
    FModel.SetPointColor(TGradBar::gbOpacity, sPanel2->Selected(), TGradBuilderModel::OpacityGrey(V));
    RebuildSegments();
  });
  connect(btnSave, &QPushButton::clicked, this, [this] { RebuildPoints(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ImageEnMGrad2, &QListWidget::currentRowChanged, this, [this](int Row) { LoadPreset(Row); });

  resize(532, 544);
  // Comes after all the controls have been created, because it is handed the whole form.
  if (FHost) FHost->TranslateForm(this, QStringLiteral("gradbuild"));
  RebuildSegments();
}

// Reads the segments and not the markers, so after a marker edit FModel.RebuildSegments has to run
// first.
void TGradBuilder::PaintPreview() {
  PaintGradientBitmap(FPreview, FPreview.BoundsRect(), FModel.Segments(TGradBar::gbColor));
  PaintGradientAlpha(FPreview, FPreview.BoundsRect(), FModel.Segments(TGradBar::gbOpacity));
  ImageEnView1->update();
}

void TGradBuilder::RebuildSegments() {
  FModel.RebuildSegments();
  PaintPreview();
  Panel2->update();
  sPanel2->update();
}

void TGradBuilder::RebuildPoints() {
  FModel.RebuildPoints();
  // The new marker list may be shorter: a selection of 5 among 3 markers becomes 2, and -1 stays
  // -1.
  const int colour = std::min(Panel2->Selected(), int(FModel.Points(TGradBar::gbColor).size()) - 1);
  const int opacity = std::min(sPanel2->Selected(), int(FModel.Points(TGradBar::gbOpacity).size()) - 1);
  ShowColorStop(colour);
  // Each ShowStop call with a valid index disables the other bar's controls, so a selected opacity
  // stop, shown last, ends up with the active ones.
  if (opacity >= 0) ShowOpacityStop(opacity);
  RebuildSegments();
}

void TGradBuilder::ShowStop(TStopBar *Bar, int Index) {
  // The controls of the bar shown and those of the other bar.
  const bool colour = Bar == Panel2;
  QSpinBox *location = colour ? slcolor1 : slopacity1;
  QWidget *value = colour ? static_cast<QWidget *>(scolorsel1) : sopacity1;
  QPushButton *remove = colour ? sBitBtn1 : sBitBtn2;
  const std::array<QWidget *, 3> others = colour ? std::array<QWidget *, 3>{slopacity1, sopacity1, sBitBtn2}
                                                 : std::array<QWidget *, 3>{slcolor1, scolorsel1, sBitBtn1};
  // Setting the values below emits change signals. With the handlers on, showing a stop would
  // write its rounded location back and move it.
  FHandlersActive = false;
  Bar->SetSelected(Index);
  const auto &points = FModel.Points(Bar->Bar());
  const bool valid = Index >= 0 && Index < int(points.size());
  const bool inner = valid && !FModel.IsEndPoint(Bar->Bar(), Index);
  // End points keep their place and cannot be deleted, but their colour or opacity stays editable.
  location->setEnabled(inner);
  value->setEnabled(valid);
  remove->setEnabled(inner);
  if (valid) {
    const TGradPoint &p = points[size_t(Index)];
    // Four bar pixels make one percent, rounded up: position 200 shows 50 and 201 shows 51. The
    // marker itself stays at 201 until the user changes the number.
    location->setValue((p.Position + MarkerOffset) / 4);
    if (colour)
      SetSwatchColor(scolorsel1, WinColorToColor32(p.Color));
    else
      sopacity1->setValue(TGradBuilderModel::GreyOpacity(p.Color));
    // With index -1 the other bar's controls keep their state, so clearing one bar does not lock
    // the other.
    for (QWidget *w : others) w->setEnabled(false);
  }
  FHandlersActive = true;
}

void TGradBuilder::LocationChanged(TStopBar *Bar, int Location) {
  if (!FHandlersActive || Bar->Selected() < 0 || FModel.IsEndPoint(Bar->Bar(), Bar->Selected())) return;
  // The reverse of the display in ShowStop: a location of 50 moves the marker to position 200.
  Bar->SetSelected(FModel.MovePoint(Bar->Bar(), Bar->Selected(), Location * 4));
  RebuildSegments();
}

void TGradBuilder::ChangeColor() {
  const int index = Panel2->Selected();
  // The colour dialog comes from the host, so without one the colour cannot be changed here.
  if (index < 0 || !FHost) return;
  TColor32 chosen;
  if (!FHost->ChooseColor(this, WinColorToColor32(FModel.Points(TGradBar::gbColor)[size_t(index)].Color), chosen)) return;
  FModel.SetPointColor(TGradBar::gbColor, index, Color32ToWinColor(chosen));
  // Brings the swatch up to date with the new colour.
  ShowColorStop(index);
  RebuildSegments();
}

void TGradBuilder::DeleteSelected(TStopBar *Bar) {
  // When the model refuses the deletion, the selection and the segments stay as they were. After a
  // successful one the selection is cleared, since its index no longer names the deleted marker.
  if (!FModel.DeletePoint(Bar->Bar(), Bar->Selected())) return;
  if (Bar == Panel2)
    ShowColorStop(-1);
  else
    ShowOpacityStop(-1);
  RebuildSegments();
}

void TGradBuilder::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  if (FPresetsFilled) return;
  FPresetsFilled = true;
  FillPresets();
  // The order matters: RebuildPoints derives the markers from the segments, so stale segments
  // would overwrite the markers loaded before the dialog was shown.
  RebuildSegments();
  RebuildPoints();
}

void TGradBuilder::FillPresets() {
  // Clearing and filling the list can change its current row, and the connected handler would then
  // load a preset over the stops being edited.
  const QSignalBlocker block(ImageEnMGrad2);
  ImageEnMGrad2->clear();
  FPresetFiles.clear();
  if (!FHost) return;
  QStringList filters;
  for (const QByteArray &f : QImageReader::supportedImageFormats()) filters.append(QStringLiteral("*.") + QString::fromLatin1(f));
  const QDir dir(FHost->ProgramFolder() + QStringLiteral("gradients"));
  for (const QFileInfo &info : dir.entryInfoList(filters, QDir::Files, QDir::Name)) {
    const QImage image(info.filePath());
    // An unreadable image gets neither an item nor a path, which keeps row numbers and
    // FPresetFiles indexes in step for LoadPreset.
    if (image.isNull()) continue;
    auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(image.scaled(36, 36))), QString(), ImageEnMGrad2);
    item->setToolTip(info.completeBaseName());
    FPresetFiles.append(info.filePath());
  }
  // No preset is current, and taking the focus makes none current either: the builder keeps
  // the stops it opened with until a preset is chosen.
  ImageEnMGrad2->setCurrentIndex(QModelIndex());
}

void TGradBuilder::LoadPreset(int Row) {
  // The list reports row -1 when no item is current.
  if (Row < 0 || Row >= FPresetFiles.size()) return;
  TdtpGradientEffect effect;
  try {
    // Loads into a temporary effect, so a file that fails with an Exception leaves the edited
    // stops untouched.
    LoadGradientPresetFile(GradientPresetFileName(FPresetFiles[Row]), effect);
  } catch (const Exception &e) {
    if (FHost) FHost->ShowInformation(this, e.Message(), QStringLiteral("warning"));
    return;
  }
  effect.BuildPalette();
  FModel.FillFromStops(effect.ColorStops(), effect.AlphaStops());
  // The old opacity selection belonged to the replaced markers. ShowColorStop(0) then disables the
  // opacity controls as well.
  sPanel2->SetSelected(-1);
  ShowColorStop(0);
  RebuildSegments();
}

bool EditGradientStops(TdtpColorStopList &Colors, TdtpColorStopList &Alphas, TEffectDialogHost *Host, QWidget *Parent) {
  TGradBuilder builder(Host, Parent);
  builder.Model().FillFromStops(Colors, Alphas);
  builder.ShowColorStop(0);
  builder.RebuildSegments();
  // exec shows the dialog, and showEvent then rebuilds the markers from the model, so the stops
  // must already be loaded.
  if (builder.exec() != QDialog::Accepted) return false;
  builder.Model().ReadStops(Colors, Alphas);
  return true;
}
