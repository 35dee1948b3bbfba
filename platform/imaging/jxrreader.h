#pragma once
// JPEG XR (HD Photo) through jxrlib's decoder program, run as a separate process: the library
// stops its process on assertions that damaged files reach, so it never runs inside ours. The
// picture's size is read here from both the container's directory and the codestream header,
// and checked against the pixel cap, before the decoder is started. The container's spatial
// transform turns the picture upright, and its ICC profile converts the colours (CMYK ones too).

#include "platform/imaging/picturereader.h"

#include <QByteArray>
#include <QSize>

class QIODevice;
class TBitmap32;

class TJpegXrReader : public TPictureReader {
public:
  // Reads the rest of the stream (at most MaxBytes) and its headers; raises EPictureError.
  explicit TJpegXrReader(QIODevice *Stream);
  // The picture at full size, with its alpha when it has one. Raises EPictureError ("Picture
  // data is corrupted" also when the decoder fails, stops or takes longer than TimeoutMs;
  // "Unsupported picture format: JPEG XR" when the decoder program is missing).
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;
  static constexpr int TimeoutMs = 60000;

private:
  QByteArray FBytes;
};

// The picture size recorded in a JPEG XR file's headers (directory and codestream must agree,
// and the codestream must lie inside the file); raises EPictureError.
QSize JpegXrHeaderSize(const QByteArray &Bytes);
