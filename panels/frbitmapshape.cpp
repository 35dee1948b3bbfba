/*
 * Builds the controls for picture shapes below those of the shape panel and turns their signals
 * into edits of the shapes. Mirror, flip and aspect go through binding rows; the other commands
 * act on the focused shape, shape 0. UpdateControls runs with Updating() set and copies the
 * shape's effects into the controls, while the handlers return early in that state so that a
 * refill stores nothing. The Store methods look the effects up again, because a colour adjustment
 * occupies effect 0 and moves the transparency effect to index 1. FOperations and FParams carry
 * the result of the colour dialog to StoreColorAdjust. Handlers open a TChangeScope only after
 * their early checks, and each exit closes it.
 */
#include "panels/frbitmapshape.h"

#include "effects/imageeneffect.h"
#include "effects/retouchwindow.h"
#include "effects/transparenteffect.h"
#include "engine/document/document.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/photos/cropservices.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/pictureprobe.h"
#include "engine/pixels/bitmapops.h"
#include "panels/panelservices.h"
#include "panels/pictureediting.h"
#include "panels/namedcontrol.h"
#include "platform/core/finally.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/messdlgs.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Used both as the fixed size of the preview label and as the limit for the downsampled picture,
// so the pixmap fits the label without further scaling.
constexpr int PreviewWidth = 200, PreviewHeight = 150;

// A state flag of every edited shape; its setter records nothing, so the flag is recorded first.
TShapeRow FlagRow(QCheckBox *Box, const QString &Flag, bool (TdtpShape::*Get)() const, void (TdtpShape::*Set)(bool)) {
  // The row's setter takes a number, so a flag travels as 0 or 1 and a non-zero value sets it.
  TShapeRow R;
  R.Control = Box;
  R.Get = [Get](const TdtpShape &S) { return (S.*Get)(); };
  R.Set = [Set](TdtpShape &S, double V) { (S.*Set)(V != 0); };
  R.Undo = TBindUndo::buShapeState;
  R.StateName = Flag;
  return R;
}

// The decoded picture of Shape, copied; empty when it has none.
TBitmap32 CopyOfPicture(TdtpBitmapShape &Shape) {
  // The guard must cover the use of the pointer from GetBitmap. The return value is copied before
  // the guard is released, so the caller holds pixels of its own.
  TResourceGuard Guard(*Shape.Image());
  if (const TBitmap32 *P = Shape.Image()->GetBitmap()) return *P;
  return TBitmap32();
}

// Whether Shape's picture decodes to pixels.
bool HasPicture(TdtpBitmapShape &Shape) {
  TResourceGuard Guard(*Shape.Image());
  const TBitmap32 *P = Shape.Image()->GetBitmap();
  // A bitmap without pixels counts as no picture, just like a null one; UpdateControls then turns
  // the editing controls off.
  return P && !P->Empty();
}

// Shape's decoded picture averaged down to fit Width x Height in its proportions, read in
// place (a photo's picture is tens of megabytes); null when it has none.
QImage PreviewOfPicture(TdtpBitmapShape &Shape, int Width, int Height) {
  TResourceGuard Guard(*Shape.Image());
  const TBitmap32 *P = Shape.Image()->GetBitmap();
  if (!P || P->Empty()) return {};
  // A 6000 x 2000 picture in a 200 x 150 box becomes 200 x 66. A strip of 10000 x 20 would come
  // out 200 x 0, and expandedTo raises it to 200 x 1 so that there is a bitmap to fill.
  const QSize Size = QSize(P->Width(), P->Height()).scaled(Width, Height, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  TBitmap32 Small(Size.width(), Size.height());
  BoxDownsample(Small, TRect{0, 0, Size.width(), Size.height()}, *P, TRect{0, 0, P->Width(), P->Height()});
  // Small is destroyed on return, so the image handed out gets its own pixels.
  return Small.AsQImage().copy();
}

} // namespace

