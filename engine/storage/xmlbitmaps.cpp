#include "engine/storage/xmlbitmaps.h"

#include "engine/storage/bytecodec.h"
#include "platform/xml/xmlerror.h"
#include "platform/xml/xmlnode.h"

#include <QBuffer>
#include <QFileDevice>

#include <cstdlib>
#include <limits>

namespace {

QByteArray WholeStream(QIODevice &Stream) {
  if (!Stream.seek(0)) return QByteArray();
  return Stream.readAll();
}

// Replaces the whole content of Stream by Data and leaves it at position 0.
bool ReplaceStream(QIODevice &Stream, const QByteArray &Data) {
  if (!Stream.isWritable() || !Stream.seek(0)) return false;
  if (auto *B = qobject_cast<QBuffer *>(&Stream))
    B->buffer().resize(0);
  else if (auto *F = qobject_cast<QFileDevice *>(&Stream))
    F->resize(0);
  const bool Ok = Stream.write(Data) == Data.size();
  Stream.seek(0);
  return Ok;
}

// The stored bytes of element Name, unpacked; empty when there is nothing sound to read.
QByteArray ReadPacked(const TXmlNode *Node, const QString &Name) {
  if (!Node || Name.isEmpty()) return QByteArray();
  const TXmlNode *Element = Node->NodeByName(Name);
  if (!Element) return QByteArray();
  const int32_t SourceSize = Element->ReadInteger(u"SourceSize");
  const int32_t CompressedSize = Element->ReadInteger(u"CompressedSize");
  if (SourceSize <= 0 || CompressedSize <= 0 || !Element->NodeByName(u"Buffer")) return QByteArray();
  QByteArray Packed;
  try {
    Packed = Element->ReadBinary(u"Buffer");
  } catch (const EXmlError &) {
    return QByteArray();
  }
  // The sizes are checked against the bytes really stored before anything is allocated: the
  // packed size must lie inside the buffer, and no packed block of that size can unpack to more
  // than UnpackedMaxSize bytes.
  if (CompressedSize > Packed.size() || SourceSize > UnpackedMaxSize(CompressedSize)) return QByteArray();
  QByteArray Unpacked(SourceSize, '\0');
  try {
    UnpackBuffer(reinterpret_cast<const uint8_t *>(Packed.constData()), CompressedSize,
                 reinterpret_cast<uint8_t *>(Unpacked.data()), SourceSize);
  } catch (const ECodecError &) {
    return QByteArray();
  }
  return Unpacked;
}

void WritePacked(TXmlNode *Node, const QString &Name, const QByteArray &Data) {
  const std::vector<uint8_t> Packed = PackBuffer(reinterpret_cast<const uint8_t *>(Data.constData()), int(Data.size()));
  TXmlNode *Element = Node->NodeFindOrCreate(Name);
  Element->WriteInteger(QStringLiteral("SourceSize"), int32_t(Data.size()));
  Element->WriteInteger(QStringLiteral("CompressedSize"), int32_t(Packed.size()));
  Element->WriteBinary(QStringLiteral("Buffer"),
                       QByteArray(reinterpret_cast<const char *>(Packed.data()), qsizetype(Packed.size())));
}

QByteArray Regrouped(const QByteArray &Data, int Planes, bool Deinterleave) {
  QByteArray R(Data.size(), '\0');
  const auto *S = reinterpret_cast<const uint8_t *>(Data.constData());
  auto *D = reinterpret_cast<uint8_t *>(R.data());
  if (Deinterleave)
    DeinterleavePlanes(S, D, int(Data.size()), Planes);
  else
    InterleavePlanes(S, D, int(Data.size()), Planes);
  return R;
}

[[noreturn]] void InvalidBitmap() { throw EInvalidFile(QStringLiteral("Bitmap image is not valid")); }

uint32_t LE(const QByteArray &B, qsizetype At, int Bytes) {
  uint32_t V = 0;
  for (int i = 0; i < Bytes; ++i)
    V |= uint32_t(uint8_t(B[At + i])) << (8 * i);
  return V;
}

// A 32-bit bitmap file (uncompressed, or bit fields in the standard ARGB order) read with its
// alpha channel; false for any other kind of bitmap file. Every size is checked against the data.
bool ReadBitmap32File(const QByteArray &B, TBitmap32 &Out) {
  constexpr qsizetype FileHeader = 14;
  if (B.size() < FileHeader + 40 || B[0] != 'B' || B[1] != 'M') return false;
  const uint32_t OffBits = LE(B, 10, 4);
  const uint32_t InfoSize = LE(B, 14, 4);
  const int32_t Width = int32_t(LE(B, 18, 4));
  const int32_t Height = int32_t(LE(B, 22, 4));
  const uint32_t BitCount = LE(B, 28, 2);
  const uint32_t Compression = LE(B, 30, 4);
  if (InfoSize < 40 || BitCount != 32 || (Compression != 0 && Compression != 3)) return false;
  if (Compression == 3) {
    // The masks follow a 40-byte header, or lie inside a larger one.
    if (B.size() < FileHeader + 52 || LE(B, 54, 4) != 0x00FF0000u || LE(B, 58, 4) != 0x0000FF00u ||
        LE(B, 62, 4) != 0x000000FFu)
      return false;
  }
  if (Width <= 0 || Height == 0 || Height == std::numeric_limits<int32_t>::min() || Width > 65536 ||
      std::abs(Height) > 65536)
    InvalidBitmap();
  const qint64 Rows = std::abs(Height);
  const qint64 Need = qint64(Width) * Rows * 4;
  if (qint64(OffBits) > qint64(B.size()) || Need > qint64(B.size()) - qint64(OffBits)) InvalidBitmap();
  TBitmap32 Bitmap(Width, int(Rows));
  const bool BottomUp = Height > 0;
  for (qint64 Y = 0; Y < Rows; ++Y) {
    const qsizetype Row = qsizetype(OffBits + (BottomUp ? Rows - 1 - Y : Y) * Width * 4);
    TColor32 *Line = Bitmap.ScanLine(int(Y));
    for (int X = 0; X < Width; ++X)
      Line[X] = TColor32(LE(B, Row + qsizetype(X) * 4, 4));
  }
  Out = std::move(Bitmap);
  return true;
}

} // namespace

