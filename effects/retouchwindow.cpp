/*
 * Runs a modal retouch dialog on its own FPicture and hands the result back when it is accepted
 * with something in the undo history. The checked buttons are the tool state: they decide the
 * visible panel rows, the engine's tool and FInteraction, the number that tells Press, Move and
 * Release whether a drag paints or draws a selection. Painting goes through FEngine between
 * BeginStroke and EndStroke, selections through SetSelection and ApplyToSelection, and both open
 * an undo step before pixels change. Canvas and engine hold FPicture's address, so edits happen in
 * place and PictureChanged then refreshes the views.
 */
#include "effects/retouchwindow.h"

#include "effects/colorswatch.h"
#include "effects/dialoghost.h"
#include "platform/imaging/retouchops.h"
#include "platform/lang/langmanager.h"
#include "platform/ui/limitspin.h"
#include "platform/ui/windowfit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Rows shared by the painting tools. A row shows up only if the box around it is visible as well,
// so a set needs the box's bit next to the bits of its rows.
constexpr uint32_t BrushRows = rpBoxBrush | rpRadius | rpFeather | rpOpacity | rpBrushKind;
constexpr uint32_t SelectionRows = rpToolErase | rpBoxWand | rpOpacity | rpLargeSteps | rpPaintOnce | rpAlphaEditing |
                                   rpBlendMode | rpWandSettings;

// BeginStroke casts the combo box index to TBrushBlend, so the order of these names has to follow
// that enumeration.
const char *const BlendNames[] = {"Normal", "Average", "Colorize", "Overlay", "Hardlight", "Multiply", "Screen", "Difference"};

