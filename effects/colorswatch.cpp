/*
 * Keeps a button's colour in a dynamic property, which the click handler reads back as the
 * dialog's starting colour.
 */
#include "effects/colorswatch.h"

#include "effects/dialoghost.h"

#include <QPixmap>
#include <QPushButton>

namespace {
const char *const SwatchProperty = "swatchColor";
}

TColor32 SwatchColor(const QPushButton *Button) {
  return TColor32(Button->property(SwatchProperty).toUInt());
}

void SetSwatchColor(QPushButton *Button, TColor32 Value) {
  Button->setProperty(SwatchProperty, Value.ARGB);
  QPixmap pm(32, 14);
  // Only the icon is forced opaque; the property keeps the alpha it was given.
  pm.fill(QColor::fromRgba(Value.ARGB | 0xFF000000u));
  Button->setIcon(QIcon(pm));
  Button->setIconSize(pm.size());
}

void MakeColorSwatch(QPushButton *Button, TEffectDialogHost *Host, TColor32 Initial,
                     std::function<void(TColor32)> OnChange) {
  SetSwatchColor(Button, Initial);
  QObject::connect(Button, &QPushButton::clicked, Button, [Button, Host, OnChange = std::move(OnChange)] {
    // Host is captured as a bare pointer and must outlive the button's clicks; without one, a
    // click does nothing.
    if (!Host) return;
    TColor32 chosen;
    if (!Host->ChooseColor(Button->window(), SwatchColor(Button), chosen)) return;
    SetSwatchColor(Button, chosen);
    if (OnChange) OnChange(chosen);
  });
}
