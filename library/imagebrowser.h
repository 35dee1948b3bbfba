#pragma once
// TImageBrowser: the picture browser of the main window's host Panel3: the tabs of picture
// kinds with their root and last folders, the folder tree, the thumbnail grid filled through
// the scan worker, the keyword search, the clear button, the root-folder change with its
// per-tab list of folders, the full-window browser with its large preview and keyword
// editor, and the layout states 47, 48, 81 and 82, which the shell applies to its window.

#include "library/thumbnailgrid.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>

class QFileSystemModel;
class QModelIndex;
class TRootFolderFilter;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTimer;
class QTreeView;
class TImageScanner;

// What the browser asks of the shell.
class TBrowserHost {
public:
  virtual ~TBrowserHost() = default;
  // The drop of a thumbnail at (0, 0) after a double-click (DropTargetIndex 1000).
  virtual void DropThumbnail(int Index, const QString &Path) = 0;
  // The folder dialog: Title, the tab's last-used folders and the current root; empty when
  // cancelled.
  virtual QString ChooseFolder(const QString &Title, const QString &TabCaption, const QStringList &Recent,
                               const QString &Current) = 0;
  // The full-screen slideshow of one picture (Ctrl+Alt+key in the grid).
  virtual void ShowSlideShow(const QString &Path) = 0;
  // How often each picture file is used by the document's shapes (masks of the mask
  // effects on the Masks tab), by exact path.
  virtual QHash<QString, int> ThumbnailUsage(bool MasksTab) = 0;
  // The layout state changed (47, 48, 81, 82); the window rearranges itself.
  virtual void LayoutChanged(int State) = 0;
  // A message for the user (a keyword save that failed).
  virtual void ShowMessage(const QString &Text) = 0;
};

// Tabs of the browser, in page order.
enum TBrowserTab : uint8_t { btPhotos, btFrames, btBackgrounds, btMasks, btCliparts, btTextFx };
inline constexpr int BrowserTabCount = 6;
// The component name of each tab's sheet, which names its folder list file.
QString TabSheetName(int Tab);

// The per-tab folder list after choosing Folder: walking from the last line to the first,
// lines whose folder no longer exists and lines beyond the 21st are dropped; a folder not yet
// listed is inserted as line 2. Folders are compared with and without a trailing "/".
QStringList UpdateFolderList(QStringList List, const QString &Folder);
inline constexpr int FolderListMax = 21;
inline constexpr int ScanGaugeLeft = 368;

class TImageBrowser : public QWidget {
public:
  // ProgramFolder holds "frames", "backgrounds", "masks", "cliparts", "textfx"; the folder
  // lists live in DataFolder. Neither scanner nor host is owned.
  TImageBrowser(TImageScanner &Scanner, TBrowserHost &Host, const QString &ProgramFolder, const QString &DataFolder,
                QWidget *Parent = nullptr);
  ~TImageBrowser() override;

  // The "File" settings: root ("sr...") and last ("sp...") folders of the tabs 0 to 4.
  std::array<QString, 5> TabRootFolder;
  std::array<QString, 5> TabLastFolder;
  // The default root of a tab: the pictures folder, or a program folder.
  QString DefaultRoot(int Tab) const;

  int ActiveTab() const;
  void SetActiveTab(int Tab);
  // The caption the tab shows, in the interface's language once the window translated it.
  QString TabCaption(int Tab) const;
  // sPageControl1Change: roots checked, the tree rooted at the tab's root, its last folder
  // selected and shown.
  void TabChange();
  // BrowseSelectedFolder: the grid filled from the folder (a missing folder leaves it as it is).
  void BrowseFolder(const QString &Folder);
  QString SelectedFolder() const { return FFolder; }
  // The folder at the top of the tree, with a trailing "/".
  QString TreeRoot() const { return FRoot; }
  // sSpdel1Click: reloads the folder once nothing runs; stops what runs.
  void ClearButton();
  // Esc in the main window: stops a running scan or search and lets the grid paint again;
  // false when nothing ran.
  bool StopScan();
  // sBitBtn1Click: the search of the current folder and those below it, or of the tab's root.
  void Search(bool AllFolders);
  // sselfolder1Click.
  void ChangeRootFolder();
  void UpdateThumbnailUsageCounts();
  void SetThumbnailSize(int Slider);

  // The bottom row's free placement, in the host panel's coordinates (the browser's own
  // without a host): the scan gauge from ScanGaugeLeft to 10 pixels before "Browser" (at least
  // 1 wide), the folder label from 5 pixels into the thumbnail view, 200 pixels narrower than
  // it. Follows the row, the view and the button by itself.
  void PlaceBarControls();

  // The layout toggle: 47 <-> 48 in the editor, 82 <-> 81 in the full-window browser.
  int LayoutState() const { return FLayout; }
  void ToggleLayout();
  void SetFullWindow(bool On);
  bool FullWindow() const { return FLayout == 81 || FLayout == 82; }

  // The keyword editor of the previewed picture (full-window browser, JPEG and TIFF).
  QStringList EditedKeywords() const;
  void SetEditedKeywords(const QStringList &Keywords);
  bool KeywordEditorShown() const;
  // "Save Changes"; false (after saying so) when the file could not be written.
  bool SaveKeywords();

  TThumbnailGrid &Grid() { return *FGrid; }
  QTreeView &Tree() { return *FTree; }
  QLineEdit &SearchBox() { return *FSearch; }
  // "Browser" (enters the full-window browser) and "Close" (leaves it).
  QPushButton *showbrowser1 = nullptr, *CloseBrowser1 = nullptr;
  // The thumbnail dragged or last selected (-1: none); the shell's drop handler reads it.
  int DraggedThumbnailIndex = -1;
  // The generation of the grid's fill or search; results of older ones are dropped.
  int FillGeneration() const { return FGeneration; }

protected:
  // Keys of the keyword grid: Tab, Right or Down in its last row add a row.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void CreateControls();
  // The tree shows Folder as its top node.
  void SetTreeRoot(const QString &Folder);
  QModelIndex TreeIndex(const QString &Folder) const;
  QString TreePath(const QModelIndex &Index) const;
  void HookScanner();
  void Preview(int Index);
  void FillKeywordGrid(const QString &Path);
  void ReleaseGrid();
  QString FolderListFile(int Tab) const;

  TImageScanner &FScanner;
  TBrowserHost &FHost;
  QString FProgramFolder;
  QString FDataFolder;
  QString FFolder;
  int FGeneration = 0;
  bool FSearching = false;
  int FLayout = 47;
  QString FPreviewed;
  int64_t FPreviewedModify = 0;

  QTabBar *sPageControl1 = nullptr;
  QTreeView *FTree = nullptr;
  QFileSystemModel *FModel = nullptr;
  TRootFolderFilter *FFolders = nullptr;
  QString FRoot; // the tree's root folder, with a trailing "/"
  QTimer *FTreeDelay = nullptr;
  TThumbnailGrid *FGrid = nullptr;
  QLineEdit *FSearch = nullptr;
  QPushButton *FSearchButton = nullptr;
  QPushButton *sSpdel1 = nullptr;
  QPushButton *sselfolder1 = nullptr;
  QPushButton *sSpeedButton2 = nullptr;
  QProgressBar *spgbimage1 = nullptr;
  QLabel *LabelDir = nullptr;
  QWidget *FBar = nullptr;
  QLabel *Browser1 = nullptr;
  QWidget *sKeywords1 = nullptr;
  QTableWidget *skeywordsBox1 = nullptr;
};
