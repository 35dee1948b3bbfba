#pragma once
// THistoryFiles: the recently used files, kept in an ini file and mirrored as numbered items
// of a menu. Keys "1", "2", ... of the section IniKey hold full file names, "1" the most
// recent; the list keeps MaxItems + 1 names, the last a reserve that moves up when an earlier
// entry is dropped. File names compare with regard to case (Linux file systems do).

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>


enum class THistorySeparator : uint8_t { hsNone, hsTop, hsBottom, hsBoth };

class THistoryFiles {
public:
  THistoryFiles();
  ~THistoryFiles();

  int MaxItems() const { return FMaxItems; }
  void SetMaxItems(int Value); // 1 .. 255
  QString IniKey;
  QString IniFile;
  QString LocalPath;
  bool ShowFullPath = true;
  THistorySeparator Separator = THistorySeparator::hsNone;
  bool FileMustExist = false;
  bool Sorted = false;
  bool ShowNumber = true;

  QMenu *ParentMenu() const { return FParentMenu; }
  // Removes the created items from the old parent; Position is lowered to the new parent's
  // item count when it is larger.
  void SetParentMenu(QMenu *Menu);
  int Position() const { return FPosition; }
  // A position beyond the parent's item count reports "Position out of range" through
  // OnError and keeps the old value.
  void SetPosition(int Value);

  // The file goes to the top of the list in the ini file (a bare name gets LocalPath in
  // front); the menu is rebuilt.
  void AddFile(const QString &FileName);
  // Removes the items made before and makes one per listed file. Listed files that must exist
  // and do not are skipped in the menu (the file keeps them until the next AddFile).
  void RebuildMenu();

  // Every name the ini file lists, those of files that are gone included, in list order.
  QStringList ListedFiles() const;
  // The names shown, in menu order, and the created file items.
  const QStringList &Files() const { return FFiles; }
  QList<QAction *> Items() const;

  std::function<void(THistoryFiles *Sender, QAction *Item, const QString &FileName)> OnClickHistoryItem;
  std::function<void(THistoryFiles *Sender, QAction *Item, const QString &FileName)> OnCreateItem;
  // Reports misuse ("ParentMenu not assigned", "Position out of range"); the main window
  // shows a message box.
  std::function<void(const QString &Message)> OnError;

private:
  int FMaxItems = 5;
  int FPosition = 0;
  QPointer<QMenu> FParentMenu;
  QList<QPointer<QAction>> FCreated; // file items and separators
  QStringList FFiles;

  void RemoveItems();
  void Error(const QString &Message);
};
