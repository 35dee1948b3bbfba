#include "effecttestkit.h"

ORV_DEFINE_SHAPE_CLASS(TPaintEffectShape, TdtpEffectShape)
