#pragma once
// TLayers: the Layers tab's list of rows, one per shape of a page, that knows nothing of
// shapes. A header strip shows the pictures of the three columns; a scroll area holds the
// rows (TLayerComponent, 48 pixels high: icon, caption and the visible, move-lock and lock
// toggles). Clicking rows selects them, Shift adds or, on a selected row, removes one; the
// selection list keeps the order of selecting and OnSelectionChanged follows every change.

#include <QFrame>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class TLayers;

// The picture of a layer resource by name ("BBEYE", "BBDELETE", "BBLOCK", "BBRECT",
// "BBWHITEDOT", "BBBLACKDOT", "CALENDAR", "IMAGETEXT").
QPixmap LayerPicture(const QString &Name);
// Text shortened to fit Width: whole when it fits, else the longest prefix followed by "..."
// narrower than Width, else the first character and "...".
QString ShortenCaption(const QString &Text, const QFontMetrics &Metrics, int Width);

class TLayerComponent : public QFrame {
public:
  explicit TLayerComponent(TLayers *Owner);

  void SetCaption(const QString &Text);
  QString Caption() const { return FCaption; }
  // The text the label shows (shortened).
  QString ShownCaption() const;
  void SetIcon(const QPixmap &Icon);
  void SetLayerVisible(bool Value);
  void SetLayerLocked(bool Value);
  void SetLayerMoveLocked(bool Value);
  void SetLayerSelected(bool Value);
  bool LayerVisible() const { return FVisible; }
  bool LayerLocked() const { return FLocked; }
  bool LayerMoveLocked() const { return FMoveLocked; }
  bool LayerSelected() const { return FSelected; }

  // A toggle as a click flips it: the flag, its picture, then its event.
  void ClickVisible();
  void ClickLock();
  void ClickMoveLock();

  // Fired after the row toggled its own flag.
  std::function<void(TLayerComponent *Row)> OnLockChanged, OnVisibleChanged, OnMoveLockChanged;

  QLabel *Icon = nullptr;
  QLabel *CaptionLabel = nullptr;
  QLabel *VisibleDot = nullptr;
  QLabel *OutlineRect = nullptr;
  QLabel *LockDot = nullptr;

protected:
  void mousePressEvent(QMouseEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void ReloadPictures();
  void UpdateLook();
  void ShortenLabel();

  TLayers *FOwner;
  QString FCaption;
  bool FVisible = true, FLocked = false, FMoveLocked = false, FSelected = false;
};

// The rows the main window creates.
class TLayerNode : public TLayerComponent {
public:
  using TLayerComponent::TLayerComponent;
};

class TLayers : public QFrame {
public:
  explicit TLayers(QWidget *Parent = nullptr);
  ~TLayers() override;

  // Nil outside the range.
  TLayerComponent *GetLayerComponent(int Index) const;
  // Replaces (and frees) the row at Index.
  void SetLayerComponent(int Index, std::unique_ptr<TLayerComponent> Row);
  int LayerCount() const { return int(FRows.size()); }
  void InsertLayer(int Index, std::unique_ptr<TLayerComponent> Row);
  // Frees every row and empties the selection list.
  void ClearLayers();
  void SelectLayer(int Index, bool Additive);
  void DeselectLayer(int Index);
  // The i-th selected row in the order of selecting; nil outside the range.
  TLayerComponent *GetSelection(int Index) const;
  int LayerSelectionCount() const { return int(FSelection.size()); }
  // The row last selected or deselected; -1 when no row is selected.
  int CurrentLayerIndex() const { return FSelection.empty() ? -1 : FCurrent; }
  int IndexOfLayer(const TLayerComponent *Row) const;
  // The rows' hover looks after the pointer entered or left one of them.
  void UpdateHover();

  std::function<void()> OnSelectionChanged;

  QWidget *ButtonsPanel = nullptr;
  QScrollArea *ScrollBox = nullptr;

protected:
  void resizeEvent(QResizeEvent *Event) override;

private:
  void SizeButtonsPanel();
  void Changed();

  QWidget *FRowHost = nullptr;
  QVBoxLayout *FRowLayout = nullptr;
  // The rows are owned by Qt (the row host); this list orders them.
  std::vector<TLayerComponent *> FRows;
  std::vector<TLayerComponent *> FSelection;
  int FCurrent = -1;
};
