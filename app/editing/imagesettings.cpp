/*
 * Builds the toolbar for the focused picture and applies its buttons. Each handler looks up the
 * focused shape anew, so nothing is kept that could go stale when the focus moves, and a shape of
 * another kind is left alone. Handlers that edit the photo or add a frame, mask or shadow open a
 * TShapeChange before touching it. Frame, mask and shadow go through EnsureEffectBeforeCmyk, so
 * pressing a button again reuses the effect already there.
 */
#include "app/editing/imagesettings.h"

#include "effects/frameeffect.h"
#include "effects/maskeffect.h"
#include "effects/shadoweffect.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pixels/bitmapops.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolButton>

void RotatePhoto(TdtpCropBitmap &Photo) {
  TdtpBitmapResource &image = *Photo.Image();
  // The guard is held to the end of the method, covering the decoded pixels while they are turned.
  TResourceGuard lock(image);
  const bool external = image.Storage() == skExternal;
  // The angle stays below 360: a photo at 270 goes to 360 and so back to 0.
  Photo.SetImageRotate((Photo.ImageRotate() + 90) % 360);
  // An external picture is decoded again with the turn (marking it modified would stop that);
  // pixels kept in the project turn here and are saved turned.
  TBitmap32 *bitmap = external ? nullptr : image.DecodedBitmap();
  if (bitmap) RotateRight90(*bitmap);
  // The crop is centred again after the turn, because a quarter turn swaps the picture's width and
  // height and the old rectangle would no longer fit.
  Photo.SetCropRect(Photo.GetCenteredCropRect());
  // Reported only when pixels were really turned: not for an external picture, nor when there is
  // no decoded bitmap.
  if (bitmap) image.BitmapChanged();
}

TfrmImageSettings::TfrmImageSettings(TToolbarHost &Host, QWidget *Parent) : TFloatingToolbarForm(Host, Parent) {
  setObjectName(QStringLiteral("frmImageSettings"));
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  connect(ToolbarButton(this, layout, "sBitBold", QStringLiteral("Crop"), QStringLiteral("Crop")), &QToolButton::clicked, this,
          [this] { sBitBoldClick(); });
  connect(ToolbarButton(this, layout, "sBitItal", QStringLiteral("Rotate"), QStringLiteral("Rotate")), &QToolButton::clicked,
          this, [this] { sBitItalClick(); });
  sBitBtn3 = ToolbarButton(this, layout, "sBitBtn3", QStringLiteral("Mirror"), QStringLiteral("Mirrored"));
  sBitBtn3->setCheckable(true);
  connect(sBitBtn3, &QToolButton::clicked, this, [this] { sBitBtn3Click(); });
  sBitBtn4 = ToolbarButton(this, layout, "sBitBtn4", QStringLiteral("Flip"), QStringLiteral("Flipped"));
  sBitBtn4->setCheckable(true);
  connect(sBitBtn4, &QToolButton::clicked, this, [this] { sBitBtn4Click(); });
  connect(ToolbarButton(this, layout, "sBitBtn8", QStringLiteral("Fit"), QStringLiteral("Fit to Page")),
          &QToolButton::clicked, this, [this] { sBitBtn8Click(); });
  connect(ToolbarButton(this, layout, "sBitBtn5", QStringLiteral("Frame"), QStringLiteral("Add Frame")),
          &QToolButton::clicked, this, [this] { sBitBtn5Click(); });
  connect(ToolbarButton(this, layout, "sBitBtn6", QStringLiteral("Mask"), QStringLiteral("Add Mask")), &QToolButton::clicked,
          this, [this] { sBitBtn6Click(); });
  sEfektLista1 = new QComboBox(this);
  sEfektLista1->setObjectName(QStringLiteral("sEfektLista1"));
  layout->addWidget(sEfektLista1);
  // The activated signal comes from the user's choice alone, so filling the list in code applies
  // no effect, while picking the same entry again does.
  connect(sEfektLista1, &QComboBox::activated, this, [this](int Index) {
    TShapeChange change(*this);
    FHost.SelectEffect(Index);
  });
  connect(ToolbarButton(this, layout, "sBitBtn7", QStringLiteral("None"), QStringLiteral("Remove all effects")),
          &QToolButton::clicked, this, [this] { sBitBtn7Click(); });
  QToolButton *shadow = ToolbarButton(this, layout, "sBitBtn2", QStringLiteral("S"), QStringLiteral("Add Shadow"));
  shadow->hide();
  connect(shadow, &QToolButton::clicked, this, [this] { sBitBtn2Click(); });
  connect(ToolbarButton(this, layout, "sBitBtn1", QStringLiteral("X"), QStringLiteral("Close")), &QToolButton::clicked, this,
          [this] { hide(); });
}

TfrmImageSettings::~TfrmImageSettings() = default;

// Null when nothing is focused or the shape is not a crop bitmap; the handlers test for it and
// then do nothing.
TdtpCropBitmap *TfrmImageSettings::FocusedPhoto() const {
  return dynamic_cast<TdtpCropBitmap *>(FHost.Document().GetFocusedShape());
}

