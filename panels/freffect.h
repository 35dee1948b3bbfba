#pragma once
// The Effect tab's frames. TfrEffectBase: the "Mirrored" and "Flipped" boxes of any shape.
// TfrEffect: the effect stack of an effect shape: the installed effects with their enabled
// ticks, the effect classes to add, add, remove and reorder, the editor of the selected
// effect, and saving the look as a style or text-effect file. Each row of the installed list
// holds its effect; effects of the hidden category have no row.

#include "panels/framebase.h"
#include "panels/propertybinding.h"

#include <memory>

class QCheckBox;
class QListWidget;
class QPushButton;
class QToolButton;
class TdtpEffect;
class TdtpEffectShape;
class TfrInlay;
class TPanelServices;

// The display name of an effect class ("Brightness/Contrast" for TdtpBrightContrEffect);
// an effect's short name for classes the table lacks.
QString EffectDisplayName(const QString &ClassName);

class TfrEffectBase : public TfrBase {
public:
  explicit TfrEffectBase(TPanelServices &Services, QWidget *Parent = nullptr);
  ~TfrEffectBase() override;

  QCheckBox *chbMirrored = nullptr, *chbFlipped = nullptr;

protected:
  void UpdateControls() override;
  TPanelServices &FServices;
  std::unique_ptr<TShapeBinding> FBinding;
};

class TfrEffect : public TfrEffectBase {
public:
  explicit TfrEffect(TPanelServices &Services, QWidget *Parent = nullptr);
  ~TfrEffect() override;

  // Nil without an effect shape or for a bad index.
  TdtpEffect *GetEffects(int Index) const;
  int EffectCount() const;
  // The effect of the selected row; nil without one.
  TdtpEffect *SelectedEffect() const;
  TdtpEffectShape *EffectShape() const { return FEffectShape; }
  TfrInlay *Inlay() const { return FInlay.get(); }

  // The buttons' handlers.
  void btnAddEffectsClick();
  void btnRemovesEffectClick();
  void btnEffectUp2Click() { Move(-1); }
  void btnEffectDn2Click() { Move(1); }
  void stylesClick() { SaveLook(false); }
  void savetext1Click() { SaveLook(true); }

  QListWidget *clbInstalled = nullptr, *lbAvailable = nullptr;
  QToolButton *btnAddEffect = nullptr, *btnRemoveEffect = nullptr, *btnEffectUp = nullptr, *btnEffectDn = nullptr;
  QPushButton *styles = nullptr, *savetext1 = nullptr, *sButton1 = nullptr, *sAdvanced1 = nullptr;
  QWidget *pnlEffect = nullptr;

protected:
  void UpdateControls() override;

private:
  void FillAvailableList();
  void FillInstalledList();
  void SelectEffect(const TdtpEffect *Effect);
  void ShowEffectFrame();
  void Move(int Delta);
  void SaveLook(bool TextEffect);

  TdtpEffectShape *FEffectShape = nullptr;
  int FSelectedIndex = 0;
  bool FReordering = false;
  std::unique_ptr<TfrInlay> FInlay;
  QString FInlayClass;
};
