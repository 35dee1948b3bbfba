#pragma once
// DICOM pictures through DCMTK: the first frame, rendered to 8 bits per channel. Monochrome
// pictures take the first window the file stores (else the range of their values) and their
// polarity; colour pictures come as stored. JPEG and RLE compressed pixel data is decoded.
// The size is read from the data set and checked against the pixel cap before any pixels
// are rendered.

#include "platform/imaging/picturereader.h"

#include <QByteArray>
#include <memory>

class QIODevice;
class TBitmap32;

class TDicomReader : public TPictureReader {
public:
  // Reads the rest of the stream (at most MaxBytes) and parses its data set; raises
  // EPictureError.
  explicit TDicomReader(QIODevice *Stream);
  ~TDicomReader() override;
  void Read(TBitmap32 &Bitmap, int MinWidth = 0, int MinHeight = 0) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

  struct TState;

private:
  std::unique_ptr<TState> FState;
};