TfrBitmapShape::TfrBitmapShape(TPanelServices &Services, QWidget *Parent) : TfrShape(Services, Parent) {
  setObjectName(QStringLiteral("frbitmapshape"));
  // Insert puts a widget before the last item of the column, so that item stays at the bottom and
  // the groups appear in the order of the calls.
  auto *Column = static_cast<QVBoxLayout *>(Content->layout());
  auto Insert = [Column](QWidget *W) { Column->insertWidget(Column->count() - 1, W); };

  // The load button lies in the column itself: it stays usable while everything else is off.
  sBitBtn1 = NamedControl<QPushButton>(Content, QStringLiteral("sBitBtn1"), tr("Load image..."));
  Insert(sBitBtn1);
  ImageEnView2 = new QLabel(Content);
  ImageEnView2->setObjectName(QStringLiteral("ImageEnView2"));
  ImageEnView2->setFixedSize(PreviewWidth, PreviewHeight);
  ImageEnView2->setAlignment(Qt::AlignCenter);
  // Only shown: it takes no clicks, but draws in colour as an enabled label does.
  ImageEnView2->setAttribute(Qt::WA_TransparentForMouseEvents);
  Insert(ImageEnView2);

  auto *Picture = new QGroupBox(Content);
  Picture->setObjectName(QStringLiteral("sGroupBox2"));
  auto *PictureGrid = new QGridLayout(Picture);
  chbMirrored = NamedControl<QCheckBox>(Picture, QStringLiteral("chbMirrored"), tr("Mirrored"));
  chbFlipped = NamedControl<QCheckBox>(Picture, QStringLiteral("chbFlipped"), tr("Flipped"));
  chbPreserveAspect = NamedControl<QCheckBox>(Picture, QStringLiteral("chbPreserveAspect"), tr("Preserve aspect ratio"));
  srotate1 = NamedControl<QPushButton>(Picture, QStringLiteral("srotate1"), tr("Rotate"));
  stnij1 = NamedControl<QPushButton>(Picture, QStringLiteral("stnij1"), tr("Crop"));
  PictureGrid->addWidget(chbMirrored, 0, 0);
  PictureGrid->addWidget(chbFlipped, 0, 1);
  PictureGrid->addWidget(chbPreserveAspect, 1, 0, 1, 2);
  PictureGrid->addWidget(srotate1, 2, 0);
  PictureGrid->addWidget(stnij1, 2, 1);
  Insert(Picture);
  // These flags need no click handler: the binding reads and writes them for the edited shapes,
  // whereas the effect and picture commands below reach the focused shape alone.
  FBinding->Add(FlagRow(chbMirrored, QStringLiteral("Mirrored"), &TdtpShape::Mirrored, &TdtpShape::SetMirrored));
  FBinding->Add(FlagRow(chbFlipped, QStringLiteral("Flipped"), &TdtpShape::Flipped, &TdtpShape::SetFlipped));
  // Starts as an ordinary flag row, then narrows Accepts to picture shapes and replaces the
  // setter, so the setter built by FlagRow is not used here.
  TShapeRow Aspect = FlagRow(chbPreserveAspect, QStringLiteral("PreserveAspect"), &TdtpShape::PreserveAspect,
                             &TdtpShape::SetPreserveAspect);
  Aspect.Accepts = [](const TdtpShape &S) { return S.InheritsFrom(TdtpBitmapShape::StaticClass()); };
  // The page background never keeps its aspect.
  Aspect.Set = [](TdtpShape &S, double V) { S.SetPreserveAspect(V != 0 && S.GetName() != QLatin1String("tlo")); };
  FBinding->Add(std::move(Aspect));

  sGroupBox8 = new QGroupBox(Content);
  sGroupBox8->setObjectName(QStringLiteral("sGroupBox8"));
  auto *Keys = new QGridLayout(sGroupBox8);
  sTrans1 = NamedControl<QCheckBox>(sGroupBox8, QStringLiteral("sTrans1"), tr("Transparent"));
  sColorPanel1 = new TsColorPanel(sGroupBox8);
  sColorPanel1->setObjectName(QStringLiteral("sColorPanel1"));
  sTrackBar1 = new QSlider(Qt::Horizontal, sGroupBox8);
  sTrackBar1->setObjectName(QStringLiteral("sTrackBar1"));
  // The range runs a little past both ends of the percent scale: ToleranceText shows -5 as 0% and
  // 255 as 100%. The start value 5 is set before valueChanged is connected, so it stores nothing,
  // and its label reads 2%.
  sTrackBar1->setRange(-5, 255);
  sTrackBar1->setValue(5);
  stol = new QLabel(ToleranceText(5), sGroupBox8);
  stol->setObjectName(QStringLiteral("stol"));
  sEfect1 = NamedControl<QCheckBox>(sGroupBox8, QStringLiteral("sEfect1"), tr("Color Adjust"));
  sBitBtn2 = NamedControl<QPushButton>(sGroupBox8, QStringLiteral("sBitBtn2"), tr("Color Adjust..."));
  Keys->addWidget(sTrans1, 0, 0, 1, 2);
  Keys->addWidget(new QLabel(tr("Trasparent color"), sGroupBox8), 1, 0, 1, 2);
  Keys->addWidget(sColorPanel1, 2, 0, 1, 2);
  Keys->addWidget(sTrackBar1, 3, 0);
  Keys->addWidget(stol, 3, 1);
  Keys->addWidget(sEfect1, 4, 0);
  Keys->addWidget(sBitBtn2, 4, 1);
  Insert(sGroupBox8);

  auto *Tools = new QGroupBox(Content);
  Tools->setObjectName(QStringLiteral("sGroupBox6"));
  // Two buttons a row, so that the tools fit the edit column.
  auto *ToolRow = new QGridLayout(Tools);
  // The table holds the addresses of the member pointers, so the loop can create each button and
  // assign it to its member in one pass.
  const std::pair<QToolButton **, std::pair<const char *, TRetouchStartTool>> Buttons[] = {
      {&tbtn_1, {QT_TR_NOOP("Red Eye"), TRetouchStartTool::rtRedEye}},
      {&tbtn_2, {QT_TR_NOOP("Clone Tool"), TRetouchStartTool::rtClone}},
      {&tbtn_3, {QT_TR_NOOP("Erase Tools"), TRetouchStartTool::rtErase}},
      {&tbtn_4, {QT_TR_NOOP("Retouch Tools"), TRetouchStartTool::rtRetouch}},
      {&tbtn_5, {QT_TR_NOOP("Restore Tools"), TRetouchStartTool::rtRestore}},
  };
  int Number = 1;
  for (const auto &[Button, Tool] : Buttons) {
    *Button = new QToolButton(Tools);
    (*Button)->setObjectName(QStringLiteral("tbtn_%1").arg(Number++));
    (*Button)->setText(tr(Tool.first));
    (*Button)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Number has already been incremented for the object name, hence the minus 2. The first button
    // sees 2 and lands in row 0, column 0; the second sees 3 and lands in row 0, column 1; the
    // fifth sees 6 and lands in row 2, column 0.
    ToolRow->addWidget(*Button, (Number - 2) / 2, (Number - 2) % 2);
    // The lambda keeps a copy of the tool, because the table is local to the constructor and gone
    // by the time of a click.
    const TRetouchStartTool Start = Tool.second;
    connect(*Button, &QToolButton::clicked, this, [this, Start] { RetouchClick(Start); });
  }
  Insert(Tools);

  connect(sBitBtn1, &QPushButton::clicked, this, [this] { btnChangeClick(); });
  connect(srotate1, &QPushButton::clicked, this, [this] { srotate1Click(); });
  connect(stnij1, &QPushButton::clicked, this, [this] { stnij1Click(); });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
  // toggled also fires when code changes the box. sBitBtn2Click relies on that to create the
  // effect, and UpdateControls blocks the signal while it refills.
  connect(sTrans1, &QCheckBox::toggled, this, [this] { sTrans1Click(); });
  connect(sEfect1, &QCheckBox::toggled, this, [this] { sEfect1Click(); });
  // OnChange is a plain callback that a QSignalBlocker does not hold back; during a refill the
  // Updating() check in StoreTransparency stops it.
  sColorPanel1->OnChange = [this](TsColorPanel *) { StoreTransparency(); };
  // Each press starts a new drag, so its first move opens an undo step of its own instead of
  // folding into the step of the previous drag.
  connect(sTrackBar1, &QSlider::sliderPressed, this, [this] { FToleranceDragMoved = false; });
  connect(sTrackBar1, &QSlider::valueChanged, this, [this](int Position) {
    if (Updating()) return;
    stol->setText(ToleranceText(Position));
    // With an empty hex field there is no colour to key out, so the label follows the slider but
    // nothing is stored.
    if (sColorPanel1->sEditHex->text().isEmpty()) return;
    // A drag is one undo step: its later moves fold into the first.
    const bool Merge = sTrackBar1->isSliderDown() && FToleranceDragMoved;
    // Set after Merge has been computed: the first move of a drag stores with Merge false and the
    // later ones with true. Moves by keyboard leave the slider up and so are stored as separate
    // steps.
    if (sTrackBar1->isSliderDown()) FToleranceDragMoved = true;
    StoreTransparency(Merge);
  });
  // Comes last, when the panel's controls exist and carry their names.
  FServices.TranslatePanel(this, QStringLiteral("frbitmapshape"));
}

