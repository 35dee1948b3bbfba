#include "platform/ui/windowfit.h"

#include <QWidget>

QSize WithinOwner(QSize Wanted, const QWidget *Owner) {
  const QWidget *window = Owner ? Owner->window() : nullptr;
  if (!window || !window->isVisible()) return Wanted;
  return Wanted.boundedTo(window->size() - (window->frameGeometry().size() - window->size()));
}
