/*
 * Runs the page commands on the document and then tells the host what to refresh. Those that add,
 * insert or delete pages check their conditions first, open an undo bracket that closes when the
 * method returns, change the document and finish with the action states and page tabs. Adding
 * always puts the new page last, which FinishAddedPage relies on to find, name and select it.
 * Going to the next or previous page opens no bracket.
 */
#include "app/pages/pagecommands.h"

#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/page.h"
#include "platform/lang/langmanager.h"

#include <map>
#include <memory>

// Each page command is one undo step.
#define PAGE_UNDO_STEP TBracket undoStep([this] { FDocument.BeginUndo(); }, [this] { FDocument.EndUndo(); })

bool TPageCommands::AtPageLimit() const { return FDocument.PageCount() >= TdtpDocument::MaxPageCount; }

QString TPageCommands::NewPageName(int Number) {
  return FHost.Constant(QStringLiteral("strStrona")) + QLatin1Char(' ') + QString::number(Number);
}

// Makes the current page's size the document default, and so must run before a new page is made
// and before the current page changes. A default that already matches is not set again.
void TPageCommands::KeepDefaultPageSize() {
  TdtpPage *page = FDocument.GetCurrentPage();
  if (!page) return;
  if (page->GetPageHeight() != FDocument.DefaultPageHeight()) FDocument.SetDefaultPageHeight(page->GetPageHeight());
  if (page->GetPageWidth() != FDocument.DefaultPageWidth()) FDocument.SetDefaultPageWidth(page->GetPageWidth());
}

// Expects the new page to be the last one. The number in its name is one-based: with 4 pages the
// last index is 3 and the name ends in 4.
void TPageCommands::FinishAddedPage() {
  const int last = FDocument.PageCount() - 1;
  FDocument.SetCurrentPageIndex(last);
  // A copy of a damaged page keeps what the file holds for it, its name among it.
  if (TdtpPage *page = FDocument.Pages(last); page && !page->LoadFailed()) page->SetName(NewPageName(last + 1));
  FHost.UpdateActionStates();
  FHost.RebuildPageTabs();
}

void TPageCommands::acPageAddExecute() {
  // Tested before the bracket is opened, so a refused command adds no undo step.
  if (AtPageLimit()) return;
  PAGE_UNDO_STEP;
  KeepDefaultPageSize();
  FDocument.AddPage();
  FinishAddedPage();
}

void TPageCommands::acPageAddCopyExecute() {
  if (AtPageLimit() || !FDocument.GetCurrentPage()) return;
  PAGE_UNDO_STEP;
  KeepDefaultPageSize();
  FDocument.CopyPage(FDocument.CurrentPageIndex(), FDocument.PageCount() - 1);
  FinishAddedPage();
}

void TPageCommands::acPageAddwSelectedExecute() {
  if (AtPageLimit()) return;
  PAGE_UNDO_STEP;
  KeepDefaultPageSize();
  // The order matters: the selection is copied while its page is still current, and the new page
  // becomes current before the paste so that the shapes land on it.
  FDocument.CopyToClipboard();
  FDocument.AddPage();
  FDocument.SetCurrentPageIndex(FDocument.PageCount() - 1);
  FDocument.PasteFromClipboard();
  FinishAddedPage();
}

void TPageCommands::acPageInsertExecute() {
  if (AtPageLimit()) return;
  PAGE_UNDO_STEP;
  KeepDefaultPageSize();
  // Of the default size, which is now the current page's.
  auto page = std::make_unique<TdtpPage>();
  page->SetPageWidth(FDocument.DefaultPageWidth());
  page->SetPageHeight(FDocument.DefaultPageHeight());
  // Named as every new page is: a page showing its bare number would read like the page that
  // was first before it.
  page->SetName(NewPageName(FDocument.PageCount() + 1));
  // The new page takes the current page's index, and an index below 0 becomes 0. With 3 pages and
  // the second one current, the new page goes in at index 1 under the number 4.
  FDocument.InsertPage(std::max(FDocument.CurrentPageIndex(), 0), std::move(page));
  FHost.RepaintPageList();
  FHost.UpdateActionStates();
  FHost.RebuildPageTabs();
}