QString TfrBitmapShape::ToleranceText(int Position) {
  // 5 gives 2%, 125 gives 50% and 250 gives 100%. From 251 on the formula would pass 100, for
  // example 102% at 255, so the text is fixed. A position of 1 is 0.4 percent and rounds to 0%.
  if (Position >= 251) return QStringLiteral("100%");
  if (Position > 0) return QStringLiteral("%1%").arg(int(std::lround(Position / 250.0 * 100)));
  return QStringLiteral("0%");
}

// GetShapes returns null for an empty selection and the cast passes that on, so callers test one
// pointer for both no shape and a shape of another kind.
TdtpBitmapShape *TfrBitmapShape::FocusedPicture() const { return dynamic_cast<TdtpBitmapShape *>(GetShapes(0)); }

void TfrBitmapShape::UpdateControls() {
  TfrShape::UpdateControls();
  if (ShapeCount() == 0) return;
  const QString Caption = FServices.ActionCaption(QStringLiteral("acShapeAddBitmap"));
  lblTitle->setText(ShapeCount() == 1 ? Caption : QStringLiteral("%1 (%2)").arg(Caption).arg(ShapeCount()));
  TdtpBitmapShape *S = FocusedPicture();
  const bool Decoded = S && HasPicture(*S);
  // The sweep is recursive and also reaches the controls that the shape panel put into Content. It
  // sets their state outright, so exceptions such as the load button and sGroupBox8 must be
  // applied after it.
  for (QWidget *W : Content->findChildren<QWidget *>())
    if (W != ImageEnView2) W->setEnabled(Decoded);
  sBitBtn1->setEnabled(true);
  if (!S) return;
  if (auto *Photo = dynamic_cast<TdtpCropBitmap *>(S)) {
    if (Photo->Image()->IsMissing()) sGroupBox8->setEnabled(false);
    // Refill side effects record nothing and report no change.
    if (!Photo->NeedsTransform()) Photo->SetForceCached(true);
  }

  auto *Adjust = dynamic_cast<TdtpImageEnEffect *>(S->GetEffects(0));
  // An effect of another kind at index 0 counts as no colour adjustment, and the transparency
  // effect is then looked for at index 0.
  FTransparencyIndex = Adjust ? 1 : 0;
  // Keeps the shape's present operations, so that toggling sEfect1 without opening the dialog
  // writes the same ones back.
  FOperations = Adjust ? Adjust->ImageEnEffect() : QString();
  {
    const QSignalBlocker Block(sEfect1);
    sEfect1->setChecked(Adjust && Adjust->Enabled());
  }
  auto *Key = dynamic_cast<TdtpTransparentEffect *>(S->GetEffects(FTransparencyIndex));
  {
    // The slider's valueChanged is blocked too, which is why the tolerance label has to be set by
    // hand below. Without a transparency effect the controls show unticked, tolerance 0 and colour
    // 0.
    const QSignalBlocker BlockCheck(sTrans1), BlockSlider(sTrackBar1);
    sTrans1->setChecked(Key && Key->Enabled());
    sTrackBar1->setValue(Key ? Key->Tolerance() : 0);
    sColorPanel1->SetPanelColor(Key ? Key->TransColor() : TColor(0));
    stol->setText(ToleranceText(Key ? int(Key->Tolerance()) : 0));
  }
  ShowPreview(*S);
}

