#pragma once
// The gradient and texture editors: the channel the effect replaces, the effects' own
// values as binding rows, and a thumbnail browser of the program folder's prepared
// material ("gradients" presets, "textures" pictures by group). A preset or a texture loads
// on the user's choice only, never on a refill.

#include "panels/frinlay.h"

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Fills View with the pictures of Folder as 36 x 36 icons (file names as item data).
void FillThumbnails(QListWidget *View, const QString &Folder);

class TfrGradientInlay : public TfrInlay {
public:
  explicit TfrGradientInlay(TPanelServices &Services, QWidget *Parent = nullptr);

  // Loads the preset behind a thumbnail as one undo step, refreshing the editor once.
  void LoadPresetThumbnail(const QString &ThumbnailFile);
  // Saves the effect as "<base>.vsg" with its preview "<base>.jpg", then refills the view.
  void SavePreset(const QString &Chosen);
  // How often the controls were filled (one per refresh).
  int RefillCount() const { return FRefills; }

  QListWidget *ImageEnMGrad2 = nullptr;
  QComboBox *cbbPreset = nullptr, *cbbDirection = nullptr, *cbbFillMethod = nullptr, *cbbSource = nullptr;
  QPushButton *sBitBtn1 = nullptr, *sBitBtn2 = nullptr;

protected:
  void UpdateControls() override;

private:
  bool FRefreshEnabled = true;
  int FRefills = 0;
};

class TfrTextureInlay : public TfrInlay {
public:
  explicit TfrTextureInlay(TPanelServices &Services, QWidget *Parent = nullptr);

  // The texture resource loads the file when it exists.
  void LoadTexture(const QString &File);

  QComboBox *sComboBox1 = nullptr, *cbbSource = nullptr;
  QListWidget *ImageEnMTexture2 = nullptr;
  QPushButton *btnChange = nullptr, *sBitBtn1 = nullptr;

protected:
  void UpdateControls() override;
};
