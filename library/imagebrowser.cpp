/*
 * Shows the pictures of a folder as thumbnails beside a folder tree, with search, preview and
 * keyword editing. TabChange picks the root and folder of a tab, and BrowseFolder asks the scanner
 * to fill the grid; the results come back through the callbacks set in HookScanner. FGeneration
 * ties the two ends together: it holds the number of the current request, and callbacks carrying
 * another number are dropped. The controls must exist before the scanner is hooked, because the
 * callbacks write to them.
 */
#include "library/imagebrowser.h"

#include "library/imagescanner.h"
#include "library/imagesearch.h"
#include "library/indexcontent.h"
#include "platform/core/exception.h"
#include "platform/core/filetime.h"
#include "platform/core/savefile.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturemeta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The size test keeps the root itself: "/a//" becomes "/a", but "/" stays.
QString NoSlash(QString Folder) {
  while (Folder.size() > 1 && Folder.endsWith(u'/'))
    Folder.chop(1);
  return Folder;
}

bool SameFolder(const QString &A, const QString &B) { return NoSlash(A) == NoSlash(B); }

// The root is treated apart because "/" with a slash added would become "//".
QString WithSlash(const QString &Folder) { return NoSlash(Folder) == u"/" ? Folder : NoSlash(Folder) + u'/'; }

// The prefix ends in a slash, so "/pics/old" lies in "/pics" but "/pics2" does not. Only the text
// is compared; the disk is not asked.
bool InFolder(const QString &Path, const QString &Folder) {
  return SameFolder(Path, Folder) || NoSlash(Path).startsWith(WithSlash(Folder));
}

} // namespace

// The folder tree shows the root folder itself as its one top node, so that the pictures in
// the root can be chosen too: the file model is rooted at the root's parent, of whose
// entries only the root passes.
class TRootFolderFilter : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  QString Root, Parent; // without a trailing "/"; Parent "" above "/"

  void SetRoot(const QString &Folder) {
    // Both strings must be set before invalidateFilter, which has the rows tested again.
    // "/home/a/" gives Root "/home/a" and Parent "/home".
    Root = NoSlash(QDir::cleanPath(Folder));
    Parent = Root == u"/" ? QString() : NoSlash(QFileInfo(Root).absolutePath());
    invalidateFilter();
  }

protected:
  bool filterAcceptsRow(int Row, const QModelIndex &SourceParent) const override {
    const auto *Files = static_cast<const QFileSystemModel *>(sourceModel());
    // Only the children of Parent are restricted. The folders above it must pass as well, since a
    // proxy row is reachable only when the rows over it are accepted. For the root "/" the invalid
    // top index has an empty path, which equals the empty Parent.
    if (NoSlash(Files->filePath(SourceParent)) != Parent)
      return true;
    return NoSlash(Files->filePath(Files->index(Row, 0, SourceParent))) == Root;
  }
};

QString TabSheetName(int Tab) {
  // The numbers have gaps: tab 1 is sTabSheet3 and tab 5 is sTabSheet8. FolderListFile builds file
  // names from these, so a changed name would no longer find that tab's saved list.
  static const char *const Names[BrowserTabCount] = {"sTabSheet1", "sTabSheet3", "sTabSheet4",
                                                     "sTabSheet5", "sTabSheet6", "sTabSheet8"};
  return Tab >= 0 && Tab < BrowserTabCount ? QString::fromLatin1(Names[Tab]) : QString();
}

QStringList UpdateFolderList(QStringList List, const QString &Folder) {
  bool Listed = false;
  // Runs from the end so that removeAt does not shift entries still to be visited. Folders that
  // are gone and entries from position FolderListMax on are dropped.
  for (qsizetype I = List.size() - 1; I >= 0; --I) {
    if (SameFolder(List[I], Folder))
      Listed = true;
    if (!QFileInfo(List[I]).isDir() || I >= FolderListMax)
      List.removeAt(I);
  }
  // A new folder goes second, behind the first entry: A, B with C added gives A, C, B. In an empty
  // list min gives 0 and it becomes the first.
  if (!Listed)
    List.insert(std::min<qsizetype>(1, List.size()), Folder);
  return List;
}

// Both folders are stored with a trailing slash, so that DefaultRoot and FolderListFile can append
// a name directly.
TImageBrowser::TImageBrowser(TImageScanner &Scanner, TBrowserHost &Host, const QString &ProgramFolder,
                             const QString &DataFolder, QWidget *Parent)
    : QWidget(Parent), FScanner(Scanner), FHost(Host), FProgramFolder(WithSlash(ProgramFolder)),
      FDataFolder(WithSlash(DataFolder)) {
  setObjectName(QStringLiteral("ImageBrowser"));
  CreateControls();
  HookScanner();
}

