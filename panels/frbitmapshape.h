#pragma once
// TfrBitmapShape: the panel of picture shapes. On top of the shape panel: load another
// picture (decoded into a temporary first, so a file that cannot be read keeps the picture),
// mirror, flip and aspect, a quarter turn of a photo, the crop dialog, a colour keyed out
// (transparency effect) and the colour-adjust operations (picture operation effect) of the
// focused shape, the retouch window, and a preview of the picture.

#include "panels/frshape.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QPushButton;
class QToolButton;
class TdtpBitmapShape;
class TsColorPanel;
enum class TRetouchStartTool : uint8_t;

class TfrBitmapShape : public TfrShape {
public:
  explicit TfrBitmapShape(TPanelServices &Services, QWidget *Parent = nullptr);

  // "100%" from 251 on, else the share of 250 rounded, "0%" at 0 and below.
  static QString ToleranceText(int Position);

  void btnChangeClick();
  void srotate1Click();
  void stnij1Click();
  void sTrans1Click() { StoreTransparency(); }
  void sEfect1Click() { StoreColorAdjust(); }
  void sBitBtn2Click();
  void RetouchClick(TRetouchStartTool Tool);

  // The index the transparency effect has or gets in the focused shape's effects.
  int TransparencyIndex() const { return FTransparencyIndex; }
  // The operation lines and dialog settings the next colour-adjust store writes.
  const QString &Operations() const { return FOperations; }

  QPushButton *sBitBtn1 = nullptr, *sBitBtn2 = nullptr;
  QCheckBox *chbMirrored = nullptr, *chbFlipped = nullptr, *chbPreserveAspect = nullptr;
  QPushButton *srotate1 = nullptr, *stnij1 = nullptr;
  QCheckBox *sTrans1 = nullptr, *sEfect1 = nullptr;
  TsColorPanel *sColorPanel1 = nullptr;
  QSlider *sTrackBar1 = nullptr;
  QLabel *stol = nullptr;
  QToolButton *tbtn_1 = nullptr, *tbtn_2 = nullptr, *tbtn_3 = nullptr, *tbtn_4 = nullptr, *tbtn_5 = nullptr;
  QWidget *sGroupBox8 = nullptr;
  // The preview of the focused shape's picture, scaled into the panel.
  QLabel *ImageEnView2 = nullptr;

protected:
  void UpdateControls() override;

private:
  // The focused shape when it is a picture shape.
  TdtpBitmapShape *FocusedPicture() const;
  void StoreTransparency(bool Merge = false);
  void StoreColorAdjust();
  void ShowPreview(TdtpBitmapShape &Shape);

  int FTransparencyIndex = 0;
  QString FOperations;
  QByteArray FParams;
  // The picture file the preview was made from; empty for none.
  QString FPreviewFile;
  bool FPreviewShown = false;
  // The first move of a tolerance drag opens its undo step; the others fold into it.
  bool FToleranceDragMoved = false;
};
