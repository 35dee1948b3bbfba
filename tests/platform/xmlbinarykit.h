#pragma once
// Binary XML documents the writer does not produce (the coder "zlib" by hand, hostile page
// streams), for the readers' tests.

#include <QByteArray>
#include <zlib.h>

#include <cstdint>
#include <random>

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

inline void AppendCardinal(QByteArray &Out, uint32_t V) {
  while (V >= 0x80) {
    Out.append(char(0x80 | (V & 0x7F)));
    V >>= 7;
  }
  Out.append(char(V));
}

// A page stream of Count empty "Shape" elements under the root "PageK" in the coder "zlib".
// Filler random bytes in an unused symbol keep the zlib stream itself within any packing ratio;
// Trailing bytes after the zlib stream stand in for them, as the bomb that was found has it.
inline QByteArray ShapeBomb(uint32_t Count, int Filler, int Trailing) {
  QByteArray plain;
  AppendCardinal(plain, Filler > 0 ? 2 : 1); // symbols
  AppendCardinal(plain, 1);
  AppendCardinal(plain, 5);
  plain.append("Shape");
  if (Filler > 0) {
    AppendCardinal(plain, 1);
    AppendCardinal(plain, uint32_t(Filler));
    std::mt19937 random(5);
    for (int i = 0; i < Filler; ++i) plain.append(char(random()));
  }
  // The root: an element of Count sub-nodes, its name inline.
  plain.append(char(0));
  AppendCardinal(plain, Count);
  plain.append(char(0)).append(char(0)).append(char(0));
  AppendCardinal(plain, 1);
  AppendCardinal(plain, 5);
  plain.append("PageK").append(char(0));
  // Each child: an element without sub-nodes named by the symbol "Shape".
  const char child[] = {0, 0, 0, 0, 2, 0};
  plain.reserve(plain.size() + qsizetype(Count) * 6 + 1);
  for (uint32_t i = 0; i < Count; ++i) plain.append(child, 6);
  plain.append(char(0x10));

  uLongf size = compressBound(uLong(plain.size()));
  QByteArray packed(qsizetype(size), Qt::Uninitialized);
  compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(plain.constData()),
            uLong(plain.size()), 9);
  packed.truncate(qsizetype(size));
  QByteArray out("$BXM\x02zlib\n");
  AppendCardinal(out, uint32_t(plain.size()));
  return out + packed + QByteArray(Trailing, 'x');
}
