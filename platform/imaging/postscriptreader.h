#pragma once
// TPostScriptReader: PostScript and EPS pictures (also EPS with a DOS preview header) through
// Ghostscript's program, run with an argument vector, -dSAFER (no file access from the
// document) and a time limit. An EPS (the header line names EPSF) is rendered to its bounding
// box on a transparent ground; other PostScript as its first page on white paper, the size of
// its bounding box (the box's corner at the page's) or A4 when it gives none. The size is the picture at VectorPictureDpi, checked against the pixel
// cap; a smaller size asked for is rendered directly.

#include "platform/imaging/picturereader.h"

#include <QByteArray>
#include <QRectF>

class QIODevice;
class TBitmap32;

class TPostScriptReader : public TPictureReader {
public:
  // Reads the rest of the stream and the bounding box from the header comments; raises
  // EPictureError. Read gives up with "Picture data is corrupted" after TimeoutMs.
  explicit TPostScriptReader(QIODevice *Stream, int TimeoutMs = DefaultTimeoutMs);
  // Raises "Unsupported picture format: PS" when Ghostscript is not installed.
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(256) << 20;
  static constexpr int DefaultTimeoutMs = 30000;

private:
  QByteArray FBytes; // the PostScript part
  QRectF FBox;       // in points; empty for a page without a bounding box
  bool FEps = false; // the header line names EPSF: drawn cropped to the box on a transparent ground
  int FTimeoutMs;
};
