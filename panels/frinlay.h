#pragma once
// TfrInlay: the base of the effect editors below the effect lists. An inlay edits one effect
// of the focused shape through binding rows; each change is one undo step.

#include "panels/propertybinding.h"

#include <QFrame>

#include <memory>

class QLabel;
class QScrollArea;
class TdtpEffect;
class TPanelServices;

class TfrInlay : public QFrame {
public:
  // The inlay's objectName is its language section.
  explicit TfrInlay(TPanelServices &Services, QWidget *Parent = nullptr);
  ~TfrInlay() override;

  // Binds the effect (not owned; may be nil) and refills; FUpdating is set meanwhile and
  // cleared on every exit.
  void SetEffect(TdtpEffect *Effect);
  TdtpEffect *Effect() const { return FEffect; }
  bool Updating() const { return FUpdating; }
  TEffectBinding &Binding() { return *FBinding; }

  QLabel *pnlEffectName = nullptr, *lbEnabled = nullptr;
  QScrollArea *sPanel1 = nullptr;
  QWidget *Content = nullptr;

protected:
  // The title and the enabled label; derived inlays call it first, then fill their rows.
  virtual void UpdateControls();
  TPanelServices &FServices;
  std::unique_ptr<TEffectBinding> FBinding;

private:
  TdtpEffect *FEffect = nullptr;
  bool FUpdating = false;
  bool FTranslated = false;
};
