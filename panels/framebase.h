#pragma once
// TfrBase: the base of every property panel. It edits the selected shapes of the bound
// document's current page, the focused one first, and brackets each change as one undo step.

#include "panels/propertybinding.h"

#include <QFrame>

#include <vector>

class QLabel;
class QScrollArea;
class QWidget;
class TdtpDocument;
class TdtpShape;

class TfrBase : public QFrame {
public:
  // Text of slabefekt1 while no effect is pending.
  static constexpr int NoPendingEffect = 1000;

  explicit TfrBase(QWidget *Parent = nullptr);
  ~TfrBase() override;

  // Binds the panel and refills it; FUpdating is set during UpdateControls and cleared
  // again even when it raises. The document's change, selection and focus events that the
  // refill causes fire after it, once FUpdating is clear. Document may be nil.
  void SetDocument(TdtpDocument *Document);
  TdtpDocument *Document() const { return FDocument; }
  int ShapeCount() const { return int(FShapes.size()); }
  // Nil outside 0 .. ShapeCount - 1.
  TdtpShape *GetShapes(int Index) const;
  bool Updating() const { return FUpdating; }

  // Open and close one undo step; nothing while updating, without shapes or document.
  void BeginChange();
  void EndChange();

  // Index of the effect the Effect-tab frame is to select; taken once, then none.
  void SetPendingEffectIndex(int Index);
  int TakePendingEffectIndex();

  QWidget *pnlTitle = nullptr;
  QLabel *lblTitle = nullptr;
  QScrollArea *sPanel1 = nullptr;
  // Holds every control of the derived panels; the content of sPanel1.
  QWidget *Content = nullptr;
  QLabel *slabefekt1 = nullptr;

protected:
  // Fills the controls from the edited shapes; called only by SetDocument.
  virtual void UpdateControls() {}
  // The binding context of a shape panel: the edited shapes, the updating flag, the undo
  // bracket and draft rendering of the edited shapes.
  TShapeBinding::TContext BindingContext();

private:
  bool CanChange() const;

  TdtpDocument *FDocument = nullptr;
  std::vector<TdtpShape *> FShapes;
  bool FUpdating = false;
  bool FFitted = false; // the column rules applied

  friend class TChangeScope;
};

// One undo step of a panel: BeginChange on entry, EndChange on every exit. A scope that
// opened nothing closes nothing, so the document's counters stay balanced.
class TChangeScope {
public:
  explicit TChangeScope(TfrBase &Panel);
  ~TChangeScope() noexcept(false);
  TChangeScope(const TChangeScope &) = delete;
  TChangeScope &operator=(const TChangeScope &) = delete;

private:
  TdtpDocument *FDocument = nullptr; // the document opened on, nil when nothing was opened
  int FExceptions;
};
