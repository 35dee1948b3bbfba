/*
 * Pairs two raster classes with a display name, an extension list and a number, and passes each to
 * RegisterRasterFormat.
 */
#include "engine/pictures/rasterformats.h"

#include "engine/pictures/allformat.h"
#include "engine/pictures/hckimage.h"
#include "engine/pictures/raster.h"

void RegisterRasterFormats() {
  RegisterRasterFormat(RasterClassOf<TdtpAllFormat>(), QStringLiteral("All images"), AllFormatExtensions(), 0x0E1F);
  RegisterRasterFormat(RasterClassOf<THckImage>(), QStringLiteral("HCK Image"), QStringLiteral(".hck;"), 0x006F);
}
