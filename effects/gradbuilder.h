#pragma once
// The modal dialog "Gradient builder": a bar of opacity stops, a preview over a chessboard,
// a bar of colour stops, the stop controls and a strip of presets from the program folder's
// "gradients".

#include "effects/gradbuildermodel.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QGroupBox;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class TdtpColorStopList;
class TEffectDialogHost;

// One bar of stop markers (8 pixels wide, top 5, left = 3 + bar position). A press on a
// marker selects it and starts a drag, a press beside the markers adds one; a right press
// on a marker asks for its menu.
class TStopBar : public QWidget {
public:
  TStopBar(TGradBuilderModel &Model, TGradBar Bar, QWidget *Parent);

  int Selected() const { return FSelected; }
  void SetSelected(int Index);
  TGradBar Bar() const { return FBar; }
  // The marker under the bar point X, or -1.
  int PointAt(int X) const;

  std::function<void(int Index)> OnSelect;
  std::function<void()> OnChange;
  std::function<void(int Index, QPoint Global)> OnMenu;
  std::function<void(int Index)> OnDoubleClick;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;

private:
  TGradBuilderModel &FModel;
  TGradBar FBar;
  int FSelected = -1;
  bool FDragging = false;
  int FLastX = 0;
};

class TGradBuilder : public QDialog {
public:
  // Host (not owned) gives translations, the program folder and the colour dialog.
  TGradBuilder(TEffectDialogHost *Host, QWidget *Parent = nullptr);

  TGradBuilderModel &Model() { return FModel; }
  // Rebuilds the segments and repaints the preview and both bars.
  void RebuildSegments();
  // Rebuilds the markers from the segments, then shows the selected stop.
  void RebuildPoints();
  // Shows the marker of a bar in the stop controls and selects it (-1: none).
  void ShowColorStop(int Index) { ShowStop(Panel2, Index); }
  void ShowOpacityStop(int Index) { ShowStop(sPanel2, Index); }
  // Fills the preset strip from the program folder's "gradients" (done once when shown).
  void FillPresets();
  // Loads the preset of the strip's item Row into both bars.
  void LoadPreset(int Row);
  // The preview: colours painted by PaintGradientBitmap, alpha by PaintGradientAlpha.
  const TBitmap32 &PreviewBitmap() const { return FPreview; }

  QListWidget *ImageEnMGrad2 = nullptr;
  TStopBar *sPanel2 = nullptr, *Panel2 = nullptr;
  QWidget *ImageEnView1 = nullptr;
  QSpinBox *slcolor1 = nullptr, *slopacity1 = nullptr, *sopacity1 = nullptr;
  QPushButton *scolorsel1 = nullptr, *sBitBtn1 = nullptr, *sBitBtn2 = nullptr;
  QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnSave = nullptr;
  QMenu *pmGradientMenu = nullptr;
  QAction *mniChangeColor = nullptr, *mniDelete = nullptr;

protected:
  void showEvent(QShowEvent *Event) override;

private:
  void ShowStop(TStopBar *Bar, int Index);
  void PaintPreview();
  void ChangeColor();
  void DeleteSelected(TStopBar *Bar);
  void LocationChanged(TStopBar *Bar, int Location);

  TEffectDialogHost *FHost;
  TGradBuilderModel FModel;
  TBitmap32 FPreview;
  QStringList FPresetFiles;
  bool FPresetsFilled = false;
  // Off while the stop controls are filled by the dialog itself.
  bool FHandlersActive = true;
};

// Edits the stops in the gradient builder: fills the bars from Colors and Alphas, and on OK
// replaces both lists by the edited stops and returns true. Cancel leaves them.
bool EditGradientStops(TdtpColorStopList &Colors, TdtpColorStopList &Alphas, TEffectDialogHost *Host,
                       QWidget *Parent = nullptr);