void TfrBitmapShape::ShowPreview(TdtpBitmapShape &Shape) {
  const QString File = Shape.Image()->Filename;
  // The preview is remembered by file name, so a refill for the same name skips the averaging.
  // FPreviewFile starts out empty, and FPreviewShown makes the first call draw even when the
  // picture has no file name.
  if (FPreviewShown && File == FPreviewFile) return;
  ImageEnView2->clear();
  const QImage Picture = PreviewOfPicture(Shape, PreviewWidth, PreviewHeight);
  if (!Picture.isNull()) ImageEnView2->setPixmap(QPixmap::fromImage(Picture));
  FPreviewFile = File;
  FPreviewShown = true;
}

void TfrBitmapShape::StoreTransparency(bool Merge) {
  TdtpBitmapShape *S = FocusedPicture();
  if (Updating() || !S) return;
  const TChangeScope Scope(*this);
  // Worked out again rather than taken from the last refill, since a colour adjustment may have
  // been added or removed in between.
  FTransparencyIndex = dynamic_cast<TdtpImageEnEffect *>(S->GetEffects(0)) ? 1 : 0;
  auto *Key = dynamic_cast<TdtpTransparentEffect *>(S->GetEffects(FTransparencyIndex));
  if (Key && Merge) {
    // MergeUndo comes before the new tolerance so that this change joins the running step. Colour
    // and enabled state were written by the first move of the drag and cannot have changed since
    // it began.
    Key->MergeUndo();
    Key->SetTolerance(sTrackBar1->value());
    return;
  }
  const bool Made = !Key;
  if (Made) {
    S->InsertEffectByClass(FTransparencyIndex, &TdtpTransparentEffect::StaticClass(), true);
    // The inserted effect is fetched by index, and the cast confirms that it is there with the
    // right type. On failure the early return still closes the scope.
    Key = dynamic_cast<TdtpTransparentEffect *>(S->GetEffects(FTransparencyIndex));
    if (!Key) return;
  }
  Key->SetTransColor(sColorPanel1->Color());
  Key->SetTolerance(sTrackBar1->value());
  if (Made) Key->Changed();
  // The box decides only whether the effect is active. Moving the slider or picking a colour while
  // it is unticked still stores both, in a disabled effect.
  Key->SetEnabled(sTrans1->isChecked());
}

