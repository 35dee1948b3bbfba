/*
 * Scans the whole effect list by dynamic type without checking positions, so the count equals the
 * length of the hidden prefix only while those effects stand in front.
 */
#include "effects/effectprefix.h"

#include "effects/imageeneffect.h"
#include "effects/transparenteffect.h"
#include "engine/shapes/effectshape.h"

int HiddenPrefixCount(const TdtpEffectShape &Shape) {
  bool operation = false;
  int transparent = 0;
  for (int i = 0; i < Shape.EffectCount(); ++i) {
    const TdtpEffect *e = Shape.GetEffects(i);
    if (dynamic_cast<const TdtpImageEnEffect *>(e)) operation = true;
    else if (dynamic_cast<const TdtpTransparentEffect *>(e)) ++transparent;
  }
  return (operation ? 1 : 0) + transparent;
}
