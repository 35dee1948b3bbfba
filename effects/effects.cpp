#include "effects/effects.h"

#include "effects/beveleffect.h"
#include "effects/gradienteffect.h"
#include "effects/imageeneffect.h"
#include "effects/textureeffect.h"
#include "effects/transformeffect.h"

void RegisterEffects() {
  // Each family of effects registers its classes here.
  RegisterGradientEffects();
  RegisterTextureEffects();
  RegisterTransformEffects();
  RegisterBevelEffects();
  RegisterImageEnEffects();
}
