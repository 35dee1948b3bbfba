#pragma once
// The colour swatch of the effect dialogs: a plain QPushButton that shows its colour and
// opens the host's colour dialog when clicked. It stands in for the panels' colour swatch
// button until that one exists.

#include "platform/gfx/types.h"

#include <functional>

class QPushButton;
class TEffectDialogHost;

// Makes Button a swatch of Initial. A click asks Host for a colour; a chosen one is shown
// and handed to OnChange. The button owns the connection.
void MakeColorSwatch(QPushButton *Button, TEffectDialogHost *Host, TColor32 Initial,
                     std::function<void(TColor32)> OnChange);
TColor32 SwatchColor(const QPushButton *Button);
// Shows Value without calling OnChange.
void SetSwatchColor(QPushButton *Button, TColor32 Value);