TImageBrowser::~TImageBrowser() {
  // The scanner is only borrowed and its callbacks capture this, so the scan is stopped and the
  // callbacks are cleared before the widget goes.
  FScanner.Stop();
  FScanner.OnListed = nullptr;
  FScanner.OnEntriesReady = nullptr;
  FScanner.OnProgress = nullptr;
  FScanner.OnFinished = nullptr;
}

QString TImageBrowser::DefaultRoot(int Tab) const {
  switch (Tab) {
  case btPhotos: {
    // A home without a pictures folder shows the home folder.
    const QString Pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return WithSlash(Pictures.isEmpty() || !QFileInfo(Pictures).isDir() ? QDir::homePath() : Pictures);
  }
  case btFrames: return FProgramFolder + QStringLiteral("frames/");
  case btBackgrounds: return FProgramFolder + QStringLiteral("backgrounds/");
  case btMasks: return FProgramFolder + QStringLiteral("masks/");
  case btCliparts: return FProgramFolder + QStringLiteral("cliparts/");
  // Serves the Text FX tab, and any other number without a case above.
  default: return FProgramFolder + QStringLiteral("textfx/");
  }
}

QString TImageBrowser::FolderListFile(int Tab) const { return FDataFolder + TabSheetName(Tab) + QStringLiteral(".ini"); }

