#pragma once
// A photo-like picture for the benchmarks: broad gradients, some edges and fine noise from a
// random generator with a fixed start value, the same in every run.

#include "platform/gfx/bitmap32.h"

TBitmap32 MakeBenchPhoto(int Width, int Height);
