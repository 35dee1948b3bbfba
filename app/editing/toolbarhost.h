#pragma once
// TMainToolbars: the main window's floating text and picture toolbars, created hidden at
// start-up, and what they ask of the main window.

#include "app/editing/floatingtoolbar.h"

#include <functional>
#include <memory>

class TfrmImageSettings;
class TfrmMain;
class TfrmTextSettings;

class TMainToolbars : public TToolbarHost {
public:
  explicit TMainToolbars(TfrmMain &Main);
  ~TMainToolbars() override;

  TfrmTextSettings &TextSettings() { return *FText; }
  TfrmImageSettings &ImageSettings() { return *FImage; }

  TdtpDocument &Document() override;
  QLocale UIFormatSettings() override;
  QString RecentFontsFile() override;
  void ShowEffectTab() override;
  void ShowShapeEditor() override;
  QString ChoosePicture(const QString &Folder) override;
  QString FramesFolder() override;
  QString MasksFolder() override;
  int ResampleDivisor() override;
  void FillEffects(QComboBox *List) override;
  void SelectEffect(int Index) override;
  // The picture toolbar's effect box filled when empty, its first entry shown.
  void PrepareEffects();

  // The Effects menu's fill of a box and the choice of a box's entry (set by the menu's owner;
  // nothing happens while they are unset).
  std::function<void(QComboBox *Box)> OnFillEffects;
  std::function<void(QComboBox &Box)> OnEffectChosen;

private:
  TfrmMain &FMain;
  std::unique_ptr<TfrmTextSettings> FText;
  std::unique_ptr<TfrmImageSettings> FImage;
};