// Frame, mask and shadow need just a bitmap shape, so they use this test and not the one for a
// photo.
TdtpBitmapShape *TfrmImageSettings::FocusedPicture() const {
  return dynamic_cast<TdtpBitmapShape *>(FHost.Document().GetFocusedShape());
}

void TfrmImageSettings::sBitBoldClick() {
  TShapeChange change(*this);
  if (TdtpCropBitmap *photo = FocusedPhoto()) photo->EditImage();
}

void TfrmImageSettings::sBitItalClick() {
  TShapeChange change(*this);
  if (TdtpCropBitmap *photo = FocusedPhoto()) RotatePhoto(*photo);
}

void TfrmImageSettings::sBitBtn3Click() {
  TShapeChange change(*this);
  // A checkable button has already switched when clicked arrives, so isChecked gives the new
  // state.
  if (TdtpCropBitmap *photo = FocusedPhoto()) photo->SetMirrored(sBitBtn3->isChecked());
}

void TfrmImageSettings::sBitBtn4Click() {
  TShapeChange change(*this);
  if (TdtpCropBitmap *photo = FocusedPhoto()) photo->SetFlipped(sBitBtn4->isChecked());
}

void TfrmImageSettings::sBitBtn8Click() {
  TShapeChange change(*this);
  TdtpDocument &doc = FHost.Document();
  TdtpCropBitmap *photo = FocusedPhoto();
  TdtpPage *page = doc.GetCurrentPage();
  if (!photo || !page) return;
  photo->SetSelected(true);
  // With a single shape on the page TShapeChange opens nothing, so this group of its own is what
  // joins the three setters below.
  doc.BeginUndo();
  photo->SetDocRect(page->GetDocRect());
  // Set after the rectangle, since that brings its own position along: the photo takes the page's
  // size and then goes to the origin.
  photo->SetBoundingTop(0);
  photo->SetBoundingLeft(0);
  doc.EndUndo();
}

void TfrmImageSettings::sBitBtn5Click() {
  TShapeChange change(*this);
  TdtpBitmapShape *picture = FocusedPicture();
  if (!picture) return;
  auto *frame = dynamic_cast<TdtpFrameEffect *>(EnsureEffectBeforeCmyk(*picture, TdtpFrameEffect::StaticClass()));
  if (!frame) return;
  const QString file = FHost.ChoosePicture(FHost.FramesFolder());
  // The effect is on the shape before the dialog opens, so cancelling skips just the loading; the
  // frame stays and the fill method is still set.
  if (!file.isEmpty()) frame->FramePicture().LoadFromFile(file, 0, 0, 0);
  frame->SetFillMethod(1);
}

void TfrmImageSettings::sBitBtn6Click() {
  TShapeChange change(*this);
  TdtpBitmapShape *picture = FocusedPicture();
  if (!picture) return;
  const QString file = FHost.ChoosePicture(FHost.MasksFolder());
  // Checked before the effect is looked up, so a cancelled dialog or a path that is not a file
  // changes nothing on the shape.
  if (file.isEmpty() || !QFileInfo(file).isFile()) return;
  auto *effect = dynamic_cast<TdtpMaskEffect *>(EnsureEffectBeforeCmyk(*picture, TdtpMaskEffect::StaticClass()));
  if (!effect) return;
  // The picture goes into a bitmap mask at the front: one is put there unless the first is one.
  if (!dynamic_cast<TdtpBitmapMask *>(effect->GetMasks(0))) {
    // Inserting at index 0 keeps the masks of other kinds, which move back by one.
    auto mask = std::make_unique<TdtpBitmapMask>();
    mask->SetEnabled(true);
    effect->InsertMask(0, std::move(mask));
  }
  TdtpDocument &doc = FHost.Document();
  // The cast needs no check, as the step above has made sure that a bitmap mask is at the front.
  auto *mask = static_cast<TdtpBitmapMask *>(effect->GetMasks(0));
  // The divisor lowers the resolution the mask is loaded for: 300 DPI with divisor 2 gives 150. A
  // divisor of 0 or less counts as 1, which rules out a division by zero.
  mask->Image().LoadFromFile(file, doc.PageWidth(), doc.PageHeight(),
                             doc.RenderDPI() / float(std::max(1, FHost.ResampleDivisor())));
}

void TfrmImageSettings::sBitBtn7Click() {
  auto *shape = dynamic_cast<TdtpEffectShape *>(FHost.Document().GetFocusedShape());
  if (!shape) return;
  // Deleting moves the later effects down, so index 0 is the next one each time; three effects
  // take three passes. A trailing CMYK effect goes as well.
  for (int n = shape->EffectCount(); n > 0; --n) shape->DeleteEffect(0);
}

void TfrmImageSettings::sBitBtn2Click() {
  {
    TShapeChange change(*this);
    // The returned effect is not needed: a shadow already on the picture stays as it is, a new one
    // keeps its defaults.
    if (TdtpBitmapShape *picture = FocusedPicture()) EnsureEffectBeforeCmyk(*picture, TdtpShadowEffect::StaticClass());
  }
  // Called outside the inner block, so the change bracket is closed before the panels are
  // refreshed.
  FHost.ShowShapeEditor();
}
