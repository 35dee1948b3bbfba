/*
 * Fills the effect registry by calling one registration function per effect family, in a fixed
 * order. A new family needs its header included and its call added here; the frame family, for
 * example, passes its class to RegisterEffectClass.
 */
#include "effects/effects.h"

#include "effects/beveleffect.h"
#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/frameeffect.h"
#include "effects/gradienteffect.h"
#include "effects/imageeneffect.h"
#include "effects/maskeffect.h"
#include "effects/shadoweffect.h"
#include "effects/textureeffect.h"
#include "effects/transformeffect.h"
#include "effects/transparenteffect.h"
#include "effects/vignetteeffect.h"

void RegisterEffects() {
  // Each family of effects registers its classes here.
  RegisterColorEffects();
  RegisterTransparentEffects();
  RegisterBlurEffects();
  RegisterMaskEffects();
  RegisterShadowEffects();
  RegisterFrameEffects();
  RegisterVignetteEffects();
  RegisterGradientEffects();
  RegisterTextureEffects();
  RegisterTransformEffects();
  RegisterBevelEffects();
  RegisterImageEnEffects();
}
