#pragma once
// The exception of the raster formats and the image filer.

#include "platform/core/exception.h"

ORV_DECLARE_EXCEPTION(ERasterError, Exception);
