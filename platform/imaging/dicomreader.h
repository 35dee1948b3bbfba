#pragma once
// DICOM pictures through DCMTK: the first frame, rendered to 8 bits per channel. Monochrome
// pictures take the first window the file stores (else the range of their values) and their
// polarity; a window narrower than one unit thresholds at its centre, and values rescaled by a
// fraction are windowed as stored. Colour pictures come as stored. JPEG (its colours as the
// stream says, whatever the label), JPEG-LS and RLE compressed and deflated data sets are
// decoded. A data set without pixel data or a picture size raises "The file holds no picture".
// The size is read from the data set and checked against the pixel cap before any pixels
// are rendered. A data set the toolkit cannot parse gives the first JPEG or JPEG 2000 frame
// of its encapsulated pixel data, found in the bytes (FindEncapsulatedFrame). A deflated data
// set inflates to at most MaxDeflateRatio times its packed size and 1 MiB past the end of the
// pixel data it announces.

#include "platform/imaging/picturereader.h"

#include <QByteArray>
#include <memory>

class QIODevice;
class TBitmap32;

// The first frame of the last encapsulated pixel data element, (7FE0,0010) of undefined length,
// in the bytes of a DICOM file: its fragments up to the offset table's second frame, or without
// offsets up to a fragment that starts a picture of its own; a fragment cut short by the end of
// the file gives what it holds. Every length is checked against the file; empty when none is
// found or a length cannot be.
QByteArray FindEncapsulatedFrame(const QByteArray &File);

class TDicomReader : public TPictureReader {
public:
  // Reads the rest of the stream (at most MaxBytes) and parses its data set; raises
  // EPictureError.
  explicit TDicomReader(QIODevice *Stream);
  ~TDicomReader() override;
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

  struct TState;

private:
  std::unique_ptr<TState> FState;

  // Opens the program's reader of the frame FindEncapsulatedFrame finds; raises "Picture data
  // is corrupted" when there is no JPEG or JPEG 2000 frame.
  void OpenFoundFrame();
};
