#pragma once
// The main window's actions by objectName. Actions belong to their Qt parent; the registry
// only finds them.

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QObject;

class TActionRegistry {
public:
  // A new action of that objectName, caption and shortcuts, owned by Parent.
  QAction *Add(QObject *Parent, const QString &Name, const QString &Caption, const QList<QKeySequence> &Shortcuts = {});
  // Nil when no action of that name exists.
  QAction *Find(const QString &Name) const { return FActions.value(Name); }
  QList<QAction *> All() const { return FActions.values(); }

private:
  QHash<QString, QAction *> FActions;
};
