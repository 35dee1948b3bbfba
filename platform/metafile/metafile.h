#pragma once
// An enhanced metafile (EMF) held as its bytes with an index of its records. Loading checks
// the header and every record's size against the bytes present; the records themselves are
// read only when they are played (platform/metafile/metafileplayer.h). A Windows metafile
// (WMF) is rewritten as an enhanced one when it is loaded (platform/metafile/wmfconvert.h).

#include "platform/core/exception.h"
#include "platform/gfx/types.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

class QIODevice;

ORV_DECLARE_EXCEPTION(EMetafileError, Exception);

// One record: its type and its bytes (type and size words included), inside the metafile's
// data.
struct TMetafileRecord {
  uint32_t Type = 0;
  const uint8_t *Bytes = nullptr;
  uint32_t Size = 0;
};

class TMetafile {
public:
  // Larger files are refused before they are read.
  static constexpr qint64 MaxBytes = qint64(64) << 20;

  // Raises EMetafileError ("Metafile is not valid") for bytes that do not start with an
  // enhanced metafile header (or a Windows metafile header that converts). The record list ends at the end-of-file record, or before the
  // first record whose size is not a multiple of 4 of at least 8 bytes or runs past the data.
  explicit TMetafile(QByteArray Bytes);
  // Reads the rest of the stream (at most MaxBytes) and loads it as above.
  static TMetafile FromStream(QIODevice &Stream);

  const QByteArray &Bytes() const { return FBytes; }
  int RecordCount() const { return int(FRecords.size()); }
  TMetafileRecord Record(int Index) const;
  // The size of the handle table the header asks for (at least 1: slot 0 is the metafile).
  int HandleCount() const { return FHandleCount; }

  // The picture frame in 0.01 mm (right and bottom exclusive).
  const TRect &Frame() const { return FFrame; }
  // The reference device the metafile was made for: pixels and millimetres.
  int DevicePixelsX() const { return FDeviceX; }
  int DevicePixelsY() const { return FDeviceY; }
  int DeviceMillimetresX() const { return FDeviceMmX; }
  int DeviceMillimetresY() const { return FDeviceMmY; }
  // The frame in reference device pixels, the rectangle that playback maps onto its target.
  TFloatRect DeviceFrame() const;

  // The frame size in pixels at 150 dots per inch.
  int Width() const;
  int Height() const;

  // Bytes held by the metafile and its index.
  int64_t MemorySize() const;

private:
  struct TEntry {
    uint32_t Type, Offset, Size;
  };
  QByteArray FBytes;
  std::vector<TEntry> FRecords;
  int FHandleCount = 1;
  TRect FFrame;
  TRect FBounds;
  int FDeviceX = 0, FDeviceY = 0, FDeviceMmX = 0, FDeviceMmY = 0;
};
