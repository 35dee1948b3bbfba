#pragma once
// The crop dialog ("Select Crop Area"): the picture with a rubber band of the crop rectangle
// that keeps its proportions and may reach CropMargin pixels beyond the picture, the areas
// outside it darkened, the shape's masks and frame shown inside it.

#include "engine/shapes/effect.h"
#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <QDialog>

class QPushButton;
class TImgView32;
class TdtpCropBitmap;

// The band's new rectangle after a move or resize from Old: the proportions of Old are kept
// and the band stays within Margin pixels of the picture.
TFloatRect ConstrainCropRect(const TFloatRect &Old, const TFloatRect &New, int PictureWidth, int PictureHeight,
                             int Margin);
// The band rounded and limited to Margin pixels beyond the picture.
TRect GetCropRect(const TFloatRect &Band, int PictureWidth, int PictureHeight, int Margin);
// Darkens Buffer outside Rect to half; inside it, with a mask effect, blends over white by
// the masks (masked-out parts fade), then blends Frame (when not nil and not empty)
// stretched over Rect.
void PaintCropOverlay(TBitmap32 &Buffer, const TRect &Rect, TdtpMaskEffectBase *Mask, const TBitmap32 *Frame);

class TfrmCropBitmap : public QDialog {
public:
  explicit TfrmCropBitmap(QWidget *Parent = nullptr);
  ~TfrmCropBitmap() override;

  // Shows a copy of Picture with the band at Rect (picture pixels), scaled to 0.7 of the
  // size that fits the view.
  void Setup(const TBitmap32 &Picture, const TRect &Rect);
  int CropMargin = 0;
  // Not owned; nil for none. The frame picture is copied.
  TdtpMaskEffectBase *MaskEffect = nullptr;
  void SetFramePicture(const TBitmap32 *Frame);
  // The band rounded and limited to the margin.
  TRect GetCropRect() const;

  TImgView32 *View() const { return FView; }
  QPushButton *OkButton() const { return FOk; }
  // "Replace Image", hidden until the caller shows it.
  QPushButton *ReplaceButton() const { return FReplace; }
  // The shape "Replace Image" acts on (the document's focused crop bitmap); not owned.
  TdtpCropBitmap *Shape = nullptr;

private:
  void ReplaceImageClick();

  TImgView32 *FView = nullptr;
  QPushButton *FOk = nullptr;
  QPushButton *FReplace = nullptr;
  TBitmap32 FFrame;
};