// A single index must belong to an existing page, because its name is read without a check;
// ConfirmDeletePages collects only such indexes.
QString TPageCommands::DeleteQuestion(const std::vector<int> &Pages) {
  // The pages' own question: "deleter" asks about selected shapes.
  if (Pages.size() == 1)
    return FormatTemplate(FHost.Constant(QStringLiteral("strDeletePage")), {FDocument.Pages(Pages.front())->GetName()});
  return FormatTemplate(FHost.Constant(QStringLiteral("strDeletePages")), {int(Pages.size())});
}

void TPageCommands::ConfirmDeletePages() {
  std::vector<int> pages;
  // With the list focused, only its selection counts: when nothing is selected there, the command
  // ends without falling back to the current page.
  if (FHost.PageListFocused()) {
    for (int i : FHost.SelectedPageItems())
      if (FDocument.Pages(i)) pages.push_back(i);
  } else if (FDocument.GetCurrentPage()) {
    pages.push_back(FDocument.CurrentPageIndex());
  }
  if (pages.empty()) return;
  // Asked before the undo bracket opens, so any answer but yes leaves both the document and the
  // undo history alone.
  if (FHost.Message(DeleteQuestion(pages), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
  PAGE_UNDO_STEP;
  // From the last to the first, so that the pages still to delete keep their indexes; the
  // first collected page stays when it is the only one left.
  for (auto it = pages.rbegin(); it != pages.rend() && FDocument.PageCount() > 1; ++it)
    FDocument.DeletePage(*it);
  FHost.UpdateActionStates();
  FHost.RebuildPageTabs();
}

// The selection is cleared twice, once while the old page is current and once with the new one.
// Index must be in range; the two callers check it.
void TPageCommands::GoToPage(int Index) {
  FHost.SelectPageItem(Index);
  FDocument.ClearSelection();
  FDocument.SetCurrentPageIndex(Index);
  FDocument.ClearSelection();
  FHost.UpdatePaperSizeLabels();
  if (TdtpPage *page = FDocument.Pages(Index)) page->SetGridSize(FDocument.DefaultGridSize());
  FHost.RefreshCaptionAndState();
}

void TPageCommands::acPageNextExecute() {
  // With no pages and a current index of -1 this also holds, since -1 is not below 0 - 1.
  if (FDocument.CurrentPageIndex() >= FDocument.PageCount() - 1) return;
  GoToPage(FDocument.CurrentPageIndex() + 1);
}

void TPageCommands::acPagePrevExecute() {
  if (FDocument.CurrentPageIndex() < 1) return;
  GoToPage(FDocument.CurrentPageIndex() - 1);
}

bool TPageCommands::Execute(const QString &Action) {
  static const std::map<QString, void (TPageCommands::*)()> commands = {
      {QStringLiteral("acPageAdd"), &TPageCommands::acPageAddExecute},
      {QStringLiteral("acPageAddCopy"), &TPageCommands::acPageAddCopyExecute},
      {QStringLiteral("acPageAddwSelected"), &TPageCommands::acPageAddwSelectedExecute},
      {QStringLiteral("acPageInsert"), &TPageCommands::acPageInsertExecute},
      {QStringLiteral("acPageDelete"), &TPageCommands::acPageDeleteExecute},
      {QStringLiteral("acPageNext"), &TPageCommands::acPageNextExecute},
      {QStringLiteral("acPagePrev"), &TPageCommands::acPagePrevExecute},
  };
  const auto it = commands.find(Action);
  // False means only that the name is unknown. A known command that had nothing to do, such as
  // adding at the page limit, still gives true.
  if (it == commands.end()) return false;
  (this->*it->second)();
  return true;
}