void TImageBrowser::CreateControls() {
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(2);
  sPageControl1 = new QTabBar(this);
  sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
  // The position in this list is the tab number that TabSheetName, DefaultRoot and the arrays of
  // tab folders go by, so the order cannot be changed here alone.
  for (const char *Caption : {"Photos", "Frames", "Backgrounds", "Mask", "Cliparts", "Text FX"})
    sPageControl1->addTab(QString::fromLatin1(Caption));
  // The tab row also holds the search controls, right of the tabs.
  auto *Top = new QHBoxLayout;
  Top->addWidget(sPageControl1);
  Top->addStretch(1);
  Layout->addLayout(Top);
  // Connected after the tabs are added: the first addTab changes the current tab and would call
  // TabChange before the tree and the grid exist.
  QObject::connect(sPageControl1, &QTabBar::currentChanged, this, [this] { TabChange(); });

  auto *Body = new QHBoxLayout;
  FModel = new QFileSystemModel(this);
  FModel->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
  FModel->setReadOnly(true);
  FFolders = new TRootFolderFilter(this);
  FFolders->setSourceModel(FModel);
  FTree = new QTreeView(this);
  FTree->setObjectName(QStringLiteral("sShellTreeView1"));
  FTree->setModel(FFolders);
  // Column 0 holds the name; the model's other columns are of no use in a folder tree.
  for (int C = 1; C < FModel->columnCount(); ++C)
    FTree->hideColumn(C);
  FTree->header()->hide();
  FTree->setFixedWidth(211);
  // Each change of the current folder restarts this timer, so walking through the tree with the
  // arrow keys scans a folder only after a rest of 100 ms.
  FTreeDelay = new QTimer(this);
  FTreeDelay->setSingleShot(true);
  FTreeDelay->setInterval(100);
  QObject::connect(FTreeDelay, &QTimer::timeout, this, [this] {
    const QModelIndex Index = FTree->currentIndex();
    if (Index.isValid())
      BrowseFolder(TreePath(Index));
  });
  // Must follow setModel, which gives the tree a new selection model; a connection to the earlier
  // one would no longer fire.
  QObject::connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FTreeDelay->start(); });
  // A click records the root and folder for the tab at once, while the keys reach only the timer
  // above. The arrays have five entries, so the Text FX tab, number 5, is left out.
  QObject::connect(FTree, &QTreeView::clicked, this, [this](const QModelIndex &Index) {
    const int Tab = ActiveTab();
    if (Tab < 5) {
      TabRootFolder[size_t(Tab)] = WithSlash(FRoot);
      TabLastFolder[size_t(Tab)] = WithSlash(TreePath(Index));
    }
  });
  // Browses without the delay, and also when the folder is already current, in which case no
  // currentChanged comes.
  QObject::connect(FTree, &QTreeView::doubleClicked, this,
                   [this](const QModelIndex &Index) { BrowseFolder(TreePath(Index)); });
  // "Zmień folder" and "Close" lie under the tree.
  auto *TreeColumn = new QVBoxLayout;
  TreeColumn->addWidget(FTree, 1);
  auto *TreeButtons = new QHBoxLayout;
  TreeColumn->addLayout(TreeButtons);
  Body->addLayout(TreeColumn);

  auto *Right = new QVBoxLayout;
  FGrid = new TThumbnailGrid(this);
  Right->addWidget(FGrid, 1);
  // The bottom row under the thumbnail view: the folder label and the scan gauge are placed
  // freely (PlaceBarControls), the buttons at its right end.
  FBar = new QWidget(this);
  FBar->setObjectName(QStringLiteral("pnlBrowserBar"));
  auto *Bar = new QHBoxLayout(FBar);
  Bar->setContentsMargins(0, 0, 0, 0);
  LabelDir = new QLabel(FBar);
  LabelDir->setObjectName(QStringLiteral("LabelDir"));
  sselfolder1 = new QPushButton(QStringLiteral("Change folder"), this);
  sselfolder1->setObjectName(QStringLiteral("sselfolder1"));
  QObject::connect(sselfolder1, &QPushButton::clicked, this, [this] { ChangeRootFolder(); });
  FSearch = new QLineEdit(this);
  FSearch->setObjectName(QStringLiteral("sEdit1"));
  FSearchButton = new QPushButton(QStringLiteral("Search"), this);
  FSearchButton->setObjectName(QStringLiteral("sBitBtn1"));
  auto *Menu = new QMenu(FSearchButton);
  Menu->setObjectName(QStringLiteral("pmSearchMenu"));
  Menu->addAction(QStringLiteral("Current Folder"), this, [this] { Search(false); })
      ->setObjectName(QStringLiteral("mniSearchCurrent"));
  Menu->addAction(QStringLiteral("All"), this, [this] { Search(true); })->setObjectName(QStringLiteral("mniSearchAll"));
  FSearchButton->setMenu(Menu);
  // Enter does the same as the menu's "Current Folder".
  QObject::connect(FSearch, &QLineEdit::returnPressed, this, [this] { Search(false); });
  sSpdel1 = new QPushButton(QStringLiteral("Clear"), this);
  sSpdel1->setObjectName(QStringLiteral("sSpdel1"));
  QObject::connect(sSpdel1, &QPushButton::clicked, this, [this] { ClearButton(); });
  sSpeedButton2 = new QPushButton(FBar);
  sSpeedButton2->setObjectName(QStringLiteral("sSpeedButton2"));
  sSpeedButton2->setText(QStringLiteral("▾"));
  QObject::connect(sSpeedButton2, &QPushButton::clicked, this, [this] { ToggleLayout(); });
  // The full-window browser: "Browser" enters it, "Close" leaves it.
  showbrowser1 = new QPushButton(QStringLiteral("Browser"), FBar);
  showbrowser1->setObjectName(QStringLiteral("showbrowser1"));
  QObject::connect(showbrowser1, &QPushButton::clicked, this, [this] { SetFullWindow(true); });
  CloseBrowser1 = new QPushButton(QStringLiteral("Close"), this);
  CloseBrowser1->setObjectName(QStringLiteral("CloseBrowser1"));
  CloseBrowser1->hide();
  QObject::connect(CloseBrowser1, &QPushButton::clicked, this, [this] { SetFullWindow(false); });
  spgbimage1 = new QProgressBar(FBar);
  spgbimage1->setObjectName(QStringLiteral("spgbimage1"));
  spgbimage1->hide();
  // The buttons lie over the gauge, the gauge over the label.
  spgbimage1->lower();
  // The order counts: the widget lowered last ends up at the bottom.
  LabelDir->lower();
  // The label and the gauge are in no layout, so the bar would not reserve height for them by
  // itself.
  FBar->setMinimumHeight(std::max(LabelDir->sizeHint().height(), spgbimage1->sizeHint().height()));
  Top->addWidget(FSearch);
  Top->addWidget(FSearchButton);
  Top->addWidget(sSpdel1);
  TreeButtons->addWidget(sselfolder1);
  TreeButtons->addWidget(CloseBrowser1);
  TreeButtons->addStretch(1);
  Bar->addStretch(1);
  Bar->addWidget(showbrowser1);
  Bar->addWidget(sSpeedButton2);
  Right->addWidget(FBar);
  // The label and gauge are placed relative to these three, so eventFilter watches them for moves
  // and changes of size.
  for (QWidget *W : {static_cast<QWidget *>(FBar), static_cast<QWidget *>(FGrid), static_cast<QWidget *>(showbrowser1)})
    W->installEventFilter(this);

  sKeywords1 = new QWidget(this);
  sKeywords1->setObjectName(QStringLiteral("sKeywords1"));
  auto *KeywordsLayout = new QVBoxLayout(sKeywords1);
  KeywordsLayout->setContentsMargins(0, 0, 0, 0);
  KeywordsLayout->addWidget(new QLabel(QStringLiteral("Edit Keywords"), sKeywords1));
  skeywordsBox1 = new QTableWidget(1, 1, sKeywords1);
  skeywordsBox1->setObjectName(QStringLiteral("skeywordsBox1"));
  skeywordsBox1->horizontalHeader()->hide();
  skeywordsBox1->horizontalHeader()->setStretchLastSection(true);
  // The filter sees a key before the table does, which lets eventFilter add a row at the end.
  skeywordsBox1->installEventFilter(this);
  KeywordsLayout->addWidget(skeywordsBox1);
  auto *Save = new QPushButton(QStringLiteral("Save Changes"), sKeywords1);
  Save->setObjectName(QStringLiteral("skeywordsbtn1"));
  QObject::connect(Save, &QPushButton::clicked, this, [this] { SaveKeywords(); });
  KeywordsLayout->addWidget(Save);
  sKeywords1->hide();
  Right->addWidget(sKeywords1);
  Body->addLayout(Right, 1);

  Browser1 = new QLabel(this);
  Browser1->setObjectName(QStringLiteral("Browser1"));
  Browser1->setAlignment(Qt::AlignCenter);
  Browser1->setMinimumWidth(200);
  Browser1->hide();
  Body->addWidget(Browser1, 2);
  Layout->addLayout(Body, 1);

  FGrid->OnImageSelect = [this](int Index) {
    // A negative index means no selection; the label and the dragged index then keep their last
    // values.
    if (Index < 0)
      return;
    LabelDir->setText(FGrid->Item(Index).Path);
    DraggedThumbnailIndex = Index;
    if (FullWindow())
      Preview(Index);
  };
  FGrid->OnDblClick = [this](int Index) {
    if (Index >= 0)
      FHost.DropThumbnail(Index, FGrid->Item(Index).Path);
  };
  // This lock is matched by the unlock in OnEndDrag, and ReleaseGrid can clear it early.
  FGrid->OnStartDrag = [this](int Index) {
    DraggedThumbnailIndex = Index;
    FGrid->LockUpdate();
  };
  // A drag that is dropped or cancelled alike releases the lock.
  FGrid->OnEndDrag = [this] { FGrid->UnlockUpdate(); };
  FGrid->OnKeyDown = [this](QKeyEvent *Event) {
    // The mask drops flags such as the keypad's before the comparison. No particular key is asked
    // for: any key press with Ctrl and Alt but not Shift opens the slide show on the selected
    // picture.
    const Qt::KeyboardModifiers Mods = Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (Mods == (Qt::ControlModifier | Qt::AltModifier) && FGrid->SelectedIndex() >= 0) {
      FHost.ShowSlideShow(FGrid->Item(FGrid->SelectedIndex()).Path);
      return true;
    }
    return false;
  };
  // The range goes out with the request number, since row numbers mean something only within one
  // list.
  FGrid->OnVisibleRange = [this](int First, int Last) { FScanner.SetVisibleRange(FGeneration, First, Last); };
}

