/*
 * Places the class definition macro for TDecorTestShape in one translation unit.
 */
#include "decortestkit.h"

ORV_DEFINE_SHAPE_CLASS(TDecorTestShape, TdtpEffectShape)
