// The crop dialog and the crop bitmap's picture editing (EditImage, BeginEdit).

#include "engine/photos/cropdialog.h"

#include "engine/photos/cropbitmap.h"
#include "engine/photos/cropservices.h"
#include "engine/pictures/resourcethread.h"
#include "engine/pixels/bitmapops.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapedocument.h"
#include "platform/gfx/resample.h"
#include "platform/ui/imgview32.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr TColor32 Black(0xFF000000u), White(0xFFFFFFFFu);

TColor32 WithAlpha(TColor32 C, int Alpha) { return TColor32((C.ARGB & 0x00FFFFFFu) | (uint32_t(Alpha) << 24)); }

// Every pixel of R (clipped to the buffer) blended at alpha 128 over black.
void DarkenRect(TBitmap32 &Buffer, TRect R) {
  R = TRect{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, Buffer.Width()),
            std::min(R.Bottom, Buffer.Height())};
  for (int y = R.Top; y < R.Bottom; ++y) {
    TColor32 *row = Buffer.ScanLine(y);
    for (int x = R.Left; x < R.Right; ++x)
      row[x] = BlendPixel(WithAlpha(row[x], 128), Black, 255);
  }
}

// The folder the picture-open dialog starts in for a shape of that name; empty for the
// dialog's own default. LastPhoto: a "Photo" starts where the last photo came from.
QString StartFolder(const QString &Name, bool LastPhoto) {
  TdtpCropServices &s = CropServices();
  if (Name == QLatin1String("Photo")) {
    const QString last = LastPhoto ? s.LastPhotoFolder() : QString();
    return last.isEmpty() ? s.PhotoFolder() : last;
  }
  if (Name == QLatin1String("Clipart")) return s.ClipartFolder();
  if (Name == QLatin1String("Frame")) return s.FramesFolder();
  if (Name == QLatin1String("BackGr")) return s.BackgroundsFolder();
  return QString();
}

// Asks for a picture and loads it into Shape; false when cancelled.
bool ChooseAndLoad(TdtpCropBitmap &Shape, bool LastPhoto) {
  std::unique_ptr<TdtpPictureOpenDialog> dialog = CropServices().CreatePictureOpenDialog();
  if (!dialog) return false;
  dialog->SetInitialDir(StartFolder(Shape.GetName(), LastPhoto));
  if (!dialog->Execute()) return false;
  const QString file = dialog->GetFileName();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Qt stacks override cursors, so the one set above needs exactly one restore on either way out.
  // Without the restore in the handler, a throwing load would leave the wait cursor on the whole
  // application.
  try {
    // The result is not looked at: ChooseAndLoad returning true means that a file was confirmed,
    // not that it gave a picture, which is why EditImage tests PictureSize again.
    Shape.LoadPictureFile(file);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  if (Shape.GetName() == QLatin1String("Photo")) CropServices().SetLastPhotoFolder(QFileInfo(file).absolutePath() + u'/');
  return true;
}

// The shape's first effect of that class; nil for none.
template <class T> T *FirstEffect(TdtpCropBitmap &Shape) {
  for (int i = 0; i < Shape.EffectCount(); ++i)
    if (auto *e = dynamic_cast<T *>(Shape.GetEffects(i))) return e;
  return nullptr;
}

// Hands the shape's picture, crop, margin, mask and frame to the dialog.
void SetupDialog(TfrmCropBitmap &Dialog, TdtpCropBitmap &Shape) {
  {
    TdtpBitmapAccess picture(*Shape.Image());
    Dialog.CropMargin = Shape.GetCropMargin();
    Dialog.Setup(picture ? *picture.Bitmap() : TBitmap32(), Shape.CropRect());
  }
  Dialog.MaskEffect = FirstEffect<TdtpMaskEffectBase>(Shape);
  // Cleared first because the dialog is filled again after a replacement, and a shape without a
  // frame preview must not keep showing an earlier frame.
  Dialog.SetFramePicture(nullptr);
  if (auto *frame = FirstEffect<TdtpFrameEffectBase>(Shape))
    if (TdtpBitmapResource *preview = frame->FramePreview()) {
      TdtpBitmapAccess picture(*preview);
      Dialog.SetFramePicture(picture.Bitmap());
    }
}

} // namespace