void TfrBitmapShape::StoreColorAdjust() {
  TdtpBitmapShape *S = FocusedPicture();
  if (Updating() || !S) return;
  const TChangeScope Scope(*this);
  auto *Adjust = dynamic_cast<TdtpImageEnEffect *>(S->GetEffects(0));
  const bool Made = !Adjust;
  if (Made) {
    // Inserted at index 0, ahead of a transparency effect, which is why FTransparencyIndex becomes
    // 1 at the end.
    S->InsertEffectByClass(0, &TdtpImageEnEffect::StaticClass(), true);
    Adjust = dynamic_cast<TdtpImageEnEffect *>(S->GetEffects(0));
    if (!Adjust) return;
  }
  Adjust->SetImageEnEffect(FOperations);
  if (Made) {
    Adjust->Changed();
  } else if (!FParams.isEmpty()) {
    // The dialog settings are loaded only into an effect that already existed. sBitBtn2Click makes
    // sure of this by ticking sEfect1 before the dialog, so its own store takes this branch. Bytes
    // is declared before the buffer that reads it and so outlives it.
    QByteArray Bytes = FParams;
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    Adjust->DialogParams().LoadFromStream(&Stream, QString(), 0);
  }
  Adjust->SetEnabled(sEfect1->isChecked());
  FTransparencyIndex = 1;
}

void TfrBitmapShape::sBitBtn2Click() {
  TdtpBitmapShape *S = FocusedPicture();
  TPictureEditing *Editing = FServices.PictureEditing();
  if (Updating() || !S || !Editing) return;
  // The effect exists before the dialog opens.
  if (!sEfect1->isChecked()) sEfect1->setChecked(true);
  // The dialog works on local copies of the settings and operations, so cancelling it leaves
  // FOperations and FParams as they were.
  QByteArray Params;
  if (auto *Adjust = dynamic_cast<TdtpImageEnEffect *>(S->GetEffects(0))) Params = Adjust->DialogParams().Data().ToByteArray();
  QString Operations = FOperations;
  if (!Editing->AdjustColors(this, CopyOfPicture(*S), Operations, Params)) return;
  FOperations = Operations;
  FParams = Params;
  StoreColorAdjust();
}

