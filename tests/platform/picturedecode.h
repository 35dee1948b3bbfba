#pragma once
// Decoding a picture file's bytes at full size, for the reader tests.

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

// Decodes Bytes into Into; the message of the picture error, else empty.
inline QString DecodeInto(const QByteArray &Bytes, TBitmap32 &Into) {
  QBuffer Buffer;
  Buffer.setData(Bytes);
  Buffer.open(QIODevice::ReadOnly);
  try {
    TPictureReader::Open(&Buffer)->Read(Into);
  } catch (const EPictureError &E) {
    return E.Message();
  }
  return {};
}
