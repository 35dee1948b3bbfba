#pragma once
// TImageEnIO: the picture input/output object that the save dialog is attached to. It holds
// the writer parameters of the chosen format (TIOParams) and writes a bitmap with them; the
// file types the picture dialogs offer are listed by PictureFileTypes.

#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pdfpicture.h"
#include "platform/imaging/pictureformat.h"
#include "platform/imaging/pngcodec.h"

#include <QString>
#include <QStringList>

#include <vector>

class TBitmap32;

struct TIOParams {
  // The format the next save writes when the file name does not name one.
  TPictureFormat FileType = TPictureFormat::pfJpeg;
  TJpegWriteSettings Jpeg;
  TPngWriteSettings Png;
  TPdfWriteSettings Pdf;
  // Pixels per inch recorded by TIFF, BMP and JPEG 2000 (JPEG, PNG and PDF keep theirs in
  // their own settings; PNM has no field for it); 0 records none.
  int Resolution = 0;
};

// One file type of the picture dialogs, in the imaging layer's order.
struct TPictureFileType {
  TPictureFormat Format;
  QString Description;
  QStringList Extensions; // lower case, without the dot; the first is the default
  bool CanRead;
  bool CanWrite;
  bool InAllPictures; // listed in the open dialog's all-pictures entry
};
const std::vector<TPictureFileType> &PictureFileTypes();

// The file type whose extensions hold the file name's extension (any case); pfUnknown when none.
TPictureFormat PictureFormatOfFileName(const QString &FileName);
// Formats with writer options of their own (the save dialog's "Advanced").
bool HasWriterOptions(TPictureFormat Format);

class TImageEnIO {
public:
  TIOParams Params;

  // Writes the bitmap in the format of the file name's extension, else Params.FileType,
  // through a temporary file renamed over the old one once complete. An opaque bitmap is
  // written without alpha in every format; one with transparency keeps it where the format
  // (and for PNG, Params.Png.Alpha) allows. Raises EPictureError
  // "Unable to write picture" (the old file then stays as it was) or "Unsupported picture
  // format: %1" for a format that cannot be written.
  void SaveToFile(const QString &FileName, const TBitmap32 &Bitmap) const;
};
