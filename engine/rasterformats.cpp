/*
 * Registers the raster formats for TdtpAllFormat and THckImage, each with its title, extension
 * list and numeric identifier.
 */
#include "engine/rasterformats.h"

#include "engine/allformat.h"
#include "engine/hckimage.h"
#include "engine/raster.h"

void RegisterRasterFormats() {
  RegisterRasterFormat(RasterClassOf<TdtpAllFormat>(), QStringLiteral("All images"), AllFormatExtensions(), 0x0E1F);
  RegisterRasterFormat(RasterClassOf<THckImage>(), QStringLiteral("HCK Image"), QStringLiteral(".hck;"), 0x006F);
}
