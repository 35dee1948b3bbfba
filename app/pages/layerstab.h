#pragma once
// TMainLayers: the Layers tab of the main window. It fills the TLayers rows from the shapes
// of the current page (icon and caption by kind, the four marks from the shape), maps the
// rows' selection and toggles back to the shapes by index, and holds the tool bar of the
// stacking commands and the "Check All" / "Uncheck All" drop-downs of the move-locks and
// locks. Rows out of step with the page are rebuilt before any of them touches a shape.

#include <QObject>
#include <QString>

class QMenu;
class TdtpDocument;
class TdtpShape;
class TfrmMain;
class TLayerComponent;
class TLayers;

class TMainLayers : public QObject {
public:
  explicit TMainLayers(TfrmMain &Main);
  ~TMainLayers() override;

  TLayers &Panel() { return *FLayers; }
  // The rows again from the current page (the Layers tab became active, a command changed the
  // shapes). Raises "layer create error !!!" when a row cannot be made.
  void Fill();
  // Every row's marks from its shape; a full fill when the counts differ.
  void RefreshRows();
  // A fill when the row count differs from the page's shape count.
  void RebuildIfOutOfStep();
  // The caption of shape Index as its row shows it (before shortening).
  QString CaptionOf(TdtpShape &Shape, int Index);

  void LayersSelectionChanged();
  void LayerLockChanged();
  void LayerVisibleChanged();
  void LayerMoveLockChanged();
  // The drop-downs: every shape's move permissions or lock, and every row's mark.
  void SetAllMoveLocks(bool Locked);
  void SetAllLocks(bool Locked);

private:
  // False (after a fill) when the rows are out of step with the page.
  bool InStep();
  void SetRowMarks(TLayerComponent &Row, TdtpShape &Shape);
  void CreateToolBar();

  TfrmMain &FMain;
  TdtpDocument &FDocument;
  TLayers *FLayers = nullptr; // owned by the Layers tab
  bool FFilling = false;
};
