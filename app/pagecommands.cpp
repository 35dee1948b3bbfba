/*
 * Carries out the commands that add, copy, insert, delete and step through a document's pages.
 * Execute turns an action name into a member call; each command then changes FDocument and has
 * FHost refresh the window. The commands that add a page share a frame: they check the page limit,
 * take over the current page's size as the default, and, except for inserting, end in
 * FinishAddedPage, which expects the new page to be the last one.
 */
#include "app/pagecommands.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "platform/lang/langmanager.h"

#include <map>
#include <memory>

bool TPageCommands::AtPageLimit() const { return FDocument.PageCount() >= TdtpDocument::MaxPageCount; }

// Number counts from 1: FinishAddedPage passes last + 1, so the page at index 2 is named with 3.
QString TPageCommands::NewPageName(int Number) {
  return FHost.Constant(QStringLiteral("strStrona")) + QLatin1Char(' ') + QString::number(Number);
}

// Has to run before the new page is made, while the page whose size is wanted is still the current
// one. Without a current page the defaults stay as they are.
void TPageCommands::KeepDefaultPageSize() {
  TdtpPage *page = FDocument.GetCurrentPage();
  if (!page) return;
  if (page->GetPageHeight() != FDocument.DefaultPageHeight()) FDocument.SetDefaultPageHeight(page->GetPageHeight());
  if (page->GetPageWidth() != FDocument.DefaultPageWidth()) FDocument.SetDefaultPageWidth(page->GetPageWidth());
}

void TPageCommands::FinishAddedPage() {
  const int last = FDocument.PageCount() - 1;
  FDocument.SetCurrentPageIndex(last);
  if (TdtpPage *page = FDocument.Pages(last)) page->SetName(NewPageName(last + 1));
  FHost.UpdateActionStates();
  FHost.RebuildPageTabs();
}

void TPageCommands::acPageAddExecute() {
  if (AtPageLimit()) return;
  KeepDefaultPageSize();
  FDocument.AddPage();
  FinishAddedPage();
}

void TPageCommands::acPageAddCopyExecute() {
  if (AtPageLimit() || !FDocument.GetCurrentPage()) return;
  KeepDefaultPageSize();
  // The second argument is the last page's index before copying; FinishAddedPage then takes
  // whatever page is last as the copy.
  FDocument.CopyPage(FDocument.CurrentPageIndex(), FDocument.PageCount() - 1);
  FinishAddedPage();
}

void TPageCommands::acPageAddwSelectedExecute() {
  if (AtPageLimit()) return;
  KeepDefaultPageSize();
  // The order matters: the selection is copied while its page is current, and the paste waits
  // until the new page has become current. The clipboard carries the objects between them.
  FDocument.CopyToClipboard();
  FDocument.AddPage();
  FDocument.SetCurrentPageIndex(FDocument.PageCount() - 1);
  FDocument.PasteFromClipboard();
  FinishAddedPage();
}

void TPageCommands::acPageInsertExecute() {
  if (AtPageLimit()) return;
  KeepDefaultPageSize();
  // Of the default size, which is now the current page's.
  auto page = std::make_unique<TdtpPage>();
  page->SetPageWidth(FDocument.DefaultPageWidth());
  page->SetPageHeight(FDocument.DefaultPageHeight());
  // The new page goes in at the current index, or at 0 when the index is negative because no page
  // is current. It is not renamed or made current here.
  FDocument.InsertPage(std::max(FDocument.CurrentPageIndex(), 0), std::move(page));
  FHost.RepaintPageList();
  FHost.UpdateActionStates();
}

void TPageCommands::ConfirmDeletePages() {
  std::vector<int> pages;
  // With the focus in the page list its selection alone decides: when nothing valid is selected
  // there, nothing is deleted, and the current page is not taken instead.
  if (FHost.PageListFocused()) {
    for (int i : FHost.SelectedPageItems())
      if (FDocument.Pages(i)) pages.push_back(i);
  } else if (FDocument.GetCurrentPage()) {
    pages.push_back(FDocument.CurrentPageIndex());
  }
  if (pages.empty()) return;
  // The question names a single page, but gives the number when there are several. The deletion
  // below runs backwards through this list and so relies on SelectedPageItems giving ascending
  // indexes: 1, 3, 4 go as 4, 3, 1.
  const QVariant what = pages.size() == 1 ? QVariant(FDocument.Pages(pages.front())->GetName())
                                          : QVariant(int(pages.size()));
  const QString text = FormatTemplate(FHost.Constant(QStringLiteral("deleter")), {what});
  if (FHost.Message(text, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
  // From the last to the first, so that the pages still to delete keep their indexes; the
  // first collected page stays when it is the only one left.
  for (auto it = pages.rbegin(); it != pages.rend() && FDocument.PageCount() > 1; ++it)
    FDocument.DeletePage(*it);
  FHost.UpdateActionStates();
  FHost.RebuildPageTabs();
}

// The selection is cleared on both sides of the page change, so neither the page left nor the page
// entered keeps one.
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
  if (FDocument.CurrentPageIndex() >= FDocument.PageCount() - 1) return;
  GoToPage(FDocument.CurrentPageIndex() + 1);
}

void TPageCommands::acPagePrevExecute() {
  // Stops at index 0 and also at a negative index.
  if (FDocument.CurrentPageIndex() < 1) return;
  GoToPage(FDocument.CurrentPageIndex() - 1);
}

// True means that the name belongs to a page command, even if the command then did nothing, for
// example at the page limit. False means that the name is not in the table.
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
  if (it == commands.end()) return false;
  (this->*it->second)();
  return true;
}
