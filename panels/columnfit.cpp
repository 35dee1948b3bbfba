/*
 * Walks a panel's widgets and layouts once, turning on wrapping in labels and form rows.
 */
#include "panels/columnfit.h"

#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace {

void WrapForms(QLayout *Layout) {
  if (!Layout) return;
  if (auto *Form = qobject_cast<QFormLayout *>(Layout)) Form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  // Only layouts nested directly in layouts are followed here; those of child widgets are reached
  // by FitToColumn's loop, which leaves out Content itself.
  for (int I = 0; I < Layout->count(); ++I)
    if (QLayoutItem *Item = Layout->itemAt(I); Item && Item->layout()) WrapForms(Item->layout());
}

} // namespace

void FitToColumn(QWidget *Content) {
  WrapForms(Content->layout());
  for (QWidget *W : Content->findChildren<QWidget *>()) {
    WrapForms(W->layout());
    if (auto *Label = qobject_cast<QLabel *>(W); Label && Label->textFormat() != Qt::RichText) Label->setWordWrap(true);
  }
}
