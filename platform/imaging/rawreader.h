#pragma once
// Camera raw files through LibRaw: the sensor data is developed with the camera's white
// balance into 8-bit sRGB, turned upright. The sizes are read from the file's header and
// checked against the pixel cap before the sensor data is unpacked.

#include "platform/imaging/picturereader.h"

#include <QByteArray>

class QIODevice;
class TBitmap32;

class TCameraRawReader : public TPictureReader {
public:
  // Reads the rest of the stream (at most MaxBytes) and the raw header; raises EPictureError
  // ("Unsupported picture format: RAW" for a file LibRaw does not take as raw).
  explicit TCameraRawReader(QIODevice *Stream);
  ~TCameraRawReader() override;
  // A read asking for at most half the size each way develops at half size.
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

  struct TState;

private:
  std::unique_ptr<TState> FState;
};

// True when the TIFF at the stream's position may be a camera raw file (it names a camera
// maker or a raw format version in its first directory); the position is left unchanged.
// Such files are offered to TCameraRawReader first; plain TIFF pictures never are.
bool MayBeCameraRawTiff(QIODevice *Stream);