TFloatRect ConstrainCropRect(const TFloatRect &Old, const TFloatRect &New, int PictureWidth, int PictureHeight,
                             int Margin) {
  const double ow = Old.Width(), oh = Old.Height(), nw = New.Width(), nh = New.Height();
  double w = nw, h = nh;
  if ((ow != nw || oh != nh) && ow > 0 && oh > 0) {
    // A resize becomes one factor for both sides: the smaller ratio when neither side grew, else
    // the larger. From 100 x 50, a drag to 120 x 50 gives max(1.2, 1.0) = 1.2 and so 120 x 60; a
    // drag to 80 x 50 gives min(0.8, 1.0) = 0.8 and so 80 x 40.
    double r = ow >= nw && oh >= nh ? std::min(nw / ow, nh / oh) : std::max(nw / ow, nh / oh);
    // Caps the factor so that the band fits the picture plus a margin on both sides: with a
    // picture of 110 x 110 and no margin, the 1.2 above becomes 1.1 and the band 110 x 55.
    r = std::min({r, (PictureWidth + 2.0 * Margin) / ow, (PictureHeight + 2.0 * Margin) / oh});
    w = ow * r;
    h = oh * r;
  }
  double left = std::max<double>(New.Left, -Margin), top = std::max<double>(New.Top, -Margin);
  // The far limit comes second and subtracts the final size, so a band pushed past the right or
  // bottom edge slides back instead of shrinking.
  left = std::min(left, PictureWidth + Margin - w);
  top = std::min(top, PictureHeight + Margin - h);
  return TFloatRect{float(left), float(top), float(left + w), float(top + h)};
}

TRect GetCropRect(const TFloatRect &Band, int PictureWidth, int PictureHeight, int Margin) {
  // In the default mode nearbyint rounds halves to the even neighbour, 2.5 to 2 and 3.5 to 4. The
  // limits come after the rounding: with a width of 800 and a margin of 20, a right edge of 821.2
  // becomes 821, then 820.
  auto round = [](float v) { return int(std::nearbyint(v)); };
  return TRect{std::max(round(Band.Left), -Margin), std::max(round(Band.Top), -Margin),
               std::min(round(Band.Right), PictureWidth + Margin), std::min(round(Band.Bottom), PictureHeight + Margin)};
}

void PaintCropOverlay(TBitmap32 &Buffer, const TRect &Rect, TdtpMaskEffectBase *Mask, const TBitmap32 *Frame) {
  const TRect r{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Buffer.Width()),
                std::min(Rect.Bottom, Buffer.Height())};
  // With no part of the crop in view, the whole buffer goes dark and mask and frame are skipped.
  if (r.Right <= r.Left || r.Bottom <= r.Top) {
    DarkenRect(Buffer, Buffer.BoundsRect());
    return;
  }
  // The top and bottom strips take the full width and the side strips only the rows between them,
  // so no pixel is darkened twice.
  DarkenRect(Buffer, TRect{0, 0, Buffer.Width(), r.Top});
  DarkenRect(Buffer, TRect{0, r.Top, r.Left, r.Bottom});
  DarkenRect(Buffer, TRect{r.Right, r.Top, Buffer.Width(), r.Bottom});
  DarkenRect(Buffer, TRect{0, r.Bottom, Buffer.Width(), Buffer.Height()});
  if (Mask) {
    const int w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
    // The map covers the whole crop rather than its visible part, so the masks keep their place
    // when the view clips the band; it is therefore read relative to the unclipped Rect.
    TByteMap map(w, h);
    map.Clear(255);
    Mask->ApplyMasks(map, TRect{0, 0, w, h});
    for (int y = r.Top; y < r.Bottom; ++y) {
      TColor32 *row = Buffer.ScanLine(y);
      const uint8_t *m = map.ScanLine(y - Rect.Top);
      // Mask values 0 to 255 become alphas 127 to 254: 0 fades the picture to about half over
      // white, 128 gives 63 + 127 = 190, and 255 leaves it nearly unchanged.
      for (int x = r.Left; x < r.Right; ++x)
        row[x] = BlendPixel(WithAlpha(row[x], m[x - Rect.Left] * 127 / 255 + 127), White, 255);
    }
  }
  if (Frame && !Frame->Empty())
    StretchTransfer(Buffer, Rect, Buffer.BoundsRect(), *Frame, Frame->BoundsRect(), TResamplerKind::rkLinear,
                    TDrawMode::dmBlend, TCombineMode::cmBlend, 255);
}

// ---------------------------------------------------------------------------------------
// TfrmCropBitmap

