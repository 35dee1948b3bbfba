#include "effects/effects.h"

#include "effects/coloreffects.h"

void RegisterEffects() {
  // Each family of effects registers its classes here.
  RegisterColorEffects();
}
