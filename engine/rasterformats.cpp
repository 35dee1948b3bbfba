#include "engine/rasterformats.h"

#include "engine/allformat.h"
#include "engine/raster.h"

void RegisterRasterFormats() {
  RegisterRasterFormat(RasterClassOf<TdtpAllFormat>(), QStringLiteral("All images"), AllFormatExtensions(), 0x0E1F);
  // THckImage (engine/hckformat.h) registers here, second:
  //   RegisterRasterFormat(RasterClassOf<THckImage>(), QStringLiteral("HCK Image"), QStringLiteral(".hck;"), 0x006F);
}
