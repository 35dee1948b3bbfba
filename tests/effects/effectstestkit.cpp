/*
 * Places the class definition macro for TTestBoxShape in one translation unit.
 */
#include "effectstestkit.h"

ORV_DEFINE_SHAPE_CLASS(TTestBoxShape, TdtpEffectShape)
