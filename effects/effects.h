#pragma once
// The concrete effects. RegisterEffects adds every effect class to the engine's effect
// registry; the program calls it once at start-up, after StartEngine.

void RegisterEffects();
