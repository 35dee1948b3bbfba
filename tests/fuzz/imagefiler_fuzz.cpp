// Fuzz target of the image filer with every registered raster format, in libFuzzer's form: the
// whole input is the picture stream, loaded under an extension picked by its size (the .hck
// format, or the all-formats reader with each picture library behind it), with a physical
// size, resolution and maximum size that ask for a reduced decode every other time. JPEG XR
// and PostScript files are left out: their decoders run as programs of their own.
#include "engine/pictures/imagefiler.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/rasterformats.h"
#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/pictureformat.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const bool Registered = (RegisterRasterFormats(), true);
  (void)Registered;
  if (Size >= 3 && std::memcmp(Data, "II\xBC", 3) == 0) return 0;
  if (DetectPictureFormat(reinterpret_cast<const char *>(Data), qint64(Size)) == TPictureFormat::pfPostScript) return 0;
  QByteArray Bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::ReadOnly);
  // Small pictures only: a mutated header may ask for any size up to the cap.
  SetPictureMaxPixels(1 << 20);
  static const char *const Extensions[] = {".jpg", ".hck", ".psd", ".wmf"};
  const bool Reduced = Size % 2 == 0;
  try {
    TBitmap32 Bitmap;
    LoadImage(&Buffer, QString::fromLatin1(Extensions[Size % 4]), &Bitmap, Reduced ? 72 : 0, Reduced ? 10 : 0,
              Reduced ? 10 : 0, 0, Reduced ? QSize(64, 64) : QSize());
  } catch (const Exception &) {
  }
  return 0;
}