TfrmCropBitmap::TfrmCropBitmap(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Select Crop Area"));
  setFixedSize(664, 477);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FView = new TImgView32(this);
  layout->addWidget(FView, 1);
  auto *panel = new QHBoxLayout();
  panel->setContentsMargins(8, 8, 8, 8);
  FReplace = new QPushButton(QStringLiteral("Replace Image"), this);
  FReplace->setVisible(false);
  FOk = new QPushButton(QStringLiteral("OK"), this);
  FOk->setDefault(true);
  panel->addWidget(FReplace);
  panel->addStretch(1);
  panel->addWidget(FOk);
  layout->addLayout(panel);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FReplace, &QPushButton::clicked, this, [this] { ReplaceImageClick(); });
  FView->OnResizing = [this](const TFloatRect &Old, TFloatRect &New) {
    New = ConstrainCropRect(Old, New, FView->Bitmap().Width(), FView->Bitmap().Height(), CropMargin);
  };
  FView->OnPaintBand = [this](TBitmap32 &Buffer, const TRect &Band) {
    PaintCropOverlay(Buffer, Band, MaskEffect, FFrame.Empty() ? nullptr : &FFrame);
  };
  // The layout gives the view its size before the first Setup.
  layout->activate();
}

TfrmCropBitmap::~TfrmCropBitmap() = default;

void TfrmCropBitmap::Setup(const TBitmap32 &Picture, const TRect &Rect) {
  FView->SetBitmap(Picture);
  if (!Picture.Empty()) {
    // A 1000 x 500 picture in a 600 x 400 view fits at min(0.6, 0.8) = 0.6 and shows at 0.42,
    // which leaves room around it for a crop that reaches into the margin.
    const double fit = std::min(double(FView->width()) / Picture.Width(), double(FView->height()) / Picture.Height());
    FView->SetScale(fit * 0.7);
  }
  FView->SetBandRect(TFloatRect{float(Rect.Left), float(Rect.Top), float(Rect.Right), float(Rect.Bottom)});
}

void TfrmCropBitmap::SetFramePicture(const TBitmap32 *Frame) {
  if (Frame) FFrame = *Frame;
  else FFrame.Delete();
  FView->update();
}

TRect TfrmCropBitmap::GetCropRect() const {
  // The leading :: reaches the free function, which this method's name would otherwise hide.
  return ::GetCropRect(FView->BandRect(), FView->Bitmap().Width(), FView->Bitmap().Height(), CropMargin);
}

void TfrmCropBitmap::ReplaceImageClick() {
  if (!Shape) return;
  // Here the choice starts in the fixed photo folder, not in the last one used.
  if (!ChooseAndLoad(*Shape, false)) return;
  SetupDialog(*this, *Shape);
  // The new crop is written to the shape at once; closing the dialog without OK takes back neither
  // it nor the new picture.
  Shape->SetCropRect(GetCropRect());
}

// ---------------------------------------------------------------------------------------
// TdtpCropBitmap editing

void TdtpCropBitmap::EditImage() {
  if (PictureSize().isEmpty() && !ChooseAndLoad(*this, true)) return;
  if (PictureSize().isEmpty()) return;
  // A right edge of 0 is taken as a crop not set yet, as in the initial (0, 0, 0, 0).
  if (CropRect().Right == 0) SetCropRect(GetCenteredCropRect());
  TfrmCropBitmap dialog(QApplication::activeWindow());
  TdtpCropServices &services = CropServices();
  dialog.OkButton()->setText(services.Translate(QStringLiteral("dlgok")));
  dialog.setWindowTitle(services.Translate(QStringLiteral("strselcrop")));
  dialog.ReplaceButton()->setText(services.LoadFromFileCaption());
  dialog.ReplaceButton()->setVisible(true);
  dialog.Shape = this;
  SetupDialog(dialog, *this);
  if (dialog.exec() != QDialog::Accepted) return;
  SetCropRect(dialog.GetCropRect());
  SetDraftRender(false);
  // SetCropRect does nothing for an equal rectangle, so after OK with an unmoved band it is this
  // call that drops the caches.
  InvalidateCaches();
}

void TdtpCropBitmap::BeginEdit() {
  if (OnEdit) {
    TdtpSnapBitmap::BeginEdit();
    return;
  }
  EditImage();
  if (TdtpEditDocument *d = Document() ? Document()->EditDocument() : nullptr) {
    d->EndShapeEdit(false);
    // The modal dialogs took the button release: no drag may go on afterwards.
    d->ResetMouseState();
  }
}
