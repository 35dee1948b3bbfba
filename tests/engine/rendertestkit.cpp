/*
 * Supplies the out-of-class definition that TTestFillShape's ORV_SHAPE_CLASS declaration needs.
 */
#include "rendertestkit.h"

ORV_DEFINE_SHAPE_CLASS(TTestFillShape, TdtpShape)