void TImageBrowser::HookScanner() {
  FScanner.OnListed = [this](int G, const QString &, const QStringList &Paths) {
    // An answer to a replaced request may still arrive, and its indexes would point into a
    // different list.
    if (G != FGeneration)
      return;
    FGrid->SetPaths(Paths);
    if (FGrid->Count() > 0)
      FGrid->SetSelectedIndex(0);
    // The range is sent once by hand for the new list instead of waiting for the grid to report a
    // change.
    const auto Range = FGrid->VisibleRange();
    FScanner.SetVisibleRange(G, Range.first, Range.second);
  };
  FScanner.OnEntriesReady = [this](int G, const QList<TScanEntry> &Entries) {
    if (G != FGeneration)
      return;
    // Locks are counted, so this pair can nest inside the lock of a running drag.
    FGrid->LockUpdate();
    for (const TScanEntry &E : Entries) {
      // An index from 0 up fills in the picture of an item already in the grid. A negative one
      // marks an item that is not there yet and is appended with its texts.
      if (E.Index >= 0) {
        FGrid->SetImage(E.Index, E.Image);
      } else {
        TThumbnailItem Item;
        Item.Path = E.Path;
        Item.BottomText = E.BottomText;
        Item.TopText = E.TopText;
        Item.Image = E.Image;
        FGrid->Append(Item);
      }
    }
    FGrid->UnlockUpdate();
    // The first results of a search select the first picture; the test for no selection keeps
    // later batches from moving the user's choice.
    if (FSearching && FGrid->SelectedIndex() < 0 && FGrid->Count() > 0)
      FGrid->SetSelectedIndex(0);
  };
  FScanner.OnProgress = [this](int G, int Position, int Maximum) {
    if (G != FGeneration)
      return;
    // The maximum goes first because the value is clamped to it, and it stays at 1 or more because
    // 0 to 0 would show a busy indicator.
    spgbimage1->setMaximum(std::max(1, Maximum));
    spgbimage1->setValue(std::min(Position, spgbimage1->maximum()));
  };
  FScanner.OnFinished = [this](int G, bool) {
    if (G != FGeneration)
      return;
    spgbimage1->setValue(0);
    // Search shows the gauge; once it ends, only the full window keeps it visible.
    if (FSearching) {
      FSearching = false;
      spgbimage1->setVisible(FullWindow());
      LabelDir->clear();
    }
    // Done at the end of the scan, so that the counts reach the items it has appended as well.
    UpdateThumbnailUsageCounts();
  };
}

