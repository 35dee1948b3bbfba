#pragma once
// The CMYK conversion of the CMYK export: a page's pixels turned into CMYK through two ICC
// profiles by Little CMS in the program's own process, and the CMYK JPEG (inverted CMYK with
// the Adobe marker, as CMYK JPEGs are stored) and CMYK TIFF (separated, LZW) writers. Files are
// written beside their target and renamed over it once complete.

#include "platform/core/exception.h"

#include <QByteArray>
#include <QString>

class TBitmap32;

ORV_DECLARE_EXCEPTION(ECmykExport, Exception);

struct TCmykConversion {
  QString SourceProfile, TargetProfile; // file paths
  int Intent = 0;                       // ICC rendering intent 0 .. 3
  bool BlackPointCompensation = false;
  // Inverted CMYK (0 is full ink), as JPEG stores it.
  bool Inverted = false;
};

// Checks that Source is an RGB profile and Target a CMYK profile Little CMS opens; raises
// ECmykExport with a message naming the file otherwise.
void CheckCmykProfiles(const QString &Source, const QString &Target);
// Four bytes per pixel, rows without padding; the rows are shared over the row pool. Raises
// ECmykExport when the transform cannot be made.
QByteArray ConvertToCmyk(const TBitmap32 &Bitmap, const TCmykConversion &Conversion);

struct TCmykPicture {
  const QByteArray *Pixels = nullptr; // from ConvertToCmyk
  int Width = 0, Height = 0;
  int Dpi = 300;
  QByteArray Profile; // embedded when not empty
};

// Inverted pixels; quality 0 .. 100. Raises ECmykExport when the file cannot be written; the
// old file then stays.
void WriteCmykJpeg(const QString &FileName, const TCmykPicture &Picture, int Quality);
// Plain pixels.
void WriteCmykTiff(const QString &FileName, const TCmykPicture &Picture);