void TfrBitmapShape::btnChangeClick() {
  TdtpBitmapShape *S = FocusedPicture();
  if (Updating() || !S) return;
  TdtpBitmapResource &Image = *S->Image();
  const QString Name = S->GetName();
  // The folder setting of the shape's kind: where its open dialog starts, and where the
  // folder of a loaded picture is remembered.
  const QString FolderKey = Name == QLatin1String("BackGr")    ? QStringLiteral("spback")
                            : Name == QLatin1String("Frame")   ? QStringLiteral("spframe")
                            : Name == QLatin1String("Clipart") ? QStringLiteral("spclip")
                                                               : QStringLiteral("spphoto");
  QString Folder;
  // The folder of the current file wins over the remembered one, but only while that file still
  // exists.
  if (!Image.Filename.isEmpty() && QFileInfo::exists(Image.Filename)) {
    Folder = QFileInfo(Image.Filename).absolutePath() + QLatin1Char('/');
  } else {
    Folder = FServices.FolderSetting(FolderKey);
  }
  const QString File = FServices.OpenPicture(this, Folder);
  if (File.isEmpty()) return;

  // The page gives the size the picture is decoded for.
  const TdtpShape *Page = S;
  while (Page->Parent()) Page = Page->Parent();
  // The parent chain ends at the page. When the shape is itself the root there is no page to
  // measure, and both sizes are passed as 0.
  const float PageWidth = Page == S ? 0 : Page->DocWidth(), PageHeight = Page == S ? 0 : Page->DocHeight();
  const float RenderDpi = Document() ? Document()->RenderDPI() : 150;
  // The divisor is clamped to 1 to 4, so a setting of 0 cannot divide by zero. At 300 dpi a
  // divisor of 2 decodes for 150 dpi.
  const float Dpi = RenderDpi / float(std::clamp(CropServices().PictureQualityDivisor(), 1, 4));
  // Decoded into a temporary first: a file that is gone or gives no picture keeps the old one.
  QString Reason;
  const bool Readable = QFileInfo(File).isFile() && DecodesToPicture(File, PageWidth, PageHeight, Dpi, &Reason);
  if (!Readable) {
    FServices.Messages().MessageDlg(PictureUnreadableText(File, Reason), TdtpMessageType::mtError, mbOK, 0, 0);
    return;
  }

  const TChangeScope Scope(*this);
  // Box and aspect flag are read before the picture is replaced and written back after the load,
  // so the values from before the load have to be kept here.
  const float Width = S->DocWidth(), Height = S->DocHeight(), Left = S->DocLeft(), Top = S->DocTop();
  const bool Aspect = S->PreserveAspect();
  Image.SetBitmap(nullptr);
  S->SetFlipped(false);
  S->SetMirrored(false);
  Image.LoadFromFile(File, PageWidth, PageHeight, Dpi);
  S->SetDocLeft(Left);
  S->SetDocTop(Top);
  // A shape named Photo gets its old size back; shapes of other names get only their position back
  // and keep the size the load leaves them. StoreAspect follows because it needs the final size.
  if (S->GetName() == QLatin1String("Photo")) {
    S->SetDocWidth(Width);
    S->SetDocHeight(Height);
  }
  S->StoreAspect();
  if (auto *Photo = dynamic_cast<TdtpCropBitmap *>(S)) Photo->SetAdaptAspectToImage(Aspect);
  S->SetPreserveAspect(Aspect);
  FServices.SetFolderSetting(FolderKey, QFileInfo(File).absolutePath() + QLatin1Char('/'));
}

