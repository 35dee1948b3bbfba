#include "effects/dialoghost.h"

#include <QColorDialog>

bool TEffectDialogHost::ChooseColor(QWidget *Parent, TColor32 Initial, TColor32 &Chosen) {
  const QColor c = QColorDialog::getColor(QColor::fromRgba(Initial.ARGB), Parent);
  if (!c.isValid()) return false;
  Chosen = TColor32(c.rgba());
  return true;
}
