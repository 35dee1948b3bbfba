#pragma once
// TMainPages: the pages in the main window. It creates the page actions (acPage*) in the Page
// menu and runs them through TPageCommands, keeps the page list lvThumbs on the Page tab and
// the page tabs sTabPages1 in step with the document (DocumentPageChanged), follows the list's
// and the tabs' choice of page, renames pages from the list, and takes drops on the list:
// pages dragged inside it (moved, copied with Ctrl), shapes dragged from the document view
// (moved to the page, copied with Ctrl) and picture files (onto the page, or a new page
// below the items).

#include "app/pages/pagecommands.h"

#include <QObject>
#include <QPoint>
#include <memory>

class QMimeData;
class QTabBar;
class TdtpDocument;
class TdtpPage;
class TdtpResource;
class TfrmMain;
class TPageListModel;
class TPageListView;

class TMainPages : public QObject, public TPageHost {
public:
  explicit TMainPages(TfrmMain &Main);
  ~TMainPages() override;

  TPageCommands &Commands() { return *FCommands; }
  TPageListModel &Model() { return *FModel; }
  TPageListView &PageList() { return *FList; }
  QTabBar &PageTabs() { return *FTabs; }

  // Every row and tab again (a new or opened project).
  void Refresh();
  // The document's OnPageChanged: the page's picture, the list's rows, the tabs.
  void DocumentPageChanged(TdtpPage *Page);
  // lvThumbsChange for the current item.
  void lvThumbsChange();
  // sTabPages1Change.
  void sTabPages1Change(int Index);
  // lvThumbsDragDrop at a point of the list; true when something was done.
  bool lvThumbsDragDrop(const QMimeData *Data, QPoint Point, Qt::KeyboardModifiers Modifiers, QObject *Source);
  // lvThumbsDragOver: pages of this list, shapes of the document view, picture files.
  bool lvThumbsDragOver(const QMimeData *Data, QObject *Source);
  // A picture file onto a page (AddPictureToPage): the page becomes current; a file that
  // gives no picture is dropped. False when nothing was added.
  bool AddPictureToPage(int PageIndex, const QString &File);

  // TPageHost
  int Message(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
  QString Constant(const QString &Name) override;
  bool PageListFocused() override;
  std::vector<int> SelectedPageItems() override;
  void SelectPageItem(int Index) override;
  void RebuildPageTabs() override;
  void RepaintPageList() override;
  void UpdateActionStates() override;
  void UpdatePaperSizeLabels() override;
  void RefreshCaptionAndState() override;

private:
  void CreateActions();
  // The tabs' texts and count from the pages, the current page chosen in the tabs and the
  // list, without handling the change as the user's.
  void SyncTabs();
  void DropPage(int From, int Target, bool Copy);
  void DropShapes(int Target, bool Copy);
  // AddPictureToPage of a file tried and decoded for that page (TryPicture), which is not
  // decoded again.
  bool AddPictureToPage(int PageIndex, TdtpResource &Trial);

  TfrmMain &FMain;
  TdtpDocument &FDocument;
  std::unique_ptr<TPageCommands> FCommands;
  TPageListModel *FModel = nullptr; // owned by this object
  TPageListView *FList = nullptr;   // owned by the Page tab
  QTabBar *FTabs = nullptr;         // owned by the window
  bool FSyncing = false;
  // Page changes during a load wait for one sync of the list and the tabs.
  bool FSyncPending = false;
};
