#include "effects/effects.h"

#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/transparenteffect.h"

void RegisterEffects() {
  // Each family of effects registers its classes here.
  RegisterColorEffects();
  RegisterTransparentEffects();
  RegisterBlurEffects();
}