void WriteXmlStream(TXmlNode *Node, const QString &Name, QIODevice *Stream) {
  if (!Node || !Stream || Name.isEmpty()) return;
  const QByteArray Data = WholeStream(*Stream);
  if (Data.isEmpty()) return;
  WritePacked(Node, Name, Data);
}

bool ReadXmlStream(const TXmlNode *Node, const QString &Name, QIODevice *Stream) {
  if (!Stream) return false;
  const QByteArray Data = ReadPacked(Node, Name);
  return !Data.isEmpty() && ReplaceStream(*Stream, Data);
}

void WriteXmlBitmap(TXmlNode *Node, const QString &Name, const QImage *Bitmap) {
  if (!Node || !Bitmap || Name.isEmpty()) return;
  QBuffer File;
  File.open(QIODevice::WriteOnly);
  if (!Bitmap->isNull() && !Bitmap->save(&File, "BMP")) return;
  if (File.data().isEmpty()) return;
  WritePacked(Node, Name, Regrouped(File.data(), 3, true));
}

void ReadXmlBitmap(const TXmlNode *Node, const QString &Name, std::unique_ptr<QImage> &Bitmap) {
  const QByteArray Data = ReadPacked(Node, Name);
  if (Data.isEmpty()) return;
  QImage Image;
  if (!Image.loadFromData(Regrouped(Data, 3, false), "BMP")) InvalidBitmap();
  if (!Bitmap) Bitmap = std::make_unique<QImage>();
  *Bitmap = std::move(Image);
}

void ReadXmlBitmap32(const TXmlNode *Node, const QString &Name, std::unique_ptr<TBitmap32> &Bitmap) {
  const QByteArray Data = ReadPacked(Node, Name);
  if (Data.isEmpty()) return;
  const QByteArray File = Regrouped(Data, 4, false);
  TBitmap32 Loaded;
  if (!ReadBitmap32File(File, Loaded)) {
    // Bitmap files of other depths load through the platform's reader, opaque.
    QImage Image;
    if (!Image.loadFromData(File, "BMP")) InvalidBitmap();
    Loaded.Assign(Image);
  }
  if (!Bitmap) Bitmap = std::make_unique<TBitmap32>();
  *Bitmap = std::move(Loaded);
}
