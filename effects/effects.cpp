#include "effects/effects.h"

#include "effects/beveleffect.h"
#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/gradienteffect.h"
#include "effects/imageeneffect.h"
#include "effects/textureeffect.h"
#include "effects/transformeffect.h"
#include "effects/transparenteffect.h"

void RegisterEffects() {
  // Each family of effects registers its classes here.
  RegisterColorEffects();
  RegisterTransparentEffects();
  RegisterBlurEffects();
  RegisterGradientEffects();
  RegisterTextureEffects();
  RegisterTransformEffects();
  RegisterBevelEffects();
  RegisterImageEnEffects();
}
