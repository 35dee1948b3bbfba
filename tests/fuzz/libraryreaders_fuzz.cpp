// Fuzz target for the picture readers that run a library inside the program (PSD through
// ImageMagick, PDF through Poppler) and for our own PCX reader, in libFuzzer's form: header, pixel
// cap and decode at a reduced size picked by the first input byte. PostScript is left out: it
// runs as a program of its own.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) return 0;
  const int Min = Data[0] & 0x3F;
  QByteArray Bytes(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
  if (DetectPictureFormat(Bytes.constData(), Bytes.size()) == TPictureFormat::pfPostScript) return 0;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::ReadOnly);
  // Small pictures only: a mutated header may ask for any size up to the cap.
  SetPictureMaxPixels(1 << 20);
  try {
    TBitmap32 Bitmap;
    TPictureReader::Open(&Buffer)->Read(Bitmap, Min, Min);
  } catch (const EPictureError &) {
  }
  return 0;
}
