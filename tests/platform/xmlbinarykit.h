#pragma once
// Binary XML documents in the coder the writer does not produce, for the readers' tests.

#include <QByteArray>
#include <zlib.h>

#include <cstdint>

// Re-codes a binary document of the coder "none" with the coder "zlib": the plain payload's size
// as a cardinal, then the deflated payload.
inline QByteArray ToZlib(const QByteArray &Binary) {
  constexpr int HeaderSize = 10; // "$BXM", the version, "none\n"
  const QByteArray Payload = Binary.mid(HeaderSize);
  uLongf Size = compressBound(uLong(Payload.size()));
  QByteArray Packed(qsizetype(Size), 0);
  compress2(reinterpret_cast<Bytef *>(Packed.data()), &Size, reinterpret_cast<const Bytef *>(Payload.constData()),
            uLong(Payload.size()), 9);
  Packed.resize(qsizetype(Size));
  QByteArray Out = Binary.left(5) + QByteArray("zlib\n");
  uint32_t V = uint32_t(Payload.size());
  while (V >= 0x80) {
    Out.append(char(0x80 | (V & 0x7F)));
    V >>= 7;
  }
  Out.append(char(V));
  return Out + Packed;
}
