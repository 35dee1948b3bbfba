#pragma once
// TMainLayout: the main window's size rules beside the editing layout (TMainEditing::FormResize):
// the insert-button column Panel5, the print-preview tool button ToolButton21 and its separator
// ToolButton36 shown only in a narrow window, and the browser panel's size, all applied on every
// resize of the window; it also gives the insert commands their pictures.

#include <QObject>

class QAction;
class QToolButton;
class TfrmMain;
class TInsertColumn;

// ToolButton21 and ToolButton36 show exactly in a window at most this wide.
inline constexpr int NarrowWindowWidth = 825;

class TMainLayout : public QObject {
public:
  // Made once the window's parts exist: it places Panel5 between the edit panel and the
  // document and adds the two tool bar entries.
  explicit TMainLayout(TfrmMain &Main);
  ~TMainLayout() override;

  TInsertColumn &InsertColumn() const { return *FColumn; }
  QToolButton *PreviewButton() const { return ToolButton21; }
  QAction *PreviewSeparator() const { return ToolButton36; }
  void FormResize();

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  TfrmMain &FMain;
  // Owned by their Qt parents.
  TInsertColumn *FColumn = nullptr;
  QToolButton *ToolButton21 = nullptr;
  QAction *FPreviewEntry = nullptr; // the tool bar's entry holding ToolButton21
  QAction *ToolButton36 = nullptr;
};