int TImageBrowser::ActiveTab() const { return sPageControl1->currentIndex(); }

QString TImageBrowser::TabCaption(int Tab) const { return sPageControl1->tabText(Tab); }

void TImageBrowser::SetActiveTab(int Tab) {
  // setCurrentIndex emits nothing for the tab that is already current, so the reload is called
  // directly.
  if (Tab == ActiveTab())
    TabChange();
  else
    sPageControl1->setCurrentIndex(Tab);
}

void TImageBrowser::TabChange() {
  // Repairs the roots of all five tabs, not just the active one. A default folder may be missing
  // too, which is why Shown is tested again further down.
  for (int Tab = 0; Tab < 5; ++Tab)
    if (TabRootFolder[size_t(Tab)].isEmpty() || !QFileInfo(TabRootFolder[size_t(Tab)]).isDir())
      TabRootFolder[size_t(Tab)] = DefaultRoot(Tab);
  const int Tab = ActiveTab();
  const bool TextFx = Tab == btTextFx;
  sselfolder1->setVisible(!TextFx);
  showbrowser1->setVisible(!TextFx && !FullWindow());
  FGrid->SetTextsVisible(!TextFx);
  // Text FX has no slot in the arrays, so it starts at its default root each time.
  const QString Root = TextFx ? DefaultRoot(btTextFx) : TabRootFolder[size_t(Tab)];
  const QString Last = TextFx ? Root : TabLastFolder[size_t(Tab)];
  // Without the block, moving the current index would start the tree's timer and scan the same
  // folder again 100 ms later.
  const QSignalBlocker Block(FTree->selectionModel());
  // Sets FRoot, which the choice of Shown and the TreeIndex calls below rely on, so it has to come
  // first.
  SetTreeRoot(Root);
  // Layout 48 hides the search controls; one toggle leads back to 47 and shows them.
  if (FLayout == 48)
    ToggleLayout();
  // The tab shows its own pictures: those of its last folder, else of its root, else none.
  const QString Shown = !Last.isEmpty() && QFileInfo(Last).isDir() && InFolder(Last, FRoot) ? Last : Root;
  // With root "/p/" a last folder "/p/a/" is shown again; once the root is "/q/", that folder lies
  // outside and "/q/" is shown.
  if (!QFileInfo(Shown).isDir()) {
    FScanner.Stop();
    FFolder.clear();
    LabelDir->clear();
    FGrid->Clear();
    // No new request is made here, so the number is raised by hand; late callbacks of the stopped
    // scan then no longer match.
    ++FGeneration;
    return;
  }
  const QModelIndex Current = TreeIndex(Shown);
  FTree->setCurrentIndex(Current);
  FTree->expand(TreeIndex(FRoot));
  FTree->scrollTo(Current);
  BrowseFolder(Shown);
}

void TImageBrowser::SetTreeRoot(const QString &Folder) {
  FRoot = WithSlash(QDir::cleanPath(Folder));
  // Goes before the model and the view, because it works out the Parent that both are set to.
  FFolders->SetRoot(FRoot);
  const QString Parent = FFolders->Parent;
  FModel->setRootPath(Parent.isEmpty() ? QStringLiteral("/") : Parent);
  // An empty Parent stands for the root "/": the view then starts at the invalid index, under
  // which the filter lets only "/" through.
  FTree->setRootIndex(Parent.isEmpty() ? QModelIndex() : FFolders->mapFromSource(FModel->index(Parent)));
}

