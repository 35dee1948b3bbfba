/*
 * Creates actions under a Qt parent and indexes them by name for later lookup.
 */
#include "app/window/actionregistry.h"

#include <QAction>

QAction *TActionRegistry::Add(QObject *Parent, const QString &Name, const QString &Caption,
                              const QList<QKeySequence> &Shortcuts) {
  auto *a = new QAction(Caption, Parent);
  a->setObjectName(Name);
  if (!Shortcuts.isEmpty()) a->setShortcuts(Shortcuts);
  // Adding a name again replaces the entry Find returns; the earlier action stays with its parent.
  FActions.insert(Name, a);
  return a;
}
