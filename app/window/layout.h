#pragma once
// TMainLayout: the main window's size rules beside the editing layout (TMainEditing::FormResize):
// the insert-button column Panel5, the print-preview tool button ToolButton21 and its separator
// ToolButton36 shown only in a narrow window, the browser panel's size and its bottom row, the
// tool bar's buttons by the large or small layout and the page toolbar sToolBar2, all applied on
// every resize of the window; it also gives the insert commands their pictures.

#include <QObject>
#include <QSize>

class QAction;
class QToolBar;
class QToolButton;
class TfrmMain;
class TInsertColumn;

// ToolButton21 and ToolButton36 show exactly in a window at most this wide.
inline constexpr int NarrowWindowWidth = 825;

// The buttons of ToolBar1 in the large and the small layout (TMainEditing::FormResize gives the
// bar its height, 47 or 37); the page toolbar is 47 high with these buttons in both.
QSize ToolBarButtonSize(bool Large);
inline constexpr int PageToolBarHeight = 47;
inline constexpr QSize PageToolBarButtonSize{38, 41};

class TMainLayout : public QObject {
public:
  // Made once the window's parts exist: it places Panel5 between the edit panel and the
  // document and adds the two tool bar entries.
  explicit TMainLayout(TfrmMain &Main);
  ~TMainLayout() override;

  TInsertColumn &InsertColumn() const { return *FColumn; }
  QToolBar *PageToolBar() const { return sToolBar2; }
  QToolButton *PreviewButton() const { return ToolButton21; }
  QAction *PreviewSeparator() const { return ToolButton36; }
  void FormResize();
  // The tool bars' buttons sized again: by the layout, and wide enough for their captions (a
  // language change gives them other texts).
  void SizeToolBars();

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  // sToolBar2 on the Page tab above the page list: the page tool button (add, with add copy
  // and add with the selected shapes in its drop-down), insert, delete, previous and next.
  void CreatePageToolBar();

  TfrmMain &FMain;
  // Owned by their Qt parents.
  TInsertColumn *FColumn = nullptr;
  QToolButton *ToolButton21 = nullptr;
  bool FFitPending = false;
  QAction *FPreviewEntry = nullptr; // the tool bar's entry holding ToolButton21
  QAction *ToolButton36 = nullptr;
  QToolBar *sToolBar2 = nullptr;
};