// The button is merely checkable; that one excludes another comes from the QButtonGroup the caller
// adds it to.
QToolButton *ToolButton(QWidget *Owner, const char *Name, const char *Text) {
  auto *b = new QToolButton(Owner);
  b->setObjectName(QString::fromLatin1(Name));
  b->setText(QString::fromLatin1(Text));
  b->setCheckable(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

// Callers depend on the vertical layout made here: they add rows through layout(), and subTools
// casts it to QVBoxLayout.
QGroupBox *Group(QWidget *Owner, const char *Name, const char *Title) {
  auto *g = new QGroupBox(QString::fromLatin1(Title), Owner);
  g->setObjectName(QString::fromLatin1(Name));
  new QVBoxLayout(g);
  return g;
}

// The row is a widget of its own rather than a bare layout, so that ShowParts can hide its
// contents with one setVisible call.
QWidget *Row(QGroupBox *Owner, const char *Name) {
  auto *w = new QWidget(Owner);
  w->setObjectName(QString::fromLatin1(Name));
  auto *l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  Owner->layout()->addWidget(w);
  return w;
}

// A labelled slider and spin box that mirror each other.
QWidget *SliderRow(QGroupBox *Owner, const char *Name, const char *Label, const char *BarName, const char *SpinName,
                   int Min, int Max, int Value, QSlider *&Bar, QSpinBox *&Spin) {
  QWidget *row = Row(Owner, Name);
  auto *l = new QLabel(QString::fromLatin1(Label), row);
  l->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Label"));
  l->setFixedWidth(60);
  Bar = new QSlider(Qt::Horizontal, row);
  Bar->setObjectName(QString::fromLatin1(BarName));
  Spin = new TLimitSpinBox(row);
  Spin->setObjectName(QString::fromLatin1(SpinName));
  Spin->setFixedWidth(56);
  for (auto *w : {static_cast<QWidget *>(Bar), static_cast<QWidget *>(Spin)}) row->layout()->addWidget(w);
  // The bar and the spin box are already in the row, so the label is inserted at index 0 to stand
  // in front of them.
  static_cast<QHBoxLayout *>(row->layout())->insertWidget(0, l);
  // The range must precede the value: setValue clamps to the current range, and an opacity of 100
  // would be cut to the slider's default maximum of 99.
  Bar->setRange(Min, Max);
  Spin->setRange(Min, Max);
  Bar->setValue(Value);
  Spin->setValue(Value);
  // The two connections do not loop, because setValue with an unchanged value emits no signal.
  QObject::connect(Bar, &QSlider::valueChanged, Spin, &QSpinBox::setValue);
  QObject::connect(Spin, &QSpinBox::valueChanged, Bar, &QSlider::setValue);
  return row;
}

} // namespace

// Combines the part bits for a view; bit i stands for Parts[i] in the dialog. rvFill, for example,
// borrows the paint box for its colour and the wand box for its tolerance, but leaves out
// rpWandSettings, so feather, Auto Apply and the selection buttons stay hidden. A value outside
// the enumeration gives 0, which hides every part.
uint32_t RetouchViewParts(TRetouchView View) {
  switch (View) {
  case TRetouchView::rvRedEye: return rpToolRedEye | rpBoxRedEye;
  case TRetouchView::rvClone: return rpToolClone | BrushRows;
  case TRetouchView::rvRestore: return rpToolRestore | BrushRows;
  case TRetouchView::rvRetouch: return rpToolRetouch | BrushRows;
  case TRetouchView::rvEraseBrush: return rpToolErase | rpBoxBrush | rpRadius | rpFeather | rpBrushKind;
  case TRetouchView::rvEraseWand: return SelectionRows | rpTolerance | rpContiguous;
  case TRetouchView::rvEraseSelection: return SelectionRows;
  case TRetouchView::rvPaint: return rpToolPaint | BrushRows | rpLargeSteps | rpRotate | rpBlendMode | rpColorPaint;
  case TRetouchView::rvFill: return rpToolPaint | rpBoxWand | rpTolerance | rpColorPaint;
  }
  return 0;
}

TRDWorkshop::TRDWorkshop(const TBitmap32 &Picture, TEffectDialogHost *Host, QWidget *Parent)
    : QDialog(Parent), FHost(Host), FPicture(Picture), FRestoreSource(Picture) {
  setObjectName(QStringLiteral("RDWorkshop"));
  setWindowTitle(QStringLiteral("Red Eye Repair"));
  BuildControls();
  // The address of the member is handed out here and to the canvas below, so FPicture must stay
  // the same object for the life of the dialog; undo and the tools change its contents instead.
  FEngine.Picture = &FPicture;
  ImageEnView2->SetPicture(&FPicture);
  // Needs the controls and Parts from BuildControls. The dialog thus starts on the eraser, and
  // RetouchPicture may switch to another tool before it is shown.
  DownButton(tbtn_3);
  resize(WithinOwner(QSize(1000, 720), Parent).expandedTo(minimumSizeHint()));
  if (FHost) FHost->TranslateForm(this, QStringLiteral("redeye"));
}

TRDWorkshop::~TRDWorkshop() = default;

// Creates the widgets, then fills Parts, then connects the signals. With the connections last, the
// initial setChecked and setValue calls above them do not reach the dialog's handlers, which use
// members that may not exist yet at that point.
void TRDWorkshop::BuildControls() {
  auto *main = new QHBoxLayout(this);
  auto *panelArea = new QScrollArea(this);
  panelArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panelArea->setWidgetResizable(true);
  Panel1 = new QWidget;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto *panel = new QVBoxLayout(Panel1);
  panelArea->setWidget(Panel1);
  main->addWidget(panelArea);

  // Tools.
  auto *tools = new QGridLayout;
  tbtn_1 = ToolButton(Panel1, "tbtn_1", "Red Eye");
  tbtn_2 = ToolButton(Panel1, "tbtn_2", "Clone Tool");
  tbtn_3 = ToolButton(Panel1, "tbtn_3", "Erase Tools");
  tbtn_4 = ToolButton(Panel1, "tbtn_4", "Retouch Tools");
  tbtn_5 = ToolButton(Panel1, "tbtn_5", "Restore Tools");
  tbtn_8 = ToolButton(Panel1, "tbtn_8", "Paint");
  tbtn_9 = ToolButton(Panel1, "tbtn_9", "Fill");
  FTools = new QButtonGroup(this);
  int i = 0;
  // Two buttons a row: the seventh, i = 6, lands in row 3, column 0. The group is exclusive by
  // default, which CurrentView relies on when it takes the first checked button as the tool.
  for (QToolButton *b : {tbtn_1, tbtn_2, tbtn_3, tbtn_4, tbtn_5, tbtn_8, tbtn_9}) {
    FTools->addButton(b);
    tools->addWidget(b, i / 2, i % 2);
    ++i;
  }
  panel->addLayout(tools);

  ToolRedEye = Group(Panel1, "ToolRedEye", "RedEye");
  ToolClone = Group(Panel1, "ToolClone", "Clone");
  ToolErase = Group(Panel1, "ToolErase", "Erase");
  ToolRetouch = Group(Panel1, "ToolRetouch", "Retouch");
  ToolRestore = Group(Panel1, "ToolRestore", "Restore");
  ToolPaint = Group(Panel1, "ToolPaint", "Paint");
  BoxRedEye = Group(Panel1, "BoxRedEye", "");
  BoxBrush = Group(Panel1, "BoxBrush", "Brush");
  BoxWand = Group(Panel1, "BoxWand", "Selection");
  const auto text = [](QGroupBox *G, const char *Name, const char *Text) {
    auto *l = new QLabel(QString::fromLatin1(Text), G);
    l->setObjectName(QString::fromLatin1(Name));
    l->setWordWrap(true);
    G->layout()->addWidget(l);
  };
  text(ToolRedEye, "LabelRedEye", "Select the eye with an ellipse, then press Apply.");
  text(ToolClone, "LabelClone", "Alt+click sets the source point, then paint.");
  text(ToolRestore, "LabelRestore", "Paint to bring back the picture as it was.");
  const auto subTools = [](QGroupBox *G, std::initializer_list<QToolButton *> Buttons, QButtonGroup *Exclusive) {
    auto *grid = new QGridLayout;
    int k = 0;
    for (QToolButton *b : Buttons) {
      Exclusive->addButton(b);
      // Three buttons a row, so the fifth, k = 4, goes to row 1, column 1.
      grid->addWidget(b, k / 3, k % 3);
      ++k;
    }
    static_cast<QVBoxLayout *>(G->layout())->addLayout(grid);
  };
  FEraseTools = new QButtonGroup(this);
  tbtn_er1 = ToolButton(ToolErase, "tbtn_er1", "Magic Wand");
  tbtn_er2 = ToolButton(ToolErase, "tbtn_er2", "Lasso");
  tbtn_er3 = ToolButton(ToolErase, "tbtn_er3", "Brush");
  tbtn_er4 = ToolButton(ToolErase, "tbtn_er4", "Rectangle");
  tbtn_er5 = ToolButton(ToolErase, "tbtn_er5", "Circle");
  subTools(ToolErase, {tbtn_er1, tbtn_er2, tbtn_er3, tbtn_er4, tbtn_er5}, FEraseTools);
  // Checked before the first DownButton(tbtn_3), so that CurrentView answers rvEraseBrush for a
  // fresh dialog.
  tbtn_er3->setChecked(true);
  FRetouchTools = new QButtonGroup(this);
  tbtn_rt1 = ToolButton(ToolRetouch, "tbtn_rt1", "Blur");
  tbtn_rt2 = ToolButton(ToolRetouch, "tbtn_rt2", "Sharpen");
  tbtn_rt3 = ToolButton(ToolRetouch, "tbtn_rt3", "Dodge");
  tbtn_rt4 = ToolButton(ToolRetouch, "tbtn_rt4", "Burn");
  tbtn_rt5 = ToolButton(ToolRetouch, "tbtn_rt5", "Lighten");
  tbtn_rt6 = ToolButton(ToolRetouch, "tbtn_rt6", "Darken");
  subTools(ToolRetouch, {tbtn_rt1, tbtn_rt2, tbtn_rt3, tbtn_rt4, tbtn_rt5, tbtn_rt6}, FRetouchTools);
  tbtn_rt1->setChecked(true);

  // Paint settings.
  QWidget *colour = Row(ToolPaint, "RowColorPaint");
  ColorPaint = new QPushButton(colour);
  ColorPaint->setObjectName(QStringLiteral("ColorPaint"));
  MakeColorSwatch(ColorPaint, FHost, clBlack32, nullptr);
  colour->layout()->addWidget(ColorPaint);
  CheckBox_LargeSteps = new QCheckBox(QStringLiteral("Large Steps"), ToolPaint);
  CheckBox_LargeSteps->setObjectName(QStringLiteral("CheckBox_LargeSteps"));
  CheckBox_RotateBrush = new QCheckBox(QStringLiteral("Rotate Brush"), ToolPaint);
  CheckBox_RotateBrush->setObjectName(QStringLiteral("CheckBox_RotateBrush"));
  ComboBox_BlendMode2 = new QComboBox(ToolPaint);
  ComboBox_BlendMode2->setObjectName(QStringLiteral("ComboBox_BlendMode2"));
  ComboBox_BlendMode2->setEditable(true);
  ComboBox_BlendMode2->setProperty(FixedChoices, true);
  for (const char *n : BlendNames) ComboBox_BlendMode2->addItem(QString::fromLatin1(n));
  // No entry is selected although the text reads Normal; BeginStroke turns the index -1 into 0.
  // Clearing the index also clears the edit text, so the text has to be set afterwards.
  ComboBox_BlendMode2->setCurrentIndex(-1);
  ComboBox_BlendMode2->setEditText(QStringLiteral("Normal"));
  for (QWidget *w : {static_cast<QWidget *>(CheckBox_LargeSteps), static_cast<QWidget *>(CheckBox_RotateBrush),
                     static_cast<QWidget *>(ComboBox_BlendMode2)})
    ToolPaint->layout()->addWidget(w);

  // Red eye.
  btnRedEyeApply = new QPushButton(QStringLiteral("Apply"), BoxRedEye);
  btnRedEyeApply->setObjectName(QStringLiteral("btnRedEyeApply"));
  BoxRedEye->layout()->addWidget(btnRedEyeApply);

  // Brush settings.
  QWidget *radius = SliderRow(BoxBrush, "RowRadius", "Radius", "RadiusBar", "SpinEdit_BrushRadius", 1, 150, 20, RadiusBar,
                              SpinEdit_BrushRadius);
  QWidget *feather = SliderRow(BoxBrush, "RowFeather", "Feather", "FeatherBar", "SpinEdit_BrushFeather", 0, 100, 80,
                               FeatherBar, SpinEdit_BrushFeather);
  QWidget *opacity = SliderRow(BoxBrush, "RowOpacity", "Opacity", "OpacityBar", "SpinEdit_BrushOpacity", 0, 100, 100,
                               OpacityBar, SpinEdit_BrushOpacity);
  CheckBox_PaintOnlyOnce = new QCheckBox(QStringLiteral("Paint  only Once"), BoxBrush);
  CheckBox_PaintOnlyOnce->setObjectName(QStringLiteral("CheckBox_PaintOnlyOnce"));
  CheckBox_PaintOnlyOnce->setChecked(true);
  CheckBox_EnableAlpha = new QCheckBox(QStringLiteral("Enable Alpha Channel Editing"), BoxBrush);
  CheckBox_EnableAlpha->setObjectName(QStringLiteral("CheckBox_EnableAlpha"));
  CheckBox_EnableAlpha->setChecked(true);
  BoxBrush->layout()->addWidget(CheckBox_PaintOnlyOnce);
  BoxBrush->layout()->addWidget(CheckBox_EnableAlpha);
  auto *kind = new QGroupBox(QStringLiteral("Brush Kind"), BoxBrush);
  kind->setObjectName(QStringLiteral("RadioBrush1"));
  kind->setLayout(new QHBoxLayout);
  BoxBrush->layout()->addWidget(kind);
  // The two radio buttons exclude each other because they share the parent kind; moving one to
  // another parent would break that.
  RadioBrushDefault = new QRadioButton(QStringLiteral("Default"), kind);
  RadioBrushDefault->setObjectName(QStringLiteral("RadioBrushDefault"));
  RadioBrushDefault->setChecked(true);
  RadioBrushFile = new QRadioButton(QStringLiteral("From File"), kind);
  RadioBrushFile->setObjectName(QStringLiteral("RadioBrushFile"));
  LoadFile = new QPushButton(QStringLiteral("..."), kind);
  LoadFile->setObjectName(QStringLiteral("LoadFile"));
  ImageEnView3 = new QLabel(kind);
  ImageEnView3->setObjectName(QStringLiteral("ImageEnView3"));
  ImageEnView3->setFixedSize(32, 32);
  ImageEnView3->setFrameShape(QFrame::Box);
  for (QWidget *w : {static_cast<QWidget *>(RadioBrushDefault), static_cast<QWidget *>(RadioBrushFile),
                     static_cast<QWidget *>(LoadFile), static_cast<QWidget *>(ImageEnView3)})
    kind->layout()->addWidget(w);

  // Selection settings.
  QWidget *wandButtons = Row(BoxWand, "RowWandButtons");
  btnWandApply = new QPushButton(QStringLiteral("Apply"), wandButtons);
  btnWandApply->setObjectName(QStringLiteral("btnWandApply"));
  btnInvert = new QPushButton(QStringLiteral("Invert"), wandButtons);
  btnInvert->setObjectName(QStringLiteral("btnInvert"));
  btnDeselect = new QPushButton(QStringLiteral("Deselect"), wandButtons);
  btnDeselect->setObjectName(QStringLiteral("btnDeselect"));
  for (QWidget *w : {btnWandApply, btnInvert, btnDeselect}) wandButtons->layout()->addWidget(w);
  QWidget *tolerance = SliderRow(BoxWand, "RowTolerance", "Tolerance", "MagicTolBar", "MagicWandTolerance1", 0, 100, 20,
                                 MagicTolBar, MagicWandTolerance1);
  QWidget *wandFeather = SliderRow(BoxWand, "RowWandFeather", "Feather", "FeatherBar2", "sEdit1", 0, 20, 1, FeatherBar2, sEdit1);
  IEMagicWandMode1 = new QCheckBox(QStringLiteral("Contiguous"), BoxWand);
  IEMagicWandMode1->setObjectName(QStringLiteral("IEMagicWandMode1"));
  IEMagicWandMode1->setChecked(true);
  AutoApply = new QCheckBox(QStringLiteral("Auto Apply"), BoxWand);
  AutoApply->setObjectName(QStringLiteral("AutoApply"));
  QWidget *wandSettings = Row(BoxWand, "RowWandSettings");
  wandSettings->layout()->addWidget(AutoApply);
  BoxWand->layout()->addWidget(IEMagicWandMode1);
  // The feather of the selection and the buttons hide together.
  wandButtons->setParent(wandSettings);
  wandFeather->setParent(wandSettings);
  auto *ws = new QVBoxLayout;
  ws->setContentsMargins(0, 0, 0, 0);
  // A widget has one layout at a time and Qt refuses a second, so the horizontal one from Row is
  // deleted first. Deleting a layout leaves its widgets alive, so AutoApply can be added to the
  // new one.
  delete wandSettings->layout();
  wandSettings->setLayout(ws);
  ws->addWidget(wandFeather);
  ws->addWidget(AutoApply);
  ws->addWidget(wandButtons);

  for (QGroupBox *g : {ToolRedEye, ToolClone, ToolErase, ToolRetouch, ToolRestore, ToolPaint, BoxRedEye, BoxBrush, BoxWand})
    panel->addWidget(g);

  // Zoom, undo, OK.
  auto *zoom = new QHBoxLayout;
  ZoomBar = new QSlider(Qt::Horizontal, Panel1);
  ZoomBar->setObjectName(QStringLiteral("ZoomBar"));
  ZoomBar->setRange(TRetouchCanvas::MinZoom, TRetouchCanvas::MaxZoom);
  ZoomBar->setValue(100);
  const auto button = [](QWidget *Owner, const char *Name, const char *Text) {
    auto *b = new QPushButton(QString::fromLatin1(Text), Owner);
    b->setObjectName(QString::fromLatin1(Name));
    // Push buttons in a dialog are auto-default, so without this Enter could press one of these,
    // Exit included.
    b->setAutoDefault(false);
    return b;
  };
  btnZoom11 = button(Panel1, "btnZoom11", "1:1");
  btnZoomIn = button(Panel1, "ZoomIn", "+");
  btnZoomOut = button(Panel1, "ZoomOut", "-");
  btnZoomPage = button(Panel1, "ZoomPage", "Fit");
  panel->addWidget(ZoomBar);
  for (QPushButton *b : {btnZoom11, btnZoomIn, btnZoomOut, btnZoomPage}) zoom->addWidget(b);
  panel->addLayout(zoom);
  auto *bottom = new QHBoxLayout;
  btnUndo = button(Panel1, "btnUndo", "Undo");
  btnRedo = button(Panel1, "btnRedo", "Redo");
  btnOK = button(Panel1, "btnOK", "OK");
  btnExit = button(Panel1, "btnExit", "Exit");
  for (QPushButton *b : {btnUndo, btnRedo, btnOK, btnExit}) bottom->addWidget(b);
  panel->addLayout(bottom);
  panel->addStretch();

  // The view and the navigator.
  auto *right = new QVBoxLayout;
  auto *preview = new QGroupBox(QStringLiteral("Preview"), this);
  preview->setObjectName(QStringLiteral("GroupPreview"));
  auto *pl = new QVBoxLayout(preview);
  PreviewArea = new QScrollArea(preview);
  PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
  PreviewArea->setAlignment(Qt::AlignCenter);
  ImageEnView2 = new TRetouchCanvas;
  // The scroll area takes ownership of the canvas. It does not resize its widget by default, so
  // the size set by SetZoom stands and decides how far one can scroll.
  PreviewArea->setWidget(ImageEnView2);
  pl->addWidget(PreviewArea);
  right->addWidget(preview, 1);
  auto *navigator = new QGroupBox(QStringLiteral("Navigator"), this);
  navigator->setObjectName(QStringLiteral("GroupNavigator"));
  auto *nl = new QVBoxLayout(navigator);
  ImageEnView1 = new TRetouchNavigator(navigator);
  nl->addWidget(ImageEnView1);
  right->addWidget(navigator);
  main->addLayout(right, 1);

  // The panel keeps its width: buttons share a row instead of asking for their full text.
  for (QAbstractButton *b : Panel1->findChildren<QAbstractButton *>())
    if (qobject_cast<QPushButton *>(b) || qobject_cast<QToolButton *>(b)) b->setMinimumWidth(24);

  // The order is the bit order of the rp constants: ShowParts shows Parts[i] for bit i. A new part
  // needs its constant, its place here and RetouchPartCount changed together, or rows appear for
  // the wrong tool.
  Parts = {ToolRedEye, BoxRedEye, ToolClone, ToolErase, ToolRetouch, ToolRestore, ToolPaint, BoxBrush, BoxWand,
           radius, feather, opacity, kind, CheckBox_LargeSteps, CheckBox_PaintOnlyOnce, CheckBox_EnableAlpha,
           CheckBox_RotateBrush, ComboBox_BlendMode2, colour, tolerance, IEMagicWandMode1, wandSettings};

  // Behaviour.
  for (QToolButton *b : {tbtn_1, tbtn_2, tbtn_3, tbtn_5, tbtn_8})
    connect(b, &QToolButton::clicked, this, [this, b] { DownButton(b); });
  // DownButton sets no engine tool for tbtn_4, so DownRTButton supplies it first. Coming back to
  // the retouch tools therefore starts with Blur again, whatever was chosen before.
  connect(tbtn_4, &QToolButton::clicked, this, [this] {
    DownRTButton(tbtn_rt1);
    DownButton(tbtn_4);
  });
  connect(tbtn_9, &QToolButton::clicked, this, [this] {
    DownButton(tbtn_9);
    SaveRetouchUndo();
    // SetInteraction leaves the number alone for the fill tool, so it is reset here. Press tests
    // tbtn_9 before it looks at FInteraction, so 0 does not stop a fill.
    FInteraction = 0;
    SetSelection(std::nullopt);
    ImageEnView2->setCursor(Qt::ArrowCursor);
  });
  for (QToolButton *b : {tbtn_rt1, tbtn_rt2, tbtn_rt3, tbtn_rt4, tbtn_rt5, tbtn_rt6})
    connect(b, &QToolButton::clicked, this, [this, b] { DownRTButton(b); });
  for (QToolButton *b : {tbtn_er1, tbtn_er2, tbtn_er3, tbtn_er4, tbtn_er5})
    connect(b, &QToolButton::clicked, this, [this, b] { DownEraseButton(b); });
  connect(btnRedEyeApply, &QPushButton::clicked, this, [this] { ApplyRedEye(); });
  connect(btnWandApply, &QPushButton::clicked, this, [this] { ApplySelection(); });
  connect(btnInvert, &QPushButton::clicked, this, [this] {
    if (!FSelection) return;
    InvertMask(*FSelection);
    // Goes to the canvas directly: the member SetSelection would feather the inverted mask once
    // more and might apply it.
    ImageEnView2->SetSelection(&*FSelection);
  });
  connect(btnDeselect, &QPushButton::clicked, this, [this] { SetSelection(std::nullopt); });
  connect(LoadFile, &QPushButton::clicked, this, [this] { LoadBrushFile(); });
  // Choosing the file brush with none loaded asks for one, and a cancelled or failed load falls
  // back to the default brush. LoadBrushFile checks this same button after filling FBrushImage, so
  // a load started from the "..." button does not open a second dialog here.
  connect(RadioBrushFile, &QRadioButton::toggled, this, [this](bool On) {
    if (On && FBrushImage.Empty() && !LoadBrushFile()) RadioBrushDefault->setChecked(true);
  });
  connect(ZoomBar, &QSlider::valueChanged, this, [this](int V) {
    if (V != ImageEnView2->Zoom()) ImageEnView2->SetZoom(V);
  });
  // Canvas and slider drive each other. The blocker keeps the slider from calling SetZoom again
  // when the wheel or a button changed the zoom. The navigator is redrawn here because its frame
  // depends on the canvas size, and a zoom need not move the scroll bars it listens to.
  ImageEnView2->OnZoomChanged = [this](int Z) {
    const QSignalBlocker block(ZoomBar);
    ZoomBar->setValue(Z);
    ImageEnView1->update();
  };
  connect(btnZoom11, &QPushButton::clicked, this, [this] { ImageEnView2->SetZoom(100); });
  connect(btnZoomIn, &QPushButton::clicked, this, [this] { ImageEnView2->SetZoom(ImageEnView2->Zoom() + 50); });
  connect(btnZoomOut, &QPushButton::clicked, this, [this] { ImageEnView2->SetZoom(ImageEnView2->Zoom() - 50); });
  connect(btnZoomPage, &QPushButton::clicked, this, [this] { ZoomPage(); });
  connect(btnUndo, &QPushButton::clicked, this, [this] { RetouchUndo(); });
  connect(btnRedo, &QPushButton::clicked, this, [this] { RetouchRedo(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
  ImageEnView2->OnPress = [this](TPoint P, Qt::KeyboardModifiers M) { Press(P, M); };
  ImageEnView2->OnMove = [this](TPoint P) { Move(P); };
  ImageEnView2->OnRelease = [this](TPoint P) { Release(P); };
  // A stroke whose grab is lost is finished as if released and keeps its undo step, whereas a
  // half-drawn selection is dropped and the previous one stays.
  ImageEnView2->OnCaptureLost = [this] {
    EndStroke();
    FSelecting = false;
    ImageEnView2->SetRubberBand(QPainterPath());
  };
  UpdateUndoButtons();
}

void TRDWorkshop::ShowParts(uint32_t Shown) {
  // Shown = 3, for instance, shows Parts[0] and Parts[1] and hides the rest.
  for (int i = 0; i < RetouchPartCount; ++i) Parts[size_t(i)]->setVisible((Shown >> i) & 1u);
  // The visible rows determine the panel's minimum width, so it is fitted after each change of
  // tool.
  FitToolPanel();
}

// Works the view out from the buttons, so no separate state can disagree with them. The eraser is
// what remains when no other tool is checked, and lasso, rectangle and circle share
// rvEraseSelection.
TRetouchView TRDWorkshop::CurrentView() const {
  if (tbtn_1->isChecked()) return TRetouchView::rvRedEye;
  if (tbtn_2->isChecked()) return TRetouchView::rvClone;
  if (tbtn_4->isChecked()) return TRetouchView::rvRetouch;
  if (tbtn_5->isChecked()) return TRetouchView::rvRestore;
  if (tbtn_8->isChecked()) return TRetouchView::rvPaint;
  if (tbtn_9->isChecked()) return TRetouchView::rvFill;
  if (tbtn_er3->isChecked()) return TRetouchView::rvEraseBrush;
  return tbtn_er1->isChecked() ? TRetouchView::rvEraseWand : TRetouchView::rvEraseSelection;
}

// Tells SetSelection whether a new mask is meant for erasing. The red eye ellipse is not, so it is
// neither feathered nor applied by Auto Apply.
bool TRDWorkshop::EraseSelectionDown() const { return tbtn_3->isChecked() && !tbtn_er3->isChecked(); }

void TRDWorkshop::DownButton(QAbstractButton *Button) {
  // Checked first, because ShowParts and SetInteraction below both depend on CurrentView, which
  // reads the buttons. This also covers calls from code, where no click has checked the button.
  Button->setChecked(true);
  ShowParts(RetouchViewParts(CurrentView()));
  if (Button == tbtn_2) FEngine.Tool = TBrushTool::btClone;
  if (Button == tbtn_3) FEngine.Tool = TBrushTool::btErase;
  if (Button == tbtn_5) FEngine.Tool = TBrushTool::btRestore;
  if (Button == tbtn_8) FEngine.Tool = TBrushTool::btPaint;
  SetInteraction();
}

void TRDWorkshop::DownRTButton(QAbstractButton *Button) {
  Button->setChecked(true);
  static const std::pair<const char *, TBrushTool> tools[] = {
      {"tbtn_rt1", TBrushTool::btBlur},  {"tbtn_rt2", TBrushTool::btSharpen}, {"tbtn_rt3", TBrushTool::btDodge},
      {"tbtn_rt4", TBrushTool::btBurn},  {"tbtn_rt5", TBrushTool::btLighten}, {"tbtn_rt6", TBrushTool::btDarken}};
  // The tool is found by object name, so the names here must equal those given in BuildControls;
  // with no match the engine keeps its previous tool.
  for (auto [name, tool] : tools)
    if (Button->objectName() == QLatin1String(name)) FEngine.Tool = tool;
  // When called ahead of DownButton(tbtn_4) the retouch tool may not be active yet; DownButton
  // then sets the interaction.
  if (tbtn_4->isChecked()) SetInteraction();
}

void TRDWorkshop::DownEraseButton(QAbstractButton *Button) {
  Button->setChecked(true);
  // Runs through DownButton again because the sub-tool changes both the visible rows and the
  // interaction: the brush shows the brush box, the wand its tolerance.
  if (tbtn_3->isChecked()) DownButton(tbtn_3);
}

// Sets what a press on the canvas does: 1 paints a stroke, 2 draws a lasso, 3 uses the magic wand,
// 4 drags an ellipse and 5 a rectangle. Switching to red eye or to a brush drops the selection,
// while moving between the wand, lasso, rectangle and circle keeps it.
void TRDWorkshop::SetInteraction() {
  const TRetouchView view = CurrentView();
  switch (view) {
  case TRetouchView::rvRedEye:
    SetSelection(std::nullopt);
    FInteraction = 4;
    break;
  case TRetouchView::rvEraseWand: FInteraction = 3; break;
  case TRetouchView::rvEraseSelection:
    FInteraction = tbtn_er2->isChecked() ? 2 : tbtn_er4->isChecked() ? 5 : 4;
    break;
  case TRetouchView::rvFill: break;
  default: FInteraction = 1; break;
  }
  if (FInteraction == 1) SetSelection(std::nullopt);
  ImageEnView2->setCursor(FInteraction == 0 ? Qt::ArrowCursor : Qt::CrossCursor);
}

TRetouchBrush TRDWorkshop::SetupBrush(int Radius) const {
  TBrushOptions o;
  o.Radius = Radius;
  o.Feather = SpinEdit_BrushFeather->value();
  o.Opacity = SpinEdit_BrushOpacity->value();
  // The check box keeps its state while its row is hidden, so it counts only for a tool that shows
  // it. isVisibleTo takes hidden parents into account: the box may be marked visible inside a
  // hidden ToolPaint.
  o.LargeSteps = CheckBox_LargeSteps->isChecked() && CheckBox_LargeSteps->isVisibleTo(this);
  o.RotateBrush = CheckBox_RotateBrush->isChecked();
  // Without a loaded picture the pointer is null and the default brush is used. Otherwise it
  // points at the member FBrushImage, not at a local.
  o.FileBrush = RadioBrushFile->isChecked() && !FBrushImage.Empty() ? &FBrushImage : nullptr;
  // The :: is required, since the member of the same name hides the free function.
  return ::SetupBrush(o);
}

void TRDWorkshop::SaveRetouchUndo() {
  FHistory.NewStep(FPicture);
  UpdateUndoButtons();
}

// Closes a step once its change is complete. Trimming waits until then, when the step is no longer
// being filled.
void TRDWorkshop::StepDone() {
  FHistory.Trim();
  UpdateUndoButtons();
}

// R limits the repaint of the canvas, but the navigator rebuilds its whole thumbnail, so a small R
// does not make that part cheaper.
void TRDWorkshop::PictureChanged(const TRect &R) {
  ImageEnView2->UpdatePictureRect(R);
  ImageEnView1->PictureChanged();
}

void TRDWorkshop::RetouchUndo() {
  // An open stroke is still writing to its step, so it is finished first and then undone as a
  // whole.
  EndStroke();
  if (FHistory.Undo(FPicture)) PictureChanged(FPicture.BoundsRect());
  UpdateUndoButtons();
}

void TRDWorkshop::RetouchRedo() {
  EndStroke();
  if (FHistory.Redo(FPicture)) PictureChanged(FPicture.BoundsRect());
  UpdateUndoButtons();
}

void TRDWorkshop::UpdateUndoButtons() {
  btnUndo->setEnabled(FHistory.UndoCount() > 0);
  btnRedo->setEnabled(FHistory.RedoCount() > 0);
}

void TRDWorkshop::FeatherSelection() {
  if (!FSelection || sEdit1->value() <= 0) return;
  FeatherMask(*FSelection, sEdit1->value());
  // Updates the canvas alone; going through the member SetSelection would come back here and
  // feather without end.
  ImageEnView2->SetSelection(&*FSelection);
}

// The one way in for a new selection. An empty mask is treated as none, so the other methods can
// test FSelection alone. The mask is stored before feathering and applying, as both work on the
// member; applying leaves the selection in place for a second use.
void TRDWorkshop::SetSelection(std::optional<TByteMap> Mask) {
  if (Mask && MaskEmpty(*Mask)) Mask.reset();
  FSelection = std::move(Mask);
  ImageEnView2->SetSelection(FSelection ? &*FSelection : nullptr);
  if (!FSelection || !EraseSelectionDown()) return;
  FeatherSelection();
  if (AutoApply->isChecked()) ApplySelection();
}

void TRDWorkshop::ApplyToSelection(void (*Operation)(TBitmap32 &, const TByteMap &)) {
  if (!FSelection || FPicture.Empty()) return;
  // Taken from the feathered mask, so soft edges are included. Only this rectangle is saved, which
  // means Operation must not change pixels outside it.
  const TRect r = MaskBounds(*FSelection);
  // Saved before Operation runs, since undo needs the old pixels.
  FHistory.NewStep(FPicture).SaveRect(FPicture, r);
  Operation(FPicture, *FSelection);
  StepDone();
  PictureChanged(r);
}

void TRDWorkshop::ApplySelection() { ApplyToSelection(MakeTransparent); }
void TRDWorkshop::ApplyRedEye() { ApplyToSelection(RemoveRedEye); }

// Returns true once a brush picture is loaded and chosen. Without a host, after a cancel or when
// the file cannot be read it returns false and leaves the previous brush as it was; only the
// unreadable file brings up a message.
bool TRDWorkshop::LoadBrushFile() {
  if (!FHost) return false;
  const QString file = FHost->OpenPicture(this, FHost->ProgramFolder() + QStringLiteral("brushes/"),
                                          FHost->TranslatedConstant(QStringLiteral("effectsdialog")).toInt());
  if (file.isEmpty()) return false;
  QImageReader reader(file);
  const QImage image = reader.read();
  if (image.isNull()) {
    FHost->ShowInformation(this, QStringLiteral("Cannot read the brush picture \"%1\"").arg(file), QStringLiteral("warning"));
    return false;
  }
  FBrushImage.Assign(image);
  ImageEnView3->setPixmap(QPixmap::fromImage(image.scaled(ImageEnView3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  // Must follow the assignment to FBrushImage: the toggled handler asks for a file while the brush
  // is still empty.
  RadioBrushFile->setChecked(true);
  return true;
}

void TRDWorkshop::ZoomPage() {
  if (FPicture.Empty()) return;
  const QSize area = PreviewArea->viewport()->size();
  // The smaller ratio is rounded down so both sides fit: a 700 by 600 viewport and a 2000 by 1500
  // picture give 35 and 40, so 35 percent and 700 by 525. SetZoom clamps the result, so a picture
  // that would need less than 25 percent still has to be scrolled.
  const int zoom = int(std::floor(std::min(area.width() * 100.0 / FPicture.Width(), area.height() * 100.0 / FPicture.Height())));
  ImageEnView2->SetZoom(zoom);
}

// Reads the settings from the controls once per stroke, so moving a slider takes effect with the
// next stroke. FEngineIdle is cleared and set by the engine's two callbacks, and while it is false
// a further press starts nothing.
void TRDWorkshop::BeginStroke(TPoint P) {
  if (!FEngineIdle) return;
  if (!FEngineCreated) {
    FEngineCreated = true;
    FEngine.StrokeStarted = [this] { FEngineIdle = false; };
    FEngine.StrokeFinished = [this] { FEngineIdle = true; };
  }
  FEngine.PaintOnce = CheckBox_PaintOnlyOnce->isChecked();
  FEngine.AlphaEditing = CheckBox_EnableAlpha->isChecked();
  FEngine.Brush = SetupBrush(SpinEdit_BrushRadius->value());
  FEngine.PaintColor = SwatchColor(ColorPaint);
  FEngine.CloneSource = FCloneSource ? &*FCloneSource : nullptr;
  FEngine.RestoreSource = &FRestoreSource;
  FEngine.CloneAnchor = FCloneAnchor;
  // The blend mode applies to the paint tool alone; other tools would otherwise inherit a mode
  // from a combo box they do not show. max turns the initial index -1 into 0.
  FEngine.BlendMode = FEngine.Tool == TBrushTool::btPaint
                          ? TBrushBlend(std::max(0, ComboBox_BlendMode2->currentIndex()))
                          : TBrushBlend::bmNormal;
  // The step must exist before the engine starts, as the engine receives it for this stroke. The
  // pointer leads into FHistory and is dropped in EndStroke.
  FStrokeStep = &FHistory.NewStep(FPicture);
  UpdateUndoButtons();
  FEngine.BeginStroke(P, FStrokeStep, FSourceChanged);
  // Cleared after it was passed on, so just the first stroke after an Alt+click reports a new
  // source.
  FSourceChanged = false;
  PictureChanged(FEngine.DirtyRect());
}

void TRDWorkshop::EndStroke() {
  // Lets undo, redo, closing and a lost grab call this without knowing whether a stroke is open.
  if (!FEngine.Busy()) return;
  FEngine.EndStroke();
  // Dropped before StepDone, so no pointer into the history is held while it is trimmed.
  FStrokeStep = nullptr;
  StepDone();
  ImageEnView1->PictureChanged();
}

// The order of the tests matters: with the fill tool a press fills even when Alt is held; with
// another tool Alt sets the clone source and starts no stroke; after that FInteraction decides.
void TRDWorkshop::Press(TPoint P, Qt::KeyboardModifiers Modifiers) {
  if (FPicture.Empty()) return;
  if (tbtn_9->isChecked()) {
    TTileBackup &step = FHistory.NewStep(FPicture);
    const TRect r = FloodFill(FPicture, P, MagicWandTolerance1->value(), SwatchColor(ColorPaint), &step);
    StepDone();
    PictureChanged(r);
    return;
  }
  if (Modifiers & Qt::AltModifier) {
    // Picture and anchor are taken at the Alt+click, not when the stroke begins, so the two belong
    // together.
    FCloneSource = FPicture;
    FCloneAnchor = P;
    FSourceChanged = true;
    return;
  }
  switch (FInteraction) {
  case 1:
    // showEvent sets the anchor to -1, and a press inside the canvas gives coordinates from 0 up,
    // so a negative X means no source has been chosen yet.
    if (FEngine.Tool == TBrushTool::btClone && FCloneAnchor.X < 0) {
      if (FHost)
        FHost->ShowInformation(this,
                               FHost->TranslatedConstant(QStringLiteral("DialogClone")) + QLatin1Char('\n') +
                                   FHost->TranslatedConstant(QStringLiteral("DialogClon2")),
                               QStringLiteral("warning"));
      return;
    }
    BeginStroke(P);
    return;
  case 3:
    SetSelection(MagicWandMask(FPicture, P, MagicWandTolerance1->value(), IEMagicWandMode1->isChecked()));
    return;
  case 2:
  case 4:
  case 5:
    // Prepares both kinds of band: the lasso starts its list of points with P, the ellipse and the
    // rectangle use FBandStart.
    FSelecting = true;
    FBandStart = P;
    FLasso = {TFloatPoint{float(P.X), float(P.Y)}};
    return;
  default: return;
  }
}

void TRDWorkshop::Move(TPoint P) {
  // A running stroke comes first; the band is drawn only when no stroke is open.
  if (FEngine.Busy()) {
    FEngine.MoveTo(P);
    PictureChanged(FEngine.DirtyRect());
    return;
  }
  if (!FSelecting) return;
  QPainterPath band;
  if (FInteraction == 2) {
    FLasso.push_back(TFloatPoint{float(P.X), float(P.Y)});
    band.moveTo(FLasso.front().X, FLasso.front().Y);
    for (const TFloatPoint &q : FLasso) band.lineTo(q.X, q.Y);
  } else {
    // Normalized so a drag up or to the left works too: from (50,40) to (20,10) the band starts at
    // (20,10) and is 30 by 30.
    const QRectF r = QRectF(QPointF(FBandStart.X, FBandStart.Y), QPointF(P.X, P.Y)).normalized();
    if (FInteraction == 4)
      band.addEllipse(r);
    else
      band.addRect(r);
  }
  ImageEnView2->SetRubberBand(band);
}

// Finishes either the stroke or the selection drag. The masks are made in the size of the picture,
// so their coordinates match its pixels, and P is passed on even if the button was released
// outside the picture.
void TRDWorkshop::Release(TPoint P) {
  if (FEngine.Busy()) {
    EndStroke();
    return;
  }
  if (!FSelecting) return;
  FSelecting = false;
  ImageEnView2->SetRubberBand(QPainterPath());
  const int w = FPicture.Width(), h = FPicture.Height();
  if (FInteraction == 2) {
    FLasso.push_back(TFloatPoint{float(P.X), float(P.Y)});
    SetSelection(LassoMask(w, h, FLasso));
  } else if (FInteraction == 4) {
    SetSelection(EllipseMask(w, h, FBandStart, P));
  } else if (FInteraction == 5) {
    SetSelection(RectangleMask(w, h, FBandStart, P));
  }
}

void TRDWorkshop::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  // A dialog can be shown again, for example after being hidden; the clone anchor and the zoom
  // must not be reset then.
  if (FShown) return;
  FShown = true;
  FCloneAnchor = TPoint{-1, -1};
  FHistory.SetMaxSteps(TRetouchHistory::DefaultMaxSteps);
  UpdateUndoButtons();
  // Done at the first show rather than in the constructor, because the zoom is worked out from the
  // viewport's size.
  ZoomPage();
  ImageEnView1->Attach(ImageEnView2, PreviewArea);
  ImageEnView2->setFocus();
}

void TRDWorkshop::resizeEvent(QResizeEvent *Event) {
  QDialog::resizeEvent(Event);
  FitToolPanel();
}

void TRDWorkshop::FitToolPanel() {
  // The scroll area is the grandparent: setWidget places the panel inside the viewport, which is a
  // child of the area.
  auto *area = qobject_cast<QScrollArea *>(Panel1->parentWidget() ? Panel1->parentWidget()->parentWidget() : nullptr);
  if (!area) return;
  const bool tall = height() > 740;
  area->setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  // Wider where the tool's rows need it (longer captions of a language), never sideways scrolled.
  const int bar = tall ? 0 : area->verticalScrollBar()->sizeHint().width();
  // With a minimum of 280, a frame of 1 and a 16 pixel bar, a low window needs 298 and gets it
  // instead of 290; a tall one has no bar, needs 282 and gets that instead of 270.
  const int needed = Panel1->minimumSizeHint().width() + 2 * area->frameWidth() + bar;
  area->setFixedWidth(std::max(tall ? 270 : 290, needed));
}

void TRDWorkshop::closeEvent(QCloseEvent *Event) {
  // Finishes an open stroke first, so its step is complete before the window goes.
  EndStroke();
  QDialog::closeEvent(Event);
}

// Picture changes only when the dialog is accepted with at least one step left to undo; otherwise
// it stays as it was and the result is false. Pressing OK after undoing everything therefore
// counts as no change.
bool RetouchPicture(TBitmap32 &Picture, TRetouchStartTool StartTool, TEffectDialogHost *Host, QWidget *Parent) {
  TRDWorkshop w(Picture, Host, Parent);
  switch (StartTool) {
  case TRetouchStartTool::rtRedEye: w.DownButton(w.tbtn_1); break;
  case TRetouchStartTool::rtClone: w.DownButton(w.tbtn_2); break;
  case TRetouchStartTool::rtErase: w.DownButton(w.tbtn_3); break;
  case TRetouchStartTool::rtRetouch:
    // As in the click handler of tbtn_4, the sub-tool sets the engine's tool, which DownButton
    // does not do for this button.
    w.DownRTButton(w.tbtn_rt1);
    w.DownButton(w.tbtn_4);
    break;
  case TRetouchStartTool::rtRestore: w.DownButton(w.tbtn_5); break;
  }
  if (w.exec() != QDialog::Accepted || w.History().UndoCount() == 0) return false;
  Picture = w.Picture();
  return true;
}
