#include "effects/effects.h"

#include "effects/frameeffect.h"
#include "effects/maskeffect.h"
#include "effects/shadoweffect.h"
#include "effects/vignetteeffect.h"

void RegisterEffects() {
  // Each family of effects registers its classes here.
  RegisterMaskEffects();
  RegisterShadowEffects();
  RegisterFrameEffects();
  RegisterVignetteEffects();
}