// The tree works with indexes of the filter and the file model with its own, so each index is
// mapped on the way between them: here from path to tree, in TreePath back.
QModelIndex TImageBrowser::TreeIndex(const QString &Folder) const {
  return FFolders->mapFromSource(FModel->index(NoSlash(QDir::cleanPath(Folder))));
}

QString TImageBrowser::TreePath(const QModelIndex &Index) const {
  return FModel->filePath(FFolders->mapToSource(Index));
}

void TImageBrowser::BrowseFolder(const QString &Folder) {
  // The running scan ends even if the folder turns out to be gone; the grid, the label and FFolder
  // then stay as they were.
  FScanner.Stop();
  if (!QFileInfo(Folder).isDir())
    return;
  FFolder = WithSlash(Folder);
  FSearching = false;
  LabelDir->setText(FFolder);
  FGrid->Clear();
  // The number returned here is what the callbacks are matched against; the paths themselves
  // arrive later through OnListed.
  FGeneration = FScanner.FillImage(FFolder, QStringLiteral("viewdir"));
}

// One button with two uses: during a scan it stops the scan, otherwise it loads the current folder
// again, which also replaces search results. Without a current folder only the stop and the
// release remain.
void TImageBrowser::ClearButton() {
  if (FScanner.ScanStopped() && !FFolder.isEmpty())
    BrowseFolder(FFolder);
  else
    FScanner.Stop();
  ReleaseGrid();
}

bool TImageBrowser::StopScan() {
  // The result tells the caller whether there was a scan to stop; without one the grid and its
  // locks are left alone.
  if (FScanner.ScanStopped()) return false;
  FScanner.Stop();
  ReleaseGrid();
  return true;
}

void TImageBrowser::ReleaseGrid() {
  // Locks are counted, so one unlock is not enough when they are nested. The loop goes down to 0,
  // whoever took them, a drag included.
  while (FGrid->UpdateLock() > 0)
    FGrid->UnlockUpdate();
  spgbimage1->hide();
}

void TImageBrowser::Search(bool AllFolders) {
  spgbimage1->show();
  FScanner.Stop();
  const QString Text = FSearch->text();
  // A text without words starts no search, and the grid keeps its pictures.
  if (SplitSearchWords(Text).isEmpty())
    return;
  // "All" searches from the tab's root, otherwise from the shown folder, which is empty when the
  // tab had none to show.
  const QString Folder = AllFolders ? FRoot : FFolder;
  if (Folder.isEmpty())
    return;
  FGrid->Clear();
  // Makes OnEntriesReady select the first result and OnFinished tidy the gauge and label;
  // BrowseFolder resets it.
  FSearching = true;
  FGeneration = FScanner.SearchImageIndex(Folder, true, Text);
}

void TImageBrowser::ChangeRootFolder() {
  const int Tab = ActiveTab();
  if (Tab >= 5)
    return;
  QStringList List;
  QFile File(FolderListFile(Tab));
  // The file holds one folder per line. If it cannot be opened, as before the first save, the list
  // stays empty and the current root becomes its first entry.
  if (File.open(QIODevice::ReadOnly | QIODevice::Text))
    List = QString::fromUtf8(File.readAll()).split(u'\n', Qt::SkipEmptyParts);
  File.close();
  if (List.isEmpty())
    List.append(FRoot);
  const QString Chosen =
      FHost.ChooseFolder(sselfolder1->text(), TabCaption(Tab), List, FRoot);
  if (Chosen.isEmpty() || !QFileInfo(Chosen).isDir())
    return;
  // Choosing the current root again leaves the tree as it is, but the list is still updated and
  // saved.
  if (!SameFolder(Chosen, FRoot)) {
    TabRootFolder[size_t(Tab)] = WithSlash(Chosen);
    SetTreeRoot(Chosen);
    FTree->expand(TreeIndex(FRoot));
  }
  List = UpdateFolderList(List, WithSlash(Chosen));
  QSaveFile Out(FolderListFile(Tab));
  // Must come before open, because QSaveFile creates its temporary file beside the target and
  // needs the folder; its constructor only notes the name.
  QDir().mkpath(FDataFolder);
  // The conditions stop at the first failure. QSaveFile replaces the target only on commit, so a
  // failed write leaves the old list in place.
  if (!Out.open(QIODevice::WriteOnly) || Out.write(List.join(u'\n').toUtf8() + '\n') < 0 || !CommitSaveFile(Out))
    FHost.ShowMessage(QStringLiteral("The folder list could not be saved: ") + FolderListFile(Tab));
  TabRootFolder[size_t(Tab)] = FRoot;
}