void TfrBitmapShape::srotate1Click() {
  auto *Photo = dynamic_cast<TdtpCropBitmap *>(GetShapes(0));
  if (Updating() || !Photo) return;
  const TChangeScope Scope(*this);
  TdtpBitmapResource &Image = *Photo->Image();
  bool Turned = false;
  std::optional<TdtpBitmapShape::TPictureState> Before;
  {
    const TResourceGuard Guard(Image);
    // An unchanged external picture is decoded again with the turn; any other is turned here,
    // and its undo puts the pixels back.
    const bool Redecodes = Image.Storage() == skExternal && !Image.BitmapModified;
    // Captured before the angle changes, so the recorded state belongs to the picture as it was
    // before the turn.
    if (!Redecodes) Before = Photo->CapturePicture();
    // A picture that gives no data to put back keeps the turn on undo rather than vanish.
    if (Before && Before->Data.isEmpty()) Before.reset();
    // The angle stays within 0 to 359: 270 plus 90 wraps to 0.
    Photo->SetImageRotate((Photo->ImageRotate() + 90) % 360);
    if (!Redecodes)
      if (TBitmap32 *Picture = Image.GetBitmap()) {
        RotateRight90(*Picture);
        Turned = true;
      }
  }
  if (Turned) {
    // Change notice and undo record wait until the guard is released, and are skipped when there
    // were no pixels to turn.
    Image.BitmapChanged();
    if (Before) Photo->RecordPicture(*Before);
  }
  // A quarter turn swaps the picture's width and height, so the old crop rectangle no longer
  // matches and a centred one is computed.
  Photo->SetCropRect(Photo->GetCenteredCropRect());
}

void TfrBitmapShape::stnij1Click() {
  auto *Photo = dynamic_cast<TdtpCropBitmap *>(GetShapes(0));
  if (Updating() || !Photo) return;
  // The scope spans the whole call, so what EditImage changes on the document ends up in one undo
  // step.
  const TChangeScope Scope(*this);
  Photo->EditImage();
}

void TfrBitmapShape::RetouchClick(TRetouchStartTool Tool) {
  TdtpBitmapShape *S = FocusedPicture();
  TPictureEditing *Editing = FServices.PictureEditing();
  TdtpDocument *Doc = Document();
  if (Updating() || !S || !Editing || !Doc) return;
  // The retouch window gets a copy, so the picture's guard is not held while the window is open.
  const TBitmap32 Source = CopyOfPicture(*S);
  if (Source.Empty()) return;
  // Only the write-back is recorded; suspension and the step end on every path.
  Doc->SuspendUndo();
  const TFinally Resume([Doc] { Doc->ResumeUndo(); });
  // Declared after Resume and therefore destroyed before it: the change is closed while undo is
  // still suspended, and only then is undo resumed.
  const TChangeScope Scope(*this);
  TBitmap32 Result;
  if (!Editing->Retouch(this, Source, Tool, Result)) return;
  auto *Photo = dynamic_cast<TdtpCropBitmap *>(S);
  // Box, crop and picture state are taken before the storage mode and the pixels change, so they
  // describe the shape as it was before the retouch.
  const TFloatRect Box = S->GetDocRect();
  const TRect Crop = Photo ? Photo->CropRect() : TRect{};
  const TdtpBitmapShape::TPictureState Before = S->CapturePicture();
  S->SetStorageMode(TdtpStorageMode::smEmbedded);
  if (Photo) Photo->SetModifiedEditor(true);
  FServices.PictureProgress(0);
  // Resets the progress to 0 on every way out, including an exception.
  const TFinally Done([this] { FServices.PictureProgress(0); });
  FServices.PictureProgress(1);
  {
    // Undo is resumed just for replacing the pixels and recording the earlier state. Again
    // suspends it once more, which keeps the calls paired for Resume; the box and crop written
    // afterwards therefore add no records of their own.
    Doc->ResumeUndo();
    const TFinally Again([Doc] { Doc->SuspendUndo(); });
    S->Image()->SetBitmap(&Result);
    FServices.PictureProgress(2);
    S->Image()->BitmapChanged();
    // The undo puts back the pixels, box and crop of before (when there is data to put back).
    if (!Before.Data.isEmpty()) S->RecordPicture(Before);
  }
  FServices.PictureProgress(4);
  S->InvalidateCaches();
  // The new picture keeps the shape's box and crop exactly.
  S->SetBounds(Box.Left, Box.Top, Box.Width(), Box.Height());
  if (Photo) Photo->SetCropRect(Crop);
  FServices.PictureProgress(5);
}
