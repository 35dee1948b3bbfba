#include "effects/effects.h"

void RegisterEffects() {
  // Each family of effects registers its classes here.
}
