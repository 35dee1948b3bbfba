#pragma once
// A picture written as a one-page PDF through QPdfWriter: the page in points, the picture
// filling it, and the document's creator.

#include <QString>

class QIODevice;
class TBitmap32;

struct TPdfWriteSettings {
  // The page in points; 0 takes the picture's size at its resolution (72 dpi when none).
  int PageWidth = 0, PageHeight = 0;
  int Resolution = 0; // pixels per inch of the picture
  QString Creator;
};

// Raises EPictureError "Unable to write picture" for an empty bitmap or a stream that refuses
// the bytes.
void WritePdfPicture(QIODevice *Stream, const TBitmap32 &Bitmap, const TPdfWriteSettings &Settings);