void TImageBrowser::UpdateThumbnailUsageCounts() {
  if (ActiveTab() == btTextFx)
    return;
  const QHash<QString, int> Usage = FHost.ThumbnailUsage(ActiveTab() == btMasks);
  FGrid->LockUpdate();
  // A picture the host does not list counts as 0, the default of QHash::value. Items with the text
  // "none" keep it.
  for (int I = 0; I < FGrid->Count(); ++I)
    if (FGrid->Item(I).TopText != u"none")
      FGrid->SetTopText(I, QString::number(Usage.value(FGrid->Item(I).Path)));
  FGrid->UnlockUpdate();
}

// The slider starts at 60 pixels: 0 gives 60 by 60, and 40 gives 100 by 100.
void TImageBrowser::SetThumbnailSize(int Slider) { FGrid->SetThumbnailSize(Slider + 60, Slider + 60); }

void TImageBrowser::ToggleLayout() {
  // The states form two pairs, 47 and 48 for the normal window and 82 and 81 for the full one. A
  // toggle swaps within its pair; crossing to the other is left to SetFullWindow.
  switch (FLayout) {
  case 47: FLayout = 48; break;
  case 48: FLayout = 47; break;
  case 82: FLayout = 81; break;
  default: FLayout = 82; break;
  }
  const bool Collapsed = FLayout == 48;
  FSearch->setVisible(!Collapsed);
  FSearchButton->setVisible(!Collapsed);
  sSpdel1->setVisible(!Collapsed);
  Browser1->setVisible(FLayout == 82);
  if (FLayout == 82 && FGrid->SelectedIndex() >= 0)
    Preview(FGrid->SelectedIndex());
  FHost.LayoutChanged(FLayout);
}

void TImageBrowser::SetFullWindow(bool On) {
  if (On == FullWindow())
    return;
  // Entering always starts with the preview shown, and leaving always goes to 47, whichever state
  // of the pair was active. The visibilities below are set to match.
  FLayout = On ? 82 : 47;
  sPageControl1->setTabVisible(btTextFx, !On);
  showbrowser1->setVisible(!On && ActiveTab() != btTextFx);
  CloseBrowser1->setVisible(On);
  FTree->setFixedWidth(On ? 150 : 211);
  FSearch->setVisible(true);
  FSearchButton->setVisible(true);
  sSpdel1->setVisible(true);
  Browser1->setVisible(On);
  if (On && FGrid->SelectedIndex() >= 0) {
    Preview(FGrid->SelectedIndex());
    FGrid->ScrollTo(FGrid->SelectedIndex());
  }
  if (!On) {
    Browser1->clear();
    // Preview skips a path equal to this one, so it is emptied to have the same picture drawn on
    // the next entry. While it is empty, SaveKeywords writes nothing.
    FPreviewed.clear();
    sKeywords1->hide();
  }
  FHost.LayoutChanged(FLayout);
}

