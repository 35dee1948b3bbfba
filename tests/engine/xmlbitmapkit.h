#pragma once
// Picture files in the forms the XML bitmap readers take, for tests that build such elements.

#include "engine/storage/bytecodec.h"
#include "platform/gfx/bitmap32.h"

#include <QByteArray>

// A 32-bit bitmap file, bottom-up unless TopDown.
inline QByteArray Bitmap32File(const TBitmap32 &B, bool TopDown) {
  QByteArray F;
  auto Put = [&F](uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i)
      F.append(char((V >> (8 * i)) & 0xFF));
  };
  const uint32_t Pixels = uint32_t(B.Width() * B.Height() * 4);
  F.append("BM");
  Put(54 + Pixels, 4);
  Put(0, 4);
  Put(54, 4);
  Put(40, 4);
  Put(uint32_t(B.Width()), 4);
  Put(uint32_t(TopDown ? -B.Height() : B.Height()), 4);
  Put(1, 2);
  Put(32, 2);
  for (int i = 0; i < 6; ++i)
    Put(0, 4);
  for (int Y = 0; Y < B.Height(); ++Y) {
    const TColor32 *Line = B.ScanLine(TopDown ? Y : B.Height() - 1 - Y);
    for (int X = 0; X < B.Width(); ++X)
      Put(Line[X].ARGB, 4);
  }
  return F;
}

inline QByteArray Planes(const QByteArray &Data, int Count) {
  QByteArray R(Data.size(), '\0');
  DeinterleavePlanes(reinterpret_cast<const uint8_t *>(Data.constData()), reinterpret_cast<uint8_t *>(R.data()),
                     int(Data.size()), Count);
  return R;
}

