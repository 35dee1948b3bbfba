#pragma once
// TPageCommands: the page commands of the main window (add, add as copy, add with the
// selected shapes, insert, delete, next, previous) over the document. The page list, the page
// tabs and the message box are reached through TPageHost, so the commands run without widgets.
// Each command is one undo step of the document.

#include "platform/ui/messdlgs.h"

#include <QString>

#include <vector>

class TdtpDocument;

class TPageHost {
public:
  virtual ~TPageHost() = default;
  // The multilingual message box in the language of the constant "warning".
  virtual int Message(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
  // A translated constant.
  virtual QString Constant(const QString &Name) = 0;
  // Whether the page list has the keyboard focus, and its selected items in list order.
  virtual bool PageListFocused() { return false; }
  virtual std::vector<int> SelectedPageItems() { return {}; }
  // Clears the list selection and selects item Index; the tab index follows.
  virtual void SelectPageItem(int Index) { (void)Index; }
  // All tabs again, one per page, the current one chosen.
  virtual void RebuildPageTabs() {}
  virtual void RepaintPageList() {}
  virtual void UpdateActionStates() {}
  virtual void UpdatePaperSizeLabels() {}
  virtual void RefreshCaptionAndState() {}
};

class TPageCommands {
public:
  TPageCommands(TdtpDocument &Document, TPageHost &Host) : FDocument(Document), FHost(Host) {}

  // Each adding command does nothing at the document's page limit.
  void acPageAddExecute();
  void acPageAddCopyExecute();
  void acPageAddwSelectedExecute();
  void acPageInsertExecute();
  // One question for the pages selected in the focused list, else for the current page; the
  // last remaining page is never deleted.
  void ConfirmDeletePages();
  void acPageDeleteExecute() { ConfirmDeletePages(); }
  void acPageNextExecute();
  void acPagePrevExecute();
  // Runs one page command by action name; false for a name that is none.
  bool Execute(const QString &Action);

  // "strStrona", one blank and the number.
  QString NewPageName(int Number);
  // "strDeletePage" with the page's name for one page, "strDeletePages" with the count.
  QString DeleteQuestion(const std::vector<int> &Pages);

private:
  bool AtPageLimit() const;
  void KeepDefaultPageSize();
  // Names the last page, makes it current and refreshes the states and the tabs.
  void FinishAddedPage();
  void GoToPage(int Index);

  TdtpDocument &FDocument;
  TPageHost &FHost;
};