void TImageBrowser::Preview(int Index) {
  const QString Path = FGrid->Item(Index).Path;
  if (Path == FPreviewed)
    return;
  FPreviewed = Path;
  // Taken before the keywords are read and handed to the later write, so it stands for the state
  // of the file that the user is editing.
  FPreviewedModify = FileModifyTimeNs(Path);
  Browser1->clear();
  if (FLayout == 82) {
    try {
      ApplyQtAllocationLimit();
      QImageReader Reader(Path);
      // Where the format allows it the size comes from the header, so CheckPictureSize can refuse
      // a picture before its pixels are decoded.
      const QSize Size = Reader.size();
      if (Size.isValid()) {
        CheckPictureSize(Size.width(), Size.height());
        const QSize Box = Browser1->size().expandedTo(QSize(200, 200));
        // Only larger pictures are scaled, keeping their shape: 4000 by 3000 in a box of 400 by
        // 400 becomes 400 by 300. The lower bound of 1 keeps a very long, thin picture from
        // getting a side of 0.
        if (Size.width() > Box.width() || Size.height() > Box.height())
          Reader.setScaledSize(Size.scaled(Box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
      }
      const QImage Picture = Reader.read();
      if (!Picture.isNull())
        Browser1->setPixmap(QPixmap::fromImage(Picture));
    } catch (const Exception &) {
      // A bad file gives an empty preview.
    }
  }
  const TPictureFormat Format = KeywordFormatOf(Path);
  // The keyword editor is offered for these two formats only and hidden for the rest.
  const bool Editable = Format == TPictureFormat::pfJpeg || Format == TPictureFormat::pfTiff;
  sKeywords1->setVisible(Editable);
  if (Editable)
    FillKeywordGrid(Path);
}

void TImageBrowser::FillKeywordGrid(const QString &Path) {
  QStringList Keywords;
  try {
    Keywords = ReadPictureMetadata(Path).IptcKeywords;
  } catch (const Exception &) {
  }
  // Metadata that cannot be read leaves the list empty, which gives one blank row.
  SetEditedKeywords(Keywords);
}

QStringList TImageBrowser::EditedKeywords() const {
  QStringList Result;
  for (int Row = 0; Row < skeywordsBox1->rowCount(); ++Row) {
    const QTableWidgetItem *Item = skeywordsBox1->item(Row, 0);
    // A cell that was never filled has no item and gives an empty text, so the result has one
    // entry per row, blank ones included.
    Result.append(Item ? Item->text() : QString());
  }
  return Result;
}

void TImageBrowser::SetEditedKeywords(const QStringList &Keywords) {
  skeywordsBox1->clearContents();
  // One row is kept even without keywords, so that there is a cell to type in.
  skeywordsBox1->setRowCount(std::max<int>(1, int(Keywords.size())));
  for (int Row = 0; Row < Keywords.size(); ++Row)
    skeywordsBox1->setItem(Row, 0, new QTableWidgetItem(Keywords[Row]));
}

bool TImageBrowser::KeywordEditorShown() const { return sKeywords1->isVisible(); }

bool TImageBrowser::SaveKeywords() {
  // False means nothing was written; here without a message, after a failed write with the host
  // showing the reason.
  if (FPreviewed.isEmpty())
    return false;
  try {
    WriteIptcKeywords(FPreviewed, EditedKeywords(), FPreviewedModify);
  } catch (const Exception &E) {
    FHost.ShowMessage(E.Message());
    return false;
  }
  // The write has changed the file, so its new time is noted for the next save, and the grid is
  // filled from what the file now holds.
  FPreviewedModify = FileModifyTimeNs(FPreviewed);
  FillKeywordGrid(FPreviewed);
  return true;
}

void TImageBrowser::PlaceBarControls() {
  QWidget *Frame = parentWidget() ? parentWidget() : this;
  // Left positions are given in the parent's coordinates. Origin is the bar's left edge there, and
  // subtracting it gives a position within the bar.
  const int Origin = FBar->mapTo(Frame, QPoint(0, 0)).x();
  auto Place = [this, Origin](QWidget *Control, int Left, int Width) {
    // The control is centred and no taller than the bar: a height of 20 in a bar of 30 gives a top
    // of 5.
    const int Height = std::min(FBar->height(), Control->sizeHint().height());
    Control->setGeometry(Left - Origin, (FBar->height() - Height) / 2, Width, Height);
  };
  const int BrowserLeft = showbrowser1->mapTo(Frame, QPoint(0, 0)).x();
  // The gauge ends 10 pixels before the Browser button and keeps a width of at least 1 when there
  // is no room.
  Place(spgbimage1, ScanGaugeLeft, std::max(1, BrowserLeft - ScanGaugeLeft - 10));
  // The label starts 5 pixels inside the grid's left edge; a grid 700 wide leaves it 500.
  Place(LabelDir, FGrid->mapTo(Frame, QPoint(0, 0)).x() + 5, std::max(0, FGrid->width() - 200));
}

bool TImageBrowser::eventFilter(QObject *Watched, QEvent *Event) {
  // These events are only observed and still go on to the base class. The label and gauge are not
  // watched, so placing them does not lead back here.
  if ((Event->type() == QEvent::Resize || Event->type() == QEvent::Move) &&
      (Watched == FBar || Watched == FGrid || Watched == showbrowser1))
    PlaceBarControls();
  if (Watched == skeywordsBox1 && Event->type() == QEvent::KeyPress) {
    auto *Key = static_cast<QKeyEvent *>(Event);
    const bool Plain = !(Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    const bool LastRow = skeywordsBox1->currentRow() == skeywordsBox1->rowCount() - 1;
    const bool Adds = Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Right || Key->key() == Qt::Key_Down;
    // In the last row these keys append a row and move into it; returning true keeps the table
    // from handling the key as well. In other rows, or with a modifier held, the table moves by
    // its own rules.
    if (Plain && LastRow && Adds) {
      skeywordsBox1->setRowCount(skeywordsBox1->rowCount() + 1);
      skeywordsBox1->setCurrentCell(skeywordsBox1->rowCount() - 1, 0);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}
