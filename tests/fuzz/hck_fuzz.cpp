// Fuzz target for the .hck reader and the byte codec's unpacking, in libFuzzer's form.
// The first input byte picks the page and the maximum size, so those paths are reached too.
#include "engine/storage/bytecodec.h"
#include "engine/storage/hckformat.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t Mode = Data[0];
  ++Data;
  --Size;

  QByteArray Bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(Data), qsizetype(Size));
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::ReadOnly);
  if (HckCanRead(&Buf)) {
    TBitmap32 Bitmap;
    const int Max = (Mode & 1) ? 8 : 0;
    try {
      HckLoadFromStream(&Buf, Bitmap, Max, Max, (Mode >> 1) & 3);
    } catch (const ERasterError &) {
    }
  }

  // The same bytes as a packed block, unpacked to a length taken from the mode byte.
  const int Length = int(Mode) * 61;
  std::vector<uint8_t> Out(static_cast<size_t>(Length));
  try {
    UnpackBuffer(Data, int(Size), Out.data(), Length);
  } catch (const ECodecError &) {
  }
  return 0;
}
