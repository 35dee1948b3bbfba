#pragma once
// TfrmImageSettings: the floating picture toolbar: crop, a quarter turn, mirror, flip, fit to
// page, a picture frame, a picture mask, the effect list, removing every effect, and the hidden
// "Add Shadow". Each click changes the focused picture shape in one undo step; a shape of
// another kind is left alone.

#include "app/editing/floatingtoolbar.h"

class QComboBox;
class QToolButton;
class TdtpBitmapShape;
class TdtpCropBitmap;

class TfrmImageSettings : public TFloatingToolbarForm {
public:
  explicit TfrmImageSettings(TToolbarHost &Host, QWidget *Parent = nullptr);
  ~TfrmImageSettings() override;

  QComboBox *EffectList() const { return sEfektLista1; }
  QToolButton *MirroredButton() const { return sBitBtn3; }
  QToolButton *FlippedButton() const { return sBitBtn4; }

  void sBitBoldClick();  // Crop
  void sBitItalClick();  // Rotate: a quarter turn clockwise
  void sBitBtn3Click();  // Mirrored
  void sBitBtn4Click();  // Flipped
  void sBitBtn8Click();  // Fit to Page
  void sBitBtn5Click();  // Add Frame
  void sBitBtn6Click();  // Add Mask
  void sBitBtn7Click();  // Remove all effects
  void sBitBtn2Click();  // Add Shadow

private:
  QComboBox *sEfektLista1;
  QToolButton *sBitBtn3, *sBitBtn4;

  TdtpCropBitmap *FocusedPhoto() const;
  TdtpBitmapShape *FocusedPicture() const;
};

// Turns a photo's picture a quarter clockwise under its resource's lock: ImageRotate grows by
// 90 (mod 360), pixels held in the project turn with it, and the crop becomes the largest
// centred one of the shape's proportions.
void RotatePhoto(TdtpCropBitmap &Photo);
