#pragma once
// A panel control made with its objectName (the name its caption is translated by) and text.

#include <QString>
#include <QWidget>

template <class TControl> TControl *NamedControl(QWidget *Parent, const QString &Name, const QString &Text) {
  auto *C = new TControl(Text, Parent);
  C->setObjectName(Name);
  return C;
}
