// Fuzz target of the byte streams and pictures stored inside XML, in libFuzzer's form: the first
// four bytes are the element's "SourceSize" (little-endian, below 1 MB), the rest its packed
// "Buffer". The element is read as a stream, as a bitmap and as a 32-bit bitmap; each either
// comes back or is refused with the invalid-file error.
#include "engine/storage/xmlbitmaps.h"
#include "platform/core/exception.h"
#include "platform/xml/xmlnode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 4) return 0;
  const uint32_t SourceSize =
      (uint32_t(Data[0]) | uint32_t(Data[1]) << 8 | uint32_t(Data[2]) << 16 | uint32_t(Data[3]) << 24) % (1u << 20);
  const QByteArray Packed(reinterpret_cast<const char *>(Data + 4), qsizetype(Size - 4));
  TXmlNode Root(xeElement, QStringLiteral("Shape"));
  TXmlNode *Element = Root.NodeNew(QStringLiteral("Image"));
  Element->WriteInteger(QStringLiteral("SourceSize"), int32_t(SourceSize));
  Element->WriteInteger(QStringLiteral("CompressedSize"), int32_t(Packed.size()));
  Element->WriteBinary(QStringLiteral("Buffer"), Packed);
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  ReadXmlStream(&Root, QStringLiteral("Image"), &Stream);
  try {
    std::unique_ptr<QImage> Bitmap;
    ReadXmlBitmap(&Root, QStringLiteral("Image"), Bitmap);
  } catch (const Exception &) {
  }
  try {
    std::unique_ptr<TBitmap32> Bitmap;
    ReadXmlBitmap32(&Root, QStringLiteral("Image"), Bitmap);
  } catch (const Exception &) {
  }
  return 0;
}
