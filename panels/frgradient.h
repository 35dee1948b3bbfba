#pragma once
// The gradient and texture editors: the channel the effect replaces, the effects' own
// values as binding rows, and a thumbnail browser of the program folder's prepared
// material ("gradients" presets, "textures" pictures by group) on the skin's background. A
// preset or a texture loads on the user's choice only, never on a refill. The gradient
// editor's direction and fill-method lists show each item as the effect would draw it.

#include "panels/frinlay.h"

#include <QImage>

#include <map>

class QComboBox;
class QPushButton;
class TdtpGradientEffect;
class TThumbnailView;

class TfrGradientInlay : public TfrInlay {
public:
  explicit TfrGradientInlay(TPanelServices &Services, QWidget *Parent = nullptr);

  // Loads the preset behind a thumbnail as one undo step, refreshing the editor once.
  void LoadPresetThumbnail(const QString &ThumbnailFile);
  // Saves the effect as "<base>.vsg" with its preview "<base>.jpg", then refills the view.
  void SavePreset(const QString &Chosen);
  // How often the controls were filled (one per refresh).
  int RefillCount() const { return FRefills; }
  // The picture of an item of cbbDirection or cbbFillMethod: the effect with that item's
  // value on a square, 100 x 100 pixels and a border; cached by the effect's values and the item. Null
  // without a gradient effect.
  QImage ItemPreview(const QComboBox *Combo, int Item);
  // Previews rendered so far.
  int PreviewRenders() const { return FPreviewRenders; }

  TThumbnailView *ImageEnMGrad2 = nullptr;
  QComboBox *cbbPreset = nullptr, *cbbDirection = nullptr, *cbbFillMethod = nullptr, *cbbSource = nullptr;
  QPushButton *sBitBtn1 = nullptr, *sBitBtn2 = nullptr;

protected:
  void UpdateControls() override;

private:
  bool FRefreshEnabled = true;
  int FRefills = 0;
  int FPreviewRenders = 0;
  std::map<QString, QImage> FPreviews;
};

class TfrTextureInlay : public TfrInlay {
public:
  explicit TfrTextureInlay(TPanelServices &Services, QWidget *Parent = nullptr);

  // The texture resource loads the file when it exists.
  void LoadTexture(const QString &File);

  QComboBox *sComboBox1 = nullptr, *cbbSource = nullptr;
  TThumbnailView *ImageEnMTexture2 = nullptr;
  QPushButton *btnChange = nullptr, *sBitBtn1 = nullptr;

protected:
  void UpdateControls() override;
};
