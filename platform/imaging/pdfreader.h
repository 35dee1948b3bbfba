#pragma once
// The first page of a PDF document through Poppler, rendered on white paper. Its size is the
// page at VectorPictureDpi; a smaller size asked for is rendered directly, not resampled.

#include "platform/imaging/picturereader.h"

#include <QByteArray>
#include <QSizeF>

class QIODevice;
class TBitmap32;

class TPdfReader : public TPictureReader {
public:
  // Reads the rest of the stream (at most MaxBytes), opens the document and measures its first
  // page; raises EPictureError (a locked or pageless document is "Picture data is corrupted").
  explicit TPdfReader(QIODevice *Stream);
  ~TPdfReader() override;
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

  struct TState;

private:
  std::unique_ptr<TState> FState;
};
