/*
 * Keeps a list of recently used files in an ini file and shows it as items in a menu. The keys
 * under IniKey are "1", "2" and so on, newest first unless Sorted, with one reserve key after
 * FMaxItems. AddFile rewrites the keys and calls RebuildMenu, which reads them back and replaces
 * the items, so SetParentMenu has to come first.
 */
#include "app/program/historyfiles.h"

#include "platform/core/inifile.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>

THistoryFiles::THistoryFiles() = default;

THistoryFiles::~THistoryFiles() { RemoveItems(); }

void THistoryFiles::SetMaxItems(int Value) { FMaxItems = std::clamp(Value, 1, 255); }

void THistoryFiles::Error(const QString &Message) {
  if (OnError) OnError(Message);
}

void THistoryFiles::SetParentMenu(QMenu *Menu) {
  // Must run while FParentMenu is still the old menu, since the items are removed from there.
  RemoveItems();
  FParentMenu = Menu;
  if (Menu) FPosition = std::min(FPosition, int(Menu->actions().size()));
}

void THistoryFiles::SetPosition(int Value) {
  // Without a menu there is no upper limit to test; SetParentMenu cuts the position down later.
  if (FParentMenu && (Value < 0 || Value > FParentMenu->actions().size())) {
    Error(QStringLiteral("Position out of range"));
    return;
  }
  FPosition = std::max(0, Value);
}

QList<QAction *> THistoryFiles::Items() const {
  QList<QAction *> out;
  // An item deleted elsewhere, for instance along with its menu, reads as null here and is
  // skipped.
  for (const QPointer<QAction> &a : FCreated)
    if (a && !a->isSeparator()) out << a.data();
  return out;
}

void THistoryFiles::RemoveItems() {
  for (const QPointer<QAction> &a : FCreated)
    if (a) {
      if (FParentMenu) FParentMenu->removeAction(a);
      // Later: the item may be the sender of the click that rebuilds the menu.
      a->deleteLater();
    }
  FCreated.clear();
  FFiles.clear();
}

void THistoryFiles::AddFile(const QString &FileName) {
  // A bare "a.txt" is placed in LocalPath, while "./a.txt" stays as it is.
  QString name = FileName;
  if (QFileInfo(name).path() == QStringLiteral(".") && !name.startsWith(QStringLiteral("./")))
    name = QDir(LocalPath).filePath(name);
  TMemIniFile ini(IniFile);
  // The new file leads and its older entry is left out. With four items A B C D, adding E gives E
  // A B C D, where D lands in reserve key 5; adding B gives B A C D.
  QStringList list{name};
  for (int n = 1; n <= FMaxItems; ++n) {
    const QString v = ini.ReadString(IniKey, QString::number(n), QString());
    if (v == name || list.size() > FMaxItems || v.trimmed().isEmpty()) continue;
    list << v;
  }
  if (Sorted) list.sort();
  while (list.size() < FMaxItems) list << QString();
  for (int n = 0; n < list.size(); ++n) ini.WriteString(IniKey, QString::number(n + 1), list[n]);
  // Has to come before RebuildMenu, which opens the ini file anew.
  ini.UpdateFile();
  RebuildMenu();
}

QStringList THistoryFiles::ListedFiles() const {
  const TMemIniFile ini(IniFile);
  QStringList files;
  // Reads the reserve key as well, and does not check whether the files exist.
  for (int n = 1; n <= FMaxItems + 1; ++n) {
    const QString v = ini.ReadString(IniKey, QString::number(n), QString());
    if (!v.trimmed().isEmpty()) files << v;
  }
  return files;
}

void THistoryFiles::RebuildMenu() {
  if (!FParentMenu) {
    Error(QStringLiteral("ParentMenu not assigned"));
    return;
  }
  TMemIniFile ini(IniFile);
  RemoveItems();
  QMenu *menu = FParentMenu;
  auto insertAt = [&](QAction *a) {
    const QList<QAction *> all = menu->actions();
    // FCreated counts what has been inserted so far: with position 2, the third insertion goes to
    // index 4. Past the end, the null pointer makes Qt append.
    const int at = FPosition + int(FCreated.size());
    menu->insertAction(at < all.size() ? all[at] : nullptr, a);
    FCreated << a;
  };
  const QString localPath = QDir::cleanPath(LocalPath);
  int fileItems = 0;
  for (int n = 1; n <= FMaxItems; ++n) {
    const QString key = QString::number(n);
    QString v = ini.ReadString(IniKey, key, QString());
    // Drops listed files that are gone; the reserve key moves up (in memory only).
    while (!v.isEmpty() && FileMustExist && !QFileInfo::exists(v)) {
      // With four items and file 2 gone, keys 3, 4 and 5 move to 2, 3 and 4, and 5 becomes blank.
      // The loop then tests the file that moved into key 2.
      for (int m = n; m <= FMaxItems; ++m)
        ini.WriteString(IniKey, QString::number(m), ini.ReadString(IniKey, QString::number(m + 1), QString()));
      ini.WriteString(IniKey, QString::number(FMaxItems + 1), QString());
      v = ini.ReadString(IniKey, key, QString());
    }
    if (v.isEmpty()) continue;
    // Waits for the first file, so an empty list leaves no separator behind.
    if (fileItems == 0 && (Separator == THistorySeparator::hsTop || Separator == THistorySeparator::hsBoth)) {
      auto *sep = new QAction(menu);
      sep->setSeparator(true);
      insertAt(sep);
    }
    QString text = QFileInfo(v).fileName();
    if (ShowFullPath && QDir::cleanPath(QFileInfo(v).path()) != localPath) text = v;
    // Qt takes a single "&" as the mark of a shortcut key. Doubling comes before the number is
    // added, whose "&" is meant as such a mark: "R&D.txt" as item 2 becomes "&2 R&&D.txt".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (ShowNumber) text = QLatin1Char('&') + QString::number(n) + QLatin1Char(' ') + text;
    auto *item = new QAction(text, menu);
    item->setData(n);
    QObject::connect(item, &QAction::triggered, item, [this, item, v] {
      if (!v.isEmpty() && OnClickHistoryItem) OnClickHistoryItem(this, item, v);
    });
    FFiles << v;
    insertAt(item);
    ++fileItems;
    if (OnCreateItem) OnCreateItem(this, item, v);
  }
  if (fileItems > 0 && (Separator == THistorySeparator::hsBottom || Separator == THistorySeparator::hsBoth)) {
    auto *sep = new QAction(menu);
    sep->setSeparator(true);
    insertAt(sep);
  }
}
