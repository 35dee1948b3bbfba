#include "effects/effects.h"

#include "effects/gradienteffect.h"

void RegisterEffects() {
  // Each family of effects registers its classes here.
  RegisterGradientEffects();
}
