#pragma once
// The own lossless picture format as a raster format of the registry.

#include "engine/pictures/raster.h"

class THckImage : public TdtpRaster {
public:
  static QString ClassName() { return QStringLiteral("THckImage"); }
  static bool CanRead(QIODevice *Stream);
  // Pictures larger than MaxSize (when given) are shrunk by area averaging to fit it.
  void LoadFromStream(QIODevice *Stream, TBitmap32 *Bitmap, QSize MaxSize, int Page, float WidthMm, float HeightMm,
                      float Dpi) override;
  void SaveToStream(QIODevice *Stream, TBitmap32 *Bitmap) override;
};
